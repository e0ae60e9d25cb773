/*
 * Tests the live-feedback correction path. canSaveFeedback decides whether a reviewed capture may
 * be saved for the current project, dataset and model. feedbackSidecar builds the JSON describing
 * the saved sample, saveCorrection writes the WAV and sidecar pair into the dataset's guided
 * folder and records the new session's role as train, and correctionWriteMessage turns a
 * pair-write outcome into the user message. The TEST_F cases share the fixture's temporary
 * dataset, while the refusal table builds a fresh dataset per row and compares tree digests to
 * show that a refusal changes no file. Every save request draws its ids from a counter that starts
 * at id-1.
 */
#include "live/CorrectionSave.h"

#include "../dataset/DatasetFixture.h"
#include "common/SamplePairWrite.h"
#include "dataset/SessionRoles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fixture::kGo;
using fixture::kSilence;
using fixture::kStop;

// A reviewed clip: GO spoken, decided as STOP and rejected by the threshold.
LiveReview reviewOf(const QByteArray &pcm)
{
    LiveReview review;
    review.pcm = pcm;
    // These fields reappear in the expected sidecar: microphone as device and capturedUtc as utc.
    // The model hash, score, threshold and predicted class appear inside the feedback object.
    review.projectFilePath = "/p/project.snx.json";
    review.datasetPath = "/p/dataset";
    review.microphone = "Test mic";
    review.capturedUtc = "2026-12-13T07:00:00.123Z";
    review.modelSha256 = QString(64, 'a');
    review.predictedClassId = kStop.id;
    // A score of 0.75 is below the 0.95 threshold, which is why accepted is false.
    review.score = 0.75f;
    review.rms = 0.1;
    review.accepted = false;
    review.threshold = 0.95f;
    return review;
}

// Two seconds with a few samples at both rails.
QByteArray clip(int seed = 0)
{
    // 32000 mono samples make two seconds at the sidecar's 16000 Hz. Writing at byte offsets 2000
    // and 4000 puts full-scale values on samples 1000 and 2000, which the sidecar counts as its 2
    // clipped samples.
    QByteArray pcm = fixture::tone(32000, 1, 8000, seed);
    qToLittleEndian<qint16>(32767, pcm.data() + 2000);
    qToLittleEndian<qint16>(-32768, pcm.data() + 4000);
    return pcm;
}

FeedbackContext matching(const LiveReview &review)
{
    // Builds a context that agrees with the review on everything canSaveFeedback checks: the
    // project is saved and clean, the project and dataset path text match, the model hash matches,
    // and both class lists are the fixture vocabulary.
    return {true, review.projectFilePath, review.datasetPath, review.modelSha256, fixture::kVocabulary,
            fixture::kVocabulary};
}

// Ids "id-1", "id-2", ... in order.
std::function<QString()> counting()
{
    // Each returned function owns its own counter, so every request() starts again at id-1. The
    // expected sidecar shows that saveCorrection takes id-1 for the sample and id-2 for its
    // session.
    return [n = 0]() mutable { return QStringLiteral("id-%1").arg(++n); };
}

class CorrectionSaveTest : public ::testing::Test {
protected:
    fixture::Dataset dataset;

    // The padded speaker and conditions check that the save trims them to "Ada" and "kitchen".
    CorrectionRequest request(const QString &classId) const
    {
        CorrectionRequest r;
        r.classId = classId;
        // Points at the fixture dataset; the refusal table overrides it with a fresh one per row.
        r.datasetDir = dataset.dir();
        r.savedClasses = fixture::kVocabulary;
        r.speaker = "  Ada ";
        r.conditions = " kitchen ";
        r.newId = counting();
        return r;
    }
};

} // namespace

