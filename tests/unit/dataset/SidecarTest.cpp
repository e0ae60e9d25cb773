/*
 * Checks that a Sidecar reads the known keys of a sample's JSON into optional typed fields and
 * keeps everything else. Writing it back must give byte-identical JSON. fileForm formats text
 * through the plain JSON reader, and roundTrip formats it through parseSidecar and toJson. Most
 * tests compare those two outputs, so an unknown key, a mistyped value or a number's printed form
 * may not change. Further tests pin exclusion, stem matching, source names, setClass, and the
 * reset of a sidecar when the text is refused.
 */
#include "dataset/Sidecar.h"

#include "DatasetFixture.h"
#include "common/Json.h"

#include <gtest/gtest.h>

namespace {

// The file form of JSON text as the program writes it.
QByteArray fileForm(const QByteArray &json)
{
    // This is the expected output: the program's own JSON reader and indentedJson, without passing
    // through Sidecar.
    QJsonObject object;
    EXPECT_TRUE(parseJsonObject(json, &object)) << json.constData();
    return indentedJson(object);
}

QByteArray roundTrip(const QByteArray &json)
{
    Sidecar sidecar;
    // The same text goes through the typed reader and writer, so any difference from fileForm
    // comes from Sidecar.
    EXPECT_TRUE(parseSidecar(json, &sidecar)) << json.constData();
    return indentedJson(sidecar.toJson());
}

TEST(Sidecar, ReadsEveryFieldOfAFeedbackSampleAndWritesTheSameBytes)
{
    // Every modelled key appears here, including the nested feedback object.
    const QByteArray json = R"({"schema": 1, "sample_id": "s1", "wav": "s1.wav", "class_id": "c-go",
        "class_name": "AVANTI", "class_type": "background", "session_id": "e1", "speaker": "Marco",
        "conditions": "car", "device": "Mic", "source": "live_feedback", "source_file": "a.wav",
        "split": "train", "excluded": false, "requested_ms": 2000, "utc": "2026-01-02T03:04:05.678Z",
        "label_modified_utc": "2026-02-02T00:00:00.000Z", "sample_rate": 16000, "channels": 1,
        "bits_per_sample": 16, "frames": 32000, "pcm_bytes": 64000, "duration_s": 2,
        "pcm_sha256": "ab", "rms_linear": 0.125, "peak_linear": 0.5, "clipped_samples": 3,
        "feedback": {"guided_prompt": true, "predicted_class_id": "c-stop", "score": 0.75,
                     "accepted": false, "threshold": 0.6, "model_sha256": "cd"}})";
    Sidecar s;
    ASSERT_TRUE(parseSidecar(json, &s));
    EXPECT_EQ(s.schema, 1);
    EXPECT_EQ(s.sampleId, QString("s1"));
    EXPECT_EQ(s.wav, QString("s1.wav"));
    EXPECT_EQ(s.classId, QString("c-go"));
    EXPECT_EQ(s.className, QString("AVANTI"));
    // Text values map to enums: "background" to Background and "live_feedback" to LiveFeedback.
    EXPECT_EQ(s.classType, snx::ClassType::Background);
    EXPECT_EQ(s.sessionId, QString("e1"));
    EXPECT_EQ(s.speaker, QString("Marco"));
    EXPECT_EQ(s.conditions, QString("car"));
    EXPECT_EQ(s.device, QString("Mic"));
    EXPECT_EQ(s.source, SampleSource::LiveFeedback);
    EXPECT_EQ(s.sourceFile, QString("a.wav"));
    EXPECT_EQ(s.split, QString("train"));
    EXPECT_EQ(s.excluded, false);
    EXPECT_EQ(s.requestedMs, 2000);
    EXPECT_EQ(s.utc, QString("2026-01-02T03:04:05.678Z"));
    EXPECT_EQ(s.labelModifiedUtc, QString("2026-02-02T00:00:00.000Z"));
    EXPECT_EQ(s.sampleRate, 16000);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.bitsPerSample, 16);
    // Frames, byte count, duration and clipped count are compared as doubles.
    EXPECT_EQ(s.frames, 32000.0);
    EXPECT_EQ(s.pcmBytes, 64000.0);
    EXPECT_EQ(s.durationS, 2.0);
    EXPECT_EQ(s.pcmSha256, QString("ab"));
    EXPECT_EQ(s.rmsLinear, 0.125);
    EXPECT_EQ(s.peakLinear, 0.5);
    EXPECT_EQ(s.clippedSamples, 3.0);
    ASSERT_TRUE(s.feedback.has_value());
    EXPECT_EQ(s.feedback->guidedPrompt, true);
    EXPECT_EQ(s.feedback->predictedClassId, QString("c-stop"));
    EXPECT_EQ(s.feedback->score, 0.75);
    EXPECT_EQ(s.feedback->accepted, false);
    EXPECT_EQ(s.feedback->threshold, 0.6);
    EXPECT_EQ(s.feedback->modelSha256, QString("cd"));
    // With every field read, writing still gives the file form byte for byte.
    EXPECT_EQ(indentedJson(s.toJson()), fileForm(json));
}

