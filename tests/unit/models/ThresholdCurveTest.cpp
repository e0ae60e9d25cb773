/*
 * Tests the threshold-curve helpers. countAt tallies, at one threshold, the command, unknown and
 * background clips and how many of each are accepted, meaning they are candidates scoring at or
 * above the threshold. thresholdCurve repeats that over the fixed list from sweepThresholds, and
 * suggestedThreshold picks one point from that curve. validationCurveClips builds the clips from a
 * training report's JSON, and thresholdText formats a threshold for display.
 */
#include "models/ThresholdCurve.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using snx::ClassType;

// correct defaults to true, so an accepted clip counts as accepted-correct; passing false makes an
// accepted clip a wrong accept.
CurveClip command(float score, bool correct = true, bool candidate = true)
{
    return {ClassType::Command, candidate, score, correct};
}

CurveClip other(ClassType type, float score, bool candidate = true)
{
    return {type, candidate, score, false};
}

struct CountCase {
    const char *name;
    std::vector<CurveClip> clips;
    float threshold;
    CurvePoint expected; // threshold field unused
};

TEST(ThresholdCurve, CountsEachClipByItsTypeAndTheRule)
{
    // In the mixed case at 0.95, the correct 0.99 clip is accepted-correct, the incorrect 0.97
    // clip is a wrong accept, and 0.5 counts only among commands. In the all-unknown case at 0.7,
    // the 0.7 and 0.8 clips are accepted, giving 2 of 3.
    const CountCase cases[] = {
        {"no clips", {}, 0.95f, {0.0f, 0, 0, 0, 0, 0, 0, 0}},
        {"a score equal to the threshold is accepted", {command(0.95f)}, 0.95f, {0.0f, 1, 1, 0, 0, 0, 0, 0}},
        {"a score just under it is not", {command(std::nextafter(0.95f, 0.0f))}, 0.95f, {0.0f, 1, 0, 0, 0, 0, 0, 0}},
        {"wrong and right accepts", {command(0.99f), command(0.97f, false), command(0.5f)}, 0.95f,
         {0.0f, 3, 1, 1, 0, 0, 0, 0}},
        {"a clip that is no candidate is never accepted", {command(1.0f, true, false), other(ClassType::Unknown, 1.0f, false)},
         0.5f, {0.0f, 1, 0, 0, 1, 0, 0, 0}},
        {"no commands", {other(ClassType::Unknown, 0.99f), other(ClassType::Background, 0.96f)}, 0.97f,
         {0.0f, 0, 0, 0, 1, 1, 1, 0}},
        {"all unknown", {other(ClassType::Unknown, 0.6f), other(ClassType::Unknown, 0.7f), other(ClassType::Unknown, 0.8f)},
         0.7f, {0.0f, 0, 0, 0, 3, 2, 0, 0}},
    };
    for (const CountCase &c : cases) {
        const CurvePoint point = countAt(c.clips, c.threshold);
        EXPECT_EQ(point.threshold, c.threshold) << c.name;
        EXPECT_EQ(point.commands, c.expected.commands) << c.name;
        EXPECT_EQ(point.acceptedCorrect, c.expected.acceptedCorrect) << c.name;
        EXPECT_EQ(point.wrongAccepts, c.expected.wrongAccepts) << c.name;
        EXPECT_EQ(point.unknownClips, c.expected.unknownClips) << c.name;
        EXPECT_EQ(point.unknownAccepted, c.expected.unknownAccepted) << c.name;
        EXPECT_EQ(point.backgroundClips, c.expected.backgroundClips) << c.name;
        EXPECT_EQ(point.backgroundAccepted, c.expected.backgroundAccepted) << c.name;
    }
}

TEST(ThresholdCurve, SweepsEveryThresholdInOrder)
{
    const std::vector<float> thresholds = sweepThresholds();
    ASSERT_EQ(thresholds.size(), 20u);
    EXPECT_EQ(thresholds.front(), 0.5f);
    EXPECT_EQ(thresholds[9], 0.91f);
    EXPECT_EQ(thresholds.back(), 0.999f);
    // Traced: at 0.93 both correct commands (0.93 and 0.999) pass, and at 0.94 only 0.999 does.
    // The unknown 0.95 clip passes up to 0.95, and the wrong 0.96 command up to 0.96.
    const std::vector<CurveClip> clips{command(0.93f), command(0.999f), command(0.96f, false),
                                       other(ClassType::Unknown, 0.95f)};
    const std::vector<CurvePoint> curve = thresholdCurve(clips);
    ASSERT_EQ(curve.size(), thresholds.size());
    for (std::size_t i = 0; i < curve.size(); ++i)
        EXPECT_EQ(curve[i].threshold, thresholds[i]);
    // Dereferences find_if's result without a check, so each t looked up must equal a sweep value
    // exactly as a float.
    const auto at = [&](float t) { return *std::find_if(curve.begin(), curve.end(), [t](const CurvePoint &p) { return p.threshold == t; }); };
    EXPECT_EQ(at(0.93f).acceptedCorrect, 2);
    EXPECT_EQ(at(0.94f).acceptedCorrect, 1);
    EXPECT_EQ(at(0.95f).unknownAccepted, 1);
    EXPECT_EQ(at(0.96f).unknownAccepted, 0);
    EXPECT_EQ(at(0.96f).wrongAccepts, 1);
    EXPECT_EQ(at(0.97f).wrongAccepts, 0);
    EXPECT_EQ(at(0.999f).acceptedCorrect, 1);
}

struct SuggestionCase {
    const char *name;
    std::vector<CurveClip> clips;
    std::optional<float> expected;
};