TEST(CanSaveFeedback, OnlyForTheProjectDatasetAndModelOfTheCapture)
{
    // The unchanged pair is accepted; each row below changes one thing and must then be refused.
    const LiveReview review = reviewOf(clip());
    EXPECT_TRUE(canSaveFeedback(review, matching(review)));
    const struct {
        const char *name;
        std::function<void(LiveReview &, FeedbackContext &)> change;
    } cases[] = {
        {"no decision", [](LiveReview &r, FeedbackContext &) { r.predictedClassId.clear(); }},
        {"short clip", [](LiveReview &r, FeedbackContext &) { r.pcm.chop(2); }},
        {"project not saved", [](LiveReview &, FeedbackContext &c) { c.projectSavedAndClean = false; }},
        {"other project", [](LiveReview &, FeedbackContext &c) { c.projectFilePath = "/q/other.snx.json"; }},
        {"other dataset text", [](LiveReview &, FeedbackContext &c) { c.datasetPathText = "/p/dataset/"; }},
        {"other model", [](LiveReview &, FeedbackContext &c) { c.modelSha256 = QString(64, 'b'); }},
        {"no model", [](LiveReview &r, FeedbackContext &c) { r.modelSha256.clear(); c.modelSha256.clear(); }},
        {"vocabulary differs", [](LiveReview &, FeedbackContext &c) { c.modelClasses.removeLast(); }},
        {"class renamed", [](LiveReview &, FeedbackContext &c) { c.savedClasses[0].name = "HALT"; }},
    };
    // Each row starts from fresh copies, so no change carries into the next row. "other dataset
    // text" adds only a trailing slash, so the path is compared as text. "no model" clears both
    // hashes, showing that equal but empty hashes still refuse. "short clip" drops one 16-bit
    // sample.
    for (const auto &c : cases) {
        LiveReview changed = review;
        FeedbackContext context = matching(review);
        c.change(changed, context);
        EXPECT_FALSE(canSaveFeedback(changed, context)) << c.name;
    }
}

TEST(FeedbackSidecar, CarriesTheSampleTheDecisionAndThePcmDescription)
{
    const QByteArray pcm = clip();
    LiveReview review = reviewOf(pcm);
    // The expected levels are recomputed here: each sample is divided by 32768, and rms is the
    // square root of the mean square. The -32768 rail sample gives |s| = 1.0, so peak_linear is
    // exactly 1.
    double squares = 0.0;
    double peak = 0.0;
    for (int i = 0; i < 32000; ++i) {
        const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
        squares += s * s;
        peak = std::max(peak, std::abs(s));
    }
    // pcm_bytes 64000 is 32000 frames times 2 bytes, and duration_s 2 is 32000 / 16000. The
    // threshold is expected as double(0.95f) because that float widened to double is not exactly
    // 0.95; 0.75 is exact either way.
    const QJsonObject expected{
        {"schema", 1},
        {"sample_id", "s-1"},
        {"class_id", kGo.id},
        {"class_name", kGo.name},
        {"class_type", classTypeString(kGo.type)},
        {"session_id", "t-1"},
        {"speaker", "Ada"},
        {"conditions", "kitchen"},
        {"device", "Test mic"},
        {"source", "live_feedback"},
        {"split", "train"},
        {"excluded", false},
        {"utc", "2026-12-13T07:00:00.123Z"},
        {"wav", "s-1.wav"},
        {"sample_rate", 16000},
        {"channels", 1},
        {"bits_per_sample", 16},
        {"frames", 32000},
        {"pcm_bytes", 64000},
        {"duration_s", 2},
        {"pcm_sha256", QString::fromLatin1(QCryptographicHash::hash(pcm, QCryptographicHash::Sha256).toHex())},
        {"rms_linear", std::sqrt(squares / 32000)},
        {"peak_linear", peak},
        {"clipped_samples", 2},
        {"feedback", QJsonObject{{"guided_prompt", true},
                                 {"predicted_class_id", kStop.id},
                                 {"score", 0.75},
                                 {"accepted", false},
                                 {"threshold", double(0.95f)},
                                 {"model_sha256", QString(64, 'a')}}}};
    // Speaker " Ada" and conditions "kitchen  " are passed padded and expected trimmed, and the
    // final true becomes guided_prompt. Comparing the indented text checks the serialized form as
    // well as the values.
    EXPECT_EQ(indentedJson(feedbackSidecar(review, {kGo, "s-1", "t-1", " Ada", "kitchen  ", true}).toJson()),
              indentedJson(expected));
}

TEST_F(CorrectionSaveTest, SavesThePairAndReservesItsSessionForTrain)
{
    // A STOP sample in session-a, which the role file marks as validation before the save.
    const QString kept = dataset.add(kStop, "session-a", fixture::tone(32000, 1, 8000, 9));
    ASSERT_TRUE(writeSessionRoles({{"session-a", "validation"}}, dataset.dir()).ok);
    const LiveReview review = reviewOf(clip());
    CorrectionRequest r = request(kGo.id);
    // Setting guidedPrompt here is what makes guided_prompt true in the stored sidecar.
    r.guidedPrompt = true;

    const CorrectionSave save = saveCorrection(review, r);
    ASSERT_TRUE(save.saved()) << save.message.toStdString();
    // The stored sidecar must equal feedbackSidecar built with id-1 as the sample and id-2 as the
    // session, using the already-trimmed speaker and conditions.
    EXPECT_EQ(save.sidecarPath, dataset.jsonPath("id-1"));
    EXPECT_EQ(fixture::readBytes(dataset.wavPath("id-1")), fixture::wavFile(review.pcm));
    EXPECT_EQ(fixture::readBytes(dataset.jsonPath("id-1")),
              indentedJson(feedbackSidecar(review, {kGo, "id-1", "id-2", "Ada", "kitchen", true}).toJson()));
    const SessionRoles roles = readSessionRoles(dataset.dir());
    // The new session joins the role map as train, while session-a keeps validation.
    EXPECT_EQ(roles.roles, (SessionRoleMap{{"session-a", "validation"}, {"id-2", "train"}}));
    // The log lists the role file before the feedback sidecar.
    EXPECT_EQ(save.logLines, (QStringList{"Session roles saved: " + dataset.dir() + "/session_roles.json",
                                          "Feedback saved: " + dataset.jsonPath("id-1")}));
    // The earlier sample's sidecar still carries its pcm_sha256 after the save.
    EXPECT_TRUE(dataset.sidecar(kept).contains("pcm_sha256"));
}

