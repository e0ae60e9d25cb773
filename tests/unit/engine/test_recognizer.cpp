/*
 * Exercises Recognizer's input checks and its accept-or-reject decision on single clips. Most
 * tests load a VCM whose network emits fixed logits, so probabilities and score are set exactly
 * and the clip only sets the RMS level, which for a constant clip equals its value. The remaining
 * tests use random weights with speech-like audio or non-finite samples and logits, checking the
 * softmax, the PCM16 filtering path and that a decision still comes out.
 */
#include "SyntheticModel.h"

#include "engine/snx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

using namespace snx;
using namespace snx::testing;

// A model whose network ignores its input: every layer is zero except the output bias, so the logits
// equal `logits` whatever the clip.
std::string fixedLogitModel(const std::vector<float> &logits, const std::vector<ClassRecord> &records)
{
    const int classes = static_cast<int>(logits.size());
    std::vector<float> weights = randomWeights(classes, 1);
    // The layers take 22192 + 32·classes floats and the class biases take classes more, so this
    // zeroes everything through the output bias, which the logits then overwrite in class order.
    // The filter bank and window after it keep their random values.
    std::fill(weights.begin(), weights.begin() + 22192 + 33 * classes, 0.0f);
    std::copy(logits.begin(), logits.end(), weights.begin() + 22192 + 32 * classes);
    return vcmBytes(records, clipModelBytes(weights));
}

Recognizer recognizerWith(const std::vector<float> &logits, std::vector<ClassRecord> records = {})
{
    // Without records the default classRecords(n) are used; the tests rely on its names such as
    // WORD1 and id-1.
    if (records.empty())
        records = classRecords(static_cast<int>(logits.size()));
    Recognizer recognizer;
    recognizer.loadVcm(fixedLogitModel(logits, records));
    return recognizer;
}

// Catches any std::exception, not only runtime_error, and returns its message.
std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

std::vector<float> constantClip(float value) { return std::vector<float>(kClipSamples, value); }

double rmsOf(const std::vector<float> &clip)
{
    double sum = 0.0;
    for (float v : clip)
        sum += static_cast<double>(v) * static_cast<double>(v);
    // Computed in double over the fixed clip length; the tests compare this value bitwise with
    // result.rms and use it as minimumLevel.
    return std::sqrt(sum / kClipSamples);
}

// The second logit (first is 0) whose two-class softmax gives exactly `target` to class 0.
float logitGiving(float target)
{
    // With logits 0 and z, class 0 gets 1 / (1 + e^z), so z = ln(1/target − 1); for 0.95 that is
    // about −2.944.
    const float guess = static_cast<float>(std::log(1.0 / target - 1.0));
    float z = guess - 1e-3f;
    // Walks float by float through ±1e-3 around the guess, about 8,400 steps near 2.94, until the
    // float-evaluated softmax equals target exactly; NaN means no float in that window does.
    while (z < guess + 1e-3f) {
        const float e = std::exp(z - 0.0f);
        if (1.0f / (0.0f + 1.0f + e) == target)
            return z;
        z = std::nextafter(z, 1.0f);
    }
    return std::numeric_limits<float>::quiet_NaN();
}