TEST(ThresholdCurve, SuggestsTheLowestThresholdThatKeepsFalseAcceptsUnderTheShare)
{
    std::vector<CurveClip> hundredCommands(100, command(0.99f));
    hundredCommands.push_back(command(0.97f, false)); // one wrong accept in 101 commands stays under 1 %
    std::vector<CurveClip> hundredUnknown(99, other(ClassType::Unknown, 0.2f));
    hundredUnknown.push_back(other(ClassType::Background, 0.9f)); // 1 of 100 others: exactly 1 %, allowed
    hundredUnknown.push_back(command(0.99f));
    // The suggestion is the first sweep threshold at which false accepts stay within the allowed
    // share. An unknown clip scoring 0.93 pushes it to 0.94, the next sweep value. A tie at 0.95
    // pushes it to 0.96, because equal scores are accepted. With no commands, or with a false
    // accept above the last sweep value 0.999, there is no suggestion.
    const SuggestionCase cases[] = {
        {"nothing wrong: the lowest threshold", {command(0.8f), other(ClassType::Unknown, 0.4f)}, 0.5f},
        {"an unknown clip accepted up to its score", {command(0.99f), other(ClassType::Unknown, 0.93f)}, 0.94f},
        {"a tie: the clip's own score still accepts it", {command(0.99f), other(ClassType::Unknown, 0.95f)}, 0.96f},
        {"a wrong accept counts as a false accept", {command(0.99f), command(0.9f, false)}, 0.91f},
        {"one wrong accept in 101 commands", hundredCommands, 0.5f},
        {"exactly the share of other clips", hundredUnknown, 0.5f},
        {"none of the sweep reaches it", {command(0.99f), other(ClassType::Unknown, 0.9995f)}, std::nullopt},
        {"no commands", {other(ClassType::Unknown, 0.2f)}, std::nullopt},
        {"all unknown and accepted", {other(ClassType::Unknown, 1.0f), other(ClassType::Unknown, 1.0f)}, std::nullopt},
        {"no clips", {}, std::nullopt},
    };
    for (const SuggestionCase &c : cases)
        EXPECT_EQ(suggestedThreshold(thresholdCurve(c.clips)), c.expected) << c.name;
}

struct ReadCase {
    const char *name;
    QJsonValue clips;
    bool read;
};

// Each field is a QJsonValue so that cases can feed the reader the wrong JSON types.
QJsonObject clip(QJsonValue label, QJsonValue top, QJsonValue score, QJsonValue candidate)
{
    return {{"label", label}, {"top", top}, {"score", score}, {"candidate", candidate}};
}

TEST(ThresholdCurve, ReadsTheValidationClipsOfATrainingReportOrNothing)
{
    const std::vector<ClassType> types{ClassType::Command, ClassType::Unknown, ClassType::Background};
    // A single bad entry rejects the whole list. Bad entries are a label that is not an index into
    // types, a negative top, a fractional label, a score outside 0 to 1, a text score, a numeric
    // candidate, or an entry that is not an object. An empty list still reads as a present, empty
    // result.
    const ReadCase cases[] = {
        {"absent", QJsonValue(QJsonValue::Undefined), false},
        {"not a list", QJsonObject{}, false},
        {"empty list", QJsonArray{}, true},
        {"good entries", QJsonArray{clip(0, 0, 0.97, true), clip(1, 0, 0.5, true), clip(2, 2, 1.0, false)}, true},
        {"label outside the classes", QJsonArray{clip(3, 0, 0.97, true)}, false},
        {"negative top", QJsonArray{clip(0, -1, 0.97, true)}, false},
        {"fractional label", QJsonArray{clip(0.5, 0, 0.97, true)}, false},
        {"score above 1", QJsonArray{clip(0, 0, 1.5, true)}, false},
        {"score as text", QJsonArray{clip(0, 0, "0.9", true)}, false},
        {"candidate as a number", QJsonArray{clip(0, 0, 0.9, 1)}, false},
        {"an entry that is no object", QJsonArray{clip(0, 0, 0.9, true), 7}, false},
    };
    for (const ReadCase &c : cases) {
        QJsonObject report{{"validation_accuracy", 1.0}};
        // For the absent case the key is left out entirely rather than stored as an undefined
        // value.
        if (!c.clips.isUndefined())
            report.insert("validation_clips", c.clips);
        EXPECT_EQ(validationCurveClips(report, types).has_value(), c.read) << c.name;
    }
    const QJsonObject report{{"validation_clips", QJsonArray{clip(0, 0, 0.97, true), clip(1, 0, 0.5, true),
                                                            clip(2, 2, 1.0, false)}}};
    // A clip is correct when its label equals its top class, and its type is types[label]. The
    // double 0.97 reads back as the float 0.97f.
    const std::vector<CurveClip> read = *validationCurveClips(report, types);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].labelType, ClassType::Command);
    EXPECT_TRUE(read[0].correct);
    EXPECT_EQ(read[0].score, 0.97f);
    EXPECT_EQ(read[1].labelType, ClassType::Unknown);
    EXPECT_FALSE(read[1].correct);
    EXPECT_TRUE(read[1].candidate);
    EXPECT_EQ(read[2].labelType, ClassType::Background);
    EXPECT_FALSE(read[2].candidate);
}

TEST(ThresholdCurve, ThresholdTexts)
{
    // Thresholds print with two decimals unless a third is needed: 0.5 gives 0.50 and 0.995 gives
    // 0.995.
    const std::pair<float, const char *> cases[] = {{0.5f, "0.50"}, {0.95f, "0.95"}, {0.97f, "0.97"},
                                                    {0.995f, "0.995"}, {0.999f, "0.999"}};
    for (const auto &[threshold, text] : cases)
        EXPECT_EQ(thresholdText(threshold), text) << text;
}

} // namespace