TEST_F(CorrectionSaveTest, ARejectedCorrectCommandIsACorrectionAndTheGuidedFolderIsCreated)
{
    // Removing the guided folder checks that the save creates it again.
    QDir(dataset.guided()).removeRecursively();
    const LiveReview review = reviewOf(clip());
    // The request names STOP, the class the review predicted. Because that decision was rejected,
    // choosing it still counts as a correction. No guidedPrompt is set, so the sidecar records
    // false.
    const CorrectionSave save = saveCorrection(review, request(kStop.id));
    EXPECT_TRUE(save.saved()) << save.message.toStdString();
    EXPECT_EQ(dataset.sidecar("id-1")["class_id"].toString(), kStop.id);
    EXPECT_FALSE(dataset.sidecar("id-1")["feedback"].toObject()["guided_prompt"].toBool());
}

TEST_F(CorrectionSaveTest, RefusalsWriteNothing)
{
    const QByteArray pcm = clip();
    // Each row holds the chosen class, a change to the review or the dataset, and the expected
    // outcome, information flag and message. Only an unknown class is Ignored, with no message. A
    // choice matching a decision already taken (accepted, or a rejected background class) is
    // Refused with information set and points to Correct. The remaining rows are refused problems
    // in the dataset.
    const struct {
        const char *name;
        QString classId;
        std::function<void(LiveReview &, const fixture::Dataset &)> prepare;
        CorrectionSave::Outcome outcome;
        bool information;
        QString message;
    } cases[] = {
        {"class not in the vocabulary", "c-none", [](LiveReview &, const fixture::Dataset &) {},
         CorrectionSave::Outcome::Ignored, false, ""},
        {"accepted decision of that class", kStop.id,
         [](LiveReview &r, const fixture::Dataset &) { r.accepted = true; }, CorrectionSave::Outcome::Refused, true,
         "This decision matches the selected class. Use Correct instead."},
        {"rejected background of that class", kSilence.id,
         [](LiveReview &r, const fixture::Dataset &) { r.predictedClassId = kSilence.id; },
         CorrectionSave::Outcome::Refused, true, "This decision matches the selected class. Use Correct instead."},
        {"guided folder is a link", kGo.id,
         [](LiveReview &, const fixture::Dataset &d) {
             // Replaces the guided folder with a symbolic link to another folder inside the root.
             QDir(d.guided()).removeRecursively();
             QDir().mkpath(d.root() + "/elsewhere");
             QFile::link(d.root() + "/elsewhere", d.guided());
         },
         CorrectionSave::Outcome::Refused, false, "Cannot create/open dataset guided directory."},
        {"role file invalid", kGo.id,
         [](LiveReview &, const fixture::Dataset &d) {
             // The role value "Train", with a capital letter, makes the role file invalid.
             fixture::writeBytes(d.dir() + "/session_roles.json", R"({"schema": 1, "roles": {"s": "Train"}})");
         },
         CorrectionSave::Outcome::Refused, false, "Invalid session role file."},
        {"linked sidecar", kGo.id,
         [](LiveReview &, const fixture::Dataset &d) {
             fixture::writeBytes(d.root() + "/outside.json", "{}");
             // A sidecar in the guided folder that is a symbolic link is refused and named by its
             // file name.
             QFile::link(d.root() + "/outside.json", d.guided() + "/b.json");
         },
         CorrectionSave::Outcome::Refused, false, "Symbolic link in dataset: b.json"},
        {"invalid sidecar", kGo.id,
         [](LiveReview &, const fixture::Dataset &d) { fixture::writeBytes(d.guided() + "/bad.json", "{\"schema\""); },
         CorrectionSave::Outcome::Refused, false, "Invalid dataset metadata: bad.json"},
        {"oversized sidecar", kGo.id,
         [](LiveReview &, const fixture::Dataset &d) {
             // 65536 characters of padding push the file just over 64 KiB, which is reported as
             // invalid metadata.
             fixture::writeBytes(d.guided() + "/big.json", "{\"x\": \"" + QByteArray(65536, 'x') + "\"}");
         },
         CorrectionSave::Outcome::Refused, false, "Invalid dataset metadata: big.json"},
        {"identical PCM", kGo.id,
         [pcm](LiveReview &, const fixture::Dataset &d) {
             // const_cast is needed because prepare receives the dataset as const. Adding the same
             // PCM under another sample must block the save.
             const_cast<fixture::Dataset &>(d).add(kGo, "s", pcm);
         },
         CorrectionSave::Outcome::Refused, false, "Identical PCM already exists in the dataset. Nothing added."},
    };
    // Each row gets a fresh dataset, and its digest is taken after prepare, so only what
    // saveCorrection does can make the digests differ.
    for (const auto &c : cases) {
        fixture::Dataset fresh;
        LiveReview review = reviewOf(pcm);
        c.prepare(review, fresh);
        const QByteArray before = fixture::treeDigest(fresh.root());
        CorrectionRequest r = request(c.classId);
        // Overrides the fixture's dataset with this row's dataset.
        r.datasetDir = fresh.dir();
        const CorrectionSave save = saveCorrection(review, r);
        EXPECT_EQ(save.outcome, c.outcome) << c.name;
        EXPECT_EQ(save.information, c.information) << c.name;
        EXPECT_EQ(save.message, c.message) << c.name;
        EXPECT_EQ(fixture::treeDigest(fresh.root()), before) << c.name;
    }
}