// Each row: a sidecar as found on disk, and what reading it must give back when written again.
struct RoundTripCase {
    const char *name;
    QByteArray json;
};

TEST(Sidecar, WritesBackWhatItReadKeyForKey)
{
    // Each row would lose or change a key if the typed fields replaced the read object. Rows
    // include unknown keys, wrong types, values beyond 32-bit range, unknown enum texts, a
    // non-object feedback, empty strings and non-ASCII text.
    const RoundTripCase cases[] = {
        {"empty object", "{}"},
        {"unknown keys", R"({"class_id": "c", "note": "kept", "extra": {"a": [1, 2.5, null]}, "z": null})"},
        {"absent optional keys", R"({"schema": 1, "sample_id": "s", "wav": "s.wav", "class_id": "c"})"},
        {"text where a number belongs", R"({"sample_rate": "16000", "frames": "many", "excluded": "yes"})"},
        {"number where a text belongs", R"({"class_id": 7, "session_id": true, "utc": null})"},
        {"unknown class type and source", R"({"class_type": "Command", "source": "microphone"})"},
        {"fractional integer", R"({"schema": 1.5, "sample_rate": 16000.5, "channels": -1})"},
        {"integer out of range", R"({"sample_rate": 5000000000, "requested_ms": -3000000000})"},
        {"feedback not an object", R"({"feedback": [true, 0.5]})"},
        {"feedback with unknown and mistyped keys", R"({"feedback": {"score": "high", "why": 1, "accepted": 0}})"},
        {"feedback partly absent", R"({"feedback": {"guided_prompt": true}})"},
        {"empty texts stay", R"({"speaker": "", "conditions": "", "device": ""})"},
        {"not ASCII", R"({"class_name": "PERCHÉ", "speaker": "Zoë ✓"})"},
    };
    for (const RoundTripCase &c : cases)
        EXPECT_EQ(roundTrip(c.json), fileForm(c.json)) << c.name;
}

TEST(Sidecar, NumbersPrintTheSameAfterBeingRead)
{
    // The literals include integral and fractional forms of the same value, negative zero,
    // exponents, and integers beyond exact double precision and beyond 64 bits. They also include
    // the extremes of double range.
    const char *const literals[] = {"0",    "2",      "2.0",     "32000", "-0.0",      "0.1",   "1e-7",
                                    "3e2",  "2.5e300", "1e20",   "0.30000000000000004", "-5",
                                    "9007199254740993", "12345678901234567890", "1.7976931348623157e308",
                                    "0.003162277660168379", "5e-324"};
    for (const char *literal : literals) {
        // Each literal goes into two top-level number fields and the nested feedback score, so
        // both levels of the writer are checked.
        const QByteArray json = QByteArray(R"({"duration_s": )") + literal + R"(, "rms_linear": )" + literal
            + R"(, "feedback": {"score": )" + literal + "}}";
        Sidecar sidecar;
        ASSERT_TRUE(parseSidecar(json, &sidecar)) << literal;
        // Each literal must read as a present number, not as a mistyped value.
        EXPECT_TRUE(sidecar.durationS.has_value()) << literal;
        EXPECT_TRUE(sidecar.rmsLinear.has_value()) << literal;
        EXPECT_TRUE(sidecar.feedback && sidecar.feedback->score.has_value()) << literal;
        EXPECT_EQ(indentedJson(sidecar.toJson()), fileForm(json)) << literal;
    }
}

TEST(Sidecar, AValueOfTheWrongTypeReadsAsAbsentButIsKept)
{
    // Each value has the wrong type for its key: a string flag, a fractional rate, an unknown
    // class type, a numeric source, a string feedback and an array class id.
    Sidecar s;
    ASSERT_TRUE(parseSidecar(R"({"excluded": "yes", "sample_rate": 16000.5, "class_type": "noise",
                                 "source": 3, "feedback": "none", "class_id": ["c"]})",
                             &s));
    EXPECT_FALSE(s.excluded.has_value());
    // A non-boolean excluded value counts as not excluded.
    EXPECT_FALSE(s.isExcluded());
    EXPECT_FALSE(s.sampleRate.has_value());
    EXPECT_FALSE(s.classType.has_value());
    EXPECT_FALSE(s.source.has_value());
    EXPECT_FALSE(s.feedback.has_value());
    // sidecarText gives an empty string for the absent class id.
    EXPECT_EQ(sidecarText(s.classId), QString());
    // The mistyped values are still written back unchanged.
    EXPECT_EQ(s.toJson().value("excluded").toString(), "yes");
    EXPECT_EQ(s.toJson().value("sample_rate").toDouble(), 16000.5);
}