TEST(Recognizer, RefusesClipsOfTheWrongSizeOrWithoutModel)
{
    const char *message = "Requires loaded model and exactly 32000 PCM16 samples";
    Recognizer empty;
    // The buffers hold 32001 values, so passing 32000 stays inside them and any failure comes from
    // the checks.
    const std::vector<std::int16_t> pcm(32001, 0);
    const std::vector<float> clip(32001, 0.0f);
    EXPECT_EQ(errorOf([&] { empty.classifyPcm16(pcm.data(), 32000); }), message);
    EXPECT_EQ(errorOf([&] { empty.classifyFloat(clip.data(), 32000); }), message);
    EXPECT_EQ(errorOf([&] { empty.computeLogits(clip.data(), 32000); }), "Model not loaded or PCM length != 32000");
    const Recognizer loaded = recognizerWith({1.0f, 0.0f});
    for (std::size_t count : {31999u, 32001u, 0u}) {
        EXPECT_EQ(errorOf([&] { loaded.classifyPcm16(pcm.data(), count); }), message) << count;
        EXPECT_EQ(errorOf([&] { loaded.classifyFloat(clip.data(), count); }), message) << count;
        EXPECT_EQ(errorOf([&] { loaded.computeLogits(clip.data(), count); }), "Model not loaded or PCM length != 32000");
    }
    EXPECT_EQ(errorOf([&] { loaded.classifyPcm16(nullptr, 32000); }), message);
    EXPECT_EQ(errorOf([&] { loaded.classifyFloat(nullptr, 32000); }), message);
}

TEST(Recognizer, DecisionReasonsInTheirOrder)
{
    // exp(ln 99) against exp(0) gives class 0 a probability of 99/100 = 0.99.
    const float sure = std::log(99.0f);   // two classes: probability 0.99 for class 0
    // A constant clip's RMS equals its value: 0.05 passes the level check and 0.0001 fails it, as
    // the cases show.
    const float loud = 0.05f;
    struct Case {
        const char *name;
        ClassType type;
        float logit;
        float level;
        DecisionReason reason;
    };
    // A background class is reported as Background even when too quiet. A quiet command gives
    // LevelTooLow whether sure or not, so the level check comes before the threshold. Logit 0.1
    // against 0 still picks class 0, at about 0.525.
    const std::vector<Case> cases = {
        {"background at 0.99", ClassType::Background, sure, loud, DecisionReason::Background},
        {"unknown at 0.99", ClassType::Unknown, sure, loud, DecisionReason::UnknownWord},
        {"background below level", ClassType::Background, sure, 0.0001f, DecisionReason::Background},
        {"command at 0.99 too quiet", ClassType::Command, sure, 0.0001f, DecisionReason::LevelTooLow},
        {"quiet and unsure", ClassType::Command, 0.1f, 0.0001f, DecisionReason::LevelTooLow},
        {"command unsure", ClassType::Command, std::log(0.9499f / 0.0501f), loud, DecisionReason::BelowThreshold},
        {"command at 0.99", ClassType::Command, sure, loud, DecisionReason::Accepted},
    };
    for (const Case &c : cases) {
        auto records = classRecords(2);
        records[0].type = c.type;
        records[1].type = ClassType::Command;
        const Recognizer recognizer = recognizerWith({c.logit, 0.0f}, records);
        const VoiceCommandResult result = recognizer.classifyFloat(constantClip(c.level).data(), kClipSamples);
        EXPECT_EQ(result.classIndex, 0u) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(result.accepted, c.reason == DecisionReason::Accepted) << c.name;
        EXPECT_EQ(result.classType, c.type) << c.name;
    }
}

TEST(Recognizer, ScoreEqualToTheThresholdIsAccepted)
{
    // A score of exactly 0.95, which this test treats as the threshold, to check the equality
    // case.
    const float z = logitGiving(0.95f);
    ASSERT_FALSE(std::isnan(z));
    const Recognizer recognizer = recognizerWith({0.0f, z});
    const VoiceCommandResult result = recognizer.classifyFloat(constantClip(0.1f).data(), kClipSamples);
    EXPECT_EQ(result.score, 0.95f);
    EXPECT_EQ(result.reason, DecisionReason::Accepted);
    // log(0.9499 / 0.0501) gives class 0 a probability of 0.9499, just under 0.95.
    const VoiceCommandResult unsure = recognizerWith({std::log(0.9499f / 0.0501f), 0.0f})
                                          .classifyFloat(constantClip(0.1f).data(), kClipSamples);
    EXPECT_NEAR(unsure.score, 0.9499f, 1e-6f);
    EXPECT_EQ(unsure.reason, DecisionReason::BelowThreshold);
    EXPECT_FALSE(unsure.accepted);
}