TEST_F(CorrectionSaveTest, TheSameClipTwiceIsRefusedTheSecondTime)
{
    const LiveReview review = reviewOf(clip());
    ASSERT_TRUE(saveCorrection(review, request(kGo.id)).saved());
    // The second save names a different class and is still refused, so duplicates are found by
    // PCM, not by class.
    const CorrectionSave again = saveCorrection(review, request(kSilence.id));
    EXPECT_EQ(again.message, "Identical PCM already exists in the dataset. Nothing added.");
}

TEST_F(CorrectionSaveTest, AnExistingWavIsNeverReplaced)
{
    // A file placed at id-1.wav, the name the first counter value produces, forces the pair write
    // to fail on the WAV.
    fixture::writeBytes(dataset.wavPath("id-1"), "not this one");
    const QString rolesPath = dataset.dir() + "/session_roles.json";
    const bool rolesExisted = QFileInfo::exists(rolesPath);
    const QByteArray rolesBefore = fixture::readBytes(rolesPath);
    const CorrectionSave save = saveCorrection(reviewOf(clip()), request(kGo.id));
    EXPECT_EQ(QFileInfo::exists(rolesPath), rolesExisted); // the session's new role went with its pair
    EXPECT_EQ(fixture::readBytes(rolesPath), rolesBefore);
    // The WAV failure refuses the whole save: the existing WAV keeps its bytes and no sidecar is
    // written.
    EXPECT_EQ(save.outcome, CorrectionSave::Outcome::Refused);
    EXPECT_EQ(save.message, "Could not save WAV. Nothing added.");
    EXPECT_EQ(fixture::readBytes(dataset.wavPath("id-1")), QByteArray("not this one"));
    EXPECT_FALSE(QFileInfo::exists(dataset.jsonPath("id-1")));
}

TEST(CorrectionWriteMessage, NamesWhatFailed)
{
    const struct {
        SamplePairWrite::Outcome outcome;
        bool orphan;
        const char *message;
    } cases[] = {
        {SamplePairWrite::Outcome::Written, false, ""},
        {SamplePairWrite::Outcome::SidecarExists, false, "Could not save WAV. Nothing added."},
        {SamplePairWrite::Outcome::WavFailed, false, "Could not save WAV. Nothing added."},
        {SamplePairWrite::Outcome::SidecarFailed, false, "Could not save metadata. WAV rolled back."},
        {SamplePairWrite::Outcome::SidecarFailed, true, "Could not save metadata or remove orphan WAV: /d/g/x.wav"},
    };
    // SidecarExists and WavFailed share one message. A sidecar failure reports the WAV as rolled
    // back unless orphanWavLeft is set, and only then is the given path named.
    for (const auto &c : cases) {
        SamplePairWrite write;
        write.outcome = c.outcome;
        write.orphanWavLeft = c.orphan;
        EXPECT_EQ(correctionWriteMessage(write, "/d/g/x.wav"), QString(c.message));
    }
}