TEST(Sidecar, AFieldSetOverWritesTheValueKeptAndClearingItRemovesAModelledKey)
{
    Sidecar s;
    ASSERT_TRUE(parseSidecar(R"({"excluded": "yes", "class_id": "c", "speaker": "x"})", &s));
    // Assigning a typed field replaces the kept "yes", and resetting speaker drops its key.
    // class_id, which is untouched, is written as read.
    s.excluded = true;
    s.speaker.reset();
    const QJsonObject written = s.toJson();
    EXPECT_EQ(written.value("excluded"), QJsonValue(true));
    EXPECT_FALSE(written.contains("speaker"));
    EXPECT_EQ(written.value("class_id").toString(), "c");
}

TEST(Sidecar, SetClassWritesTheThreeClassKeys)
{
    Sidecar s;
    // On an empty sidecar, setClass writes exactly the id, name and type keys of the class.
    s.setClass(fixture::kSilence);
    EXPECT_EQ(s.toJson(), (QJsonObject{{"class_id", "c-silence"}, {"class_name", "SILENCE"},
                                       {"class_type", "background"}}));
}

TEST(Sidecar, ExcludedIsFalseOnlyWhenAbsentOrFalse)
{
    // Only a JSON true excludes; 1 and "true" do not.
    const std::pair<const char *, bool> cases[] = {
        {"{}", false}, {R"({"excluded": false})", false}, {R"({"excluded": true})", true},
        {R"({"excluded": 1})", false}, {R"({"excluded": "true"})", false}};
    for (const auto &[json, excluded] : cases) {
        Sidecar s;
        ASSERT_TRUE(parseSidecar(json, &s));
        EXPECT_EQ(s.isExcluded(), excluded) << json;
    }
}

TEST(Sidecar, MatchesTheStemOnlyWithSchemaOneIdWavAndClass)
{
    // A stem matches only with schema numerically 1, sample_id equal to the stem, wav equal to the
    // stem plus ".wav", and a non-empty class_id. Removing or changing any one of these fails the
    // match.
    const std::pair<const char *, bool> cases[] = {
        {R"({"schema": 1, "sample_id": "s", "wav": "s.wav", "class_id": "c"})", true},
        {R"({"schema": 1.0, "sample_id": "s", "wav": "s.wav", "class_id": "c"})", true},
        {R"({"schema": 2, "sample_id": "s", "wav": "s.wav", "class_id": "c"})", false},
        {R"({"schema": "1", "sample_id": "s", "wav": "s.wav", "class_id": "c"})", false},
        {R"({"sample_id": "s", "wav": "s.wav", "class_id": "c"})", false},
        {R"({"schema": 1, "sample_id": "t", "wav": "s.wav", "class_id": "c"})", false},
        {R"({"schema": 1, "wav": "s.wav", "class_id": "c"})", false},
        {R"({"schema": 1, "sample_id": "s", "wav": "t.wav", "class_id": "c"})", false},
        {R"({"schema": 1, "sample_id": "s", "class_id": "c"})", false},
        {R"({"schema": 1, "sample_id": "s", "wav": "s.wav", "class_id": ""})", false},
        {R"({"schema": 1, "sample_id": "s", "wav": "s.wav"})", false},
    };
    for (const auto &[json, matches] : cases) {
        Sidecar s;
        ASSERT_TRUE(parseSidecar(json, &s));
        EXPECT_EQ(s.matchesStem("s"), matches) << json;
    }
}

TEST(Sidecar, SourcesReadAndPrintTheirNames)
{
    // Each source's name reads back as the same source.
    for (const SampleSource source : {SampleSource::GuidedRecording, SampleSource::WavImport,
                                      SampleSource::LiveFeedback, SampleSource::Synthesis})
        EXPECT_EQ(sampleSourceFromText(sampleSourceText(source)), source);
    EXPECT_EQ(sampleSourceText(SampleSource::LiveFeedback), "live_feedback");
    // Reading is case-sensitive, and unknown or empty text gives nullopt.
    EXPECT_EQ(sampleSourceFromText("Live_feedback"), std::nullopt);
    EXPECT_EQ(sampleSourceFromText(""), std::nullopt);
}

TEST(Sidecar, TextThatIsNotAnObjectIsRefusedByTheOneReader)
{
    // The refused inputs are empty text, an array, a number, truncated text, a duplicate key and a
    // lone surrogate escape.
    const char *const refused[] = {"", "[]", "1", "{", R"({"a": 1, "a": 2})", R"({"a": "\ud800"})"};
    for (const char *json : refused) {
        Sidecar s;
        // A stale field is set first to show that a refused read clears the sidecar to an empty
        // object.
        s.classId = "stale";
        EXPECT_FALSE(parseSidecar(json, &s)) << json;
        EXPECT_EQ(s.toJson(), QJsonObject()) << json;
    }
}

} // namespace