TEST(Recognizer, RmsEqualToTheMinimumLevelPasses)
{
    // Logits 5 and 0 give class 0 about 0.9933, above the threshold, so only the level decides
    // acceptance.
    Recognizer recognizer = recognizerWith({5.0f, 0.0f});
    const std::vector<float> clip = constantClip(0.0002f);
    StreamConfig config;
    // Minimum level set to exactly the clip's RMS: acceptance shows the comparison includes
    // equality, and one double step above flips the result to LevelTooLow.
    config.minimumLevel = rmsOf(clip);
    recognizer.setStreamConfig(config);
    const VoiceCommandResult result = recognizer.classifyFloat(clip.data(), kClipSamples);
    EXPECT_EQ(result.rms, rmsOf(clip));
    EXPECT_TRUE(result.accepted);
    config.minimumLevel = std::nextafter(rmsOf(clip), 1.0);
    recognizer.setStreamConfig(config);
    EXPECT_EQ(recognizer.classifyFloat(clip.data(), kClipSamples).reason, DecisionReason::LevelTooLow);
}

TEST(Recognizer, TiesGoToTheLowerIndex)
{
    // Logits of 2 at indices 1 and 2 tie for the top; index 1 must win, with its own name and id.
    const Recognizer recognizer = recognizerWith({0.5f, 2.0f, 2.0f, 1.0f});
    const VoiceCommandResult result = recognizer.classifyFloat(constantClip(0.1f).data(), kClipSamples);
    EXPECT_EQ(result.classIndex, 1u);
    EXPECT_EQ(result.className, "WORD1");
    EXPECT_EQ(result.classId, "id-1");
    EXPECT_EQ(result.probabilities[1], result.probabilities[2]);
}

TEST(Recognizer, ProbabilitiesFormASoftmaxOverAllClasses)
{
    Recognizer recognizer;
    // Seven classes with random weights and speech-like PCM, so the probabilities are neither
    // fixed nor one-hot.
    recognizer.loadVcm(vcmBytes(classRecords(7), clipModelBytes(randomWeights(7, 4, 0.05f))));
    const std::vector<std::int16_t> pcm = speechLikeAudio(kClipSamples, kClipSamples, 2);
    const VoiceCommandResult result = recognizer.classifyPcm16(pcm.data(), pcm.size());
    ASSERT_EQ(result.probabilities.size(), 7u);
    float sum = 0.0f;
    for (float p : result.probabilities)
        sum += p;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_EQ(result.score, result.probabilities[result.classIndex]);
    // A single-clip classification leaves the stream position and segment bounds at zero.
    EXPECT_EQ(result.streamSample, 0u);
    EXPECT_EQ(result.segmentStart, 0);
    EXPECT_EQ(result.segmentEnd, 0);
    EXPECT_GE(result.elapsedMs, 0.0);
}

TEST(Recognizer, Pcm16ClipsAreFilteredFromZeroStateEveryTime)
{
    // With a band-pass filter and without one (the samples are then only scaled).
    const auto band = butterworthBand(300.0, 3000.0);
    for (const std::array<double, 10> *filterCoefficients : {&band, static_cast<const std::array<double, 10> *>(nullptr)}) {
        Recognizer recognizer;
        recognizer.loadVcm(vcmBytes(classRecords(3), clipModelBytes(randomWeights(3, 6, 0.05f), filterCoefficients)));
        const std::vector<std::int16_t> pcm = speechLikeAudio(kClipSamples, kClipSamples, 8);
        // A copy of the model's filter, so filtering here leaves the recognizer's own filter
        // untouched.
        BandPassFilter filter = recognizer.clipModel().filter;
        std::vector<float> filtered(kClipSamples);
        filterPcm16(pcm.data(), pcm.size(), filter, filtered.data());
        const VoiceCommandResult expected = recognizer.classifyFloat(filtered.data(), filtered.size());
        EXPECT_EQ(expected.rms, rmsOf(filtered));
        // Two calls must both match the reference, which fails if filter state carries over from
        // the first call.
        for (int round = 0; round < 2; ++round) {
            const VoiceCommandResult result = recognizer.classifyPcm16(pcm.data(), pcm.size());
            EXPECT_EQ(result.probabilities, expected.probabilities) << "filter " << (filterCoefficients != nullptr);
            EXPECT_EQ(result.rms, expected.rms);
        }
    }
}

TEST(Recognizer, NonFiniteSamplesDoNotBreakTheDecision)
{
    Recognizer recognizer;
    recognizer.loadVcm(vcmBytes(classRecords(3), clipModelBytes(randomWeights(3, 6, 0.05f))));
    std::vector<float> clip = constantClip(0.01f);
    // Every 97th sample is non-finite: infinity at even indices, starting at 0, and NaN at odd
    // ones.
    for (int n = 0; n < kClipSamples; n += 97)
        clip[n] = n % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const VoiceCommandResult result = recognizer.classifyFloat(clip.data(), clip.size());
    EXPECT_LT(result.classIndex, 3u);
    EXPECT_EQ(result.probabilities.size(), 3u);
}

TEST(Recognizer, NonFiniteLogitsOrProbabilitiesAreNeverAccepted)
{
    const std::vector<float> mixed = mixedSignRow();
    const std::vector<float> huge(32, 3e38f);
    const std::vector<float> minusHuge(32, -3e38f);
    const std::vector<float> zero(32, 0.0f);
    struct Case {
        const char *name;
        std::vector<std::vector<float>> rows;
    };
    const std::vector<Case> cases = {
        {"NaN logit, NaN probabilities", {mixed, zero}},
        {"infinite logit, NaN probability", {huge, zero}},
        {"minus infinite logit, finite probabilities", {zero, minusHuge}},
        {"minus infinite top logit", {minusHuge, minusHuge, zero}},
    };
    // Each case must end BelowThreshold and not accepted, with one probability per row.
    for (const Case &c : cases) {
        Recognizer recognizer;
        recognizer.loadVcm(overflowingModel(c.rows));
        const VoiceCommandResult result = recognizer.classifyFloat(constantClip(0.1f).data(), kClipSamples);
        EXPECT_EQ(result.reason, DecisionReason::BelowThreshold) << c.name;
        EXPECT_FALSE(result.accepted) << c.name;
        EXPECT_EQ(result.probabilities.size(), c.rows.size()) << c.name;
    }
}

TEST(Recognizer, FiniteExtremeLogitsStillDecide)
{
    Recognizer recognizer;
    // With rows of 1e-38 and -1e-38 the result must still be a normal decision: class 0 with a
    // score of exactly 1.0, accepted.
    recognizer.loadVcm(overflowingModel({std::vector<float>(32, 1e-38f), std::vector<float>(32, -1e-38f)}));
    const VoiceCommandResult result = recognizer.classifyFloat(constantClip(0.1f).data(), kClipSamples);
    EXPECT_EQ(result.classIndex, 0u);
    EXPECT_EQ(result.score, 1.0f);
    EXPECT_TRUE(result.accepted);
}

TEST(Recognizer, ReasonTexts)
{
    // Values 0 to 5 each have a text; 6 and −1 lie outside and give an empty string.
    const std::vector<std::pair<int, std::string>> texts = {
        {0, "Accepted"}, {1, "Unknown word"}, {2, "Background"}, {3, "Below confidence threshold"},
        {4, "Level too low"}, {5, "Within cooldown"}, {6, ""}, {-1, ""}};
    for (const auto &[value, text] : texts)
        EXPECT_EQ(reasonText(static_cast<DecisionReason>(value)), text) << value;
    // A default-constructed result reads as BelowThreshold, not Accepted.
    EXPECT_EQ(VoiceCommandResult().reason, DecisionReason::BelowThreshold);
}

}  // namespace
