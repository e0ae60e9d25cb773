/*
 * Drives the streaming side of Recognizer with synthetic PCM and checks what it reports: its
 * phase, its counters, its noise floor and the onDecision and onAccepted callbacks. Audio runs at
 * 160 samples per 10 ms frame. Helpers build buffers from silence, a steady 400 Hz tone and frames
 * of fixed level, then feed them in blocks, while StreamLog collects every callback result.
 * sureModel makes every window a confident command, so only segmentation, cooldown and voting
 * rules decide the outcome. randomModel gives varied probabilities for tests that compare two
 * decision streams exactly.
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

using Pcm = std::vector<std::int16_t>;

// Zero network with output bias (8, 0, 0): class 0 (a command) at probability ~1 for any clip.
std::string sureModel()
{
    // Zeroes the first 22192 + 99 weights and raises a single one of them to 8, giving the bias
    // the comment above describes; the rest of the vector keeps what randomWeights(3, 1) produced.
    std::vector<float> weights = randomWeights(3, 1);
    std::fill(weights.begin(), weights.begin() + 22192 + 33 * 3, 0.0f);
    weights[22192 + 32 * 3] = 8.0f;
    return vcmBytes(classRecords(3), clipModelBytes(weights));
}

// Three-class model from randomWeights(3, 12, 0.05f). With filtered set, the clip model also
// carries a Butterworth band from 200 to 5000 Hz. The stream then has filter state that must
// survive any block split and be cleared by a reset.
std::string randomModel(bool filtered = false)
{
    const auto band = butterworthBand(200.0, 5000.0);
    return vcmBytes(classRecords(3), clipModelBytes(randomWeights(3, 12, 0.05f), filtered ? &band : nullptr));
}

Pcm silence(std::size_t samples) { return Pcm(samples, 0); }

// 400 Hz at one tenth of full scale: every 10 ms frame holds four whole periods, so every frame of the
// tone has the same RMS.
Pcm tone(std::size_t samples)
{
    // n % 40 repeats the sine every 40 samples. 3277 is about 32768 / 10, the tenth of full scale,
    // so lround stays well inside int16.
    Pcm pcm(samples);
    for (std::size_t n = 0; n < samples; ++n)
        pcm[n] = static_cast<std::int16_t>(std::lround(3277.0 * std::sin(2.0 * kPi * static_cast<double>(n % 40) / 40.0)));
    return pcm;
}

// Frames of alternating +a, -a samples with the given amplitudes.
Pcm levelFrames(const std::vector<int> &amplitudes)
{
    // Every sample of a frame squares to a * a, so the frame's RMS is a / 32768 in the tests'
    // units; amplitude 89, for example, gives about 0.00272.
    Pcm pcm;
    for (int a : amplitudes)
        for (int n = 0; n < 160; ++n)
            pcm.push_back(static_cast<std::int16_t>(n % 2 ? -a : a));
    return pcm;
}

double frameRms(const Pcm &pcm, std::size_t first)
{
    // Reads the 160 samples from first onward, so first + 160 must not exceed pcm.size(). Each
    // sample is scaled by 1/32768 and rounded to float before it is squared in double. The tests
    // compare the result with noiseFloor() by exact equality, so that rounding is part of the
    // expected value.
    double sum = 0.0;
    for (std::size_t n = first; n < first + 160; ++n) {
        const float v = static_cast<float>(pcm[n] / 32768.0);
        sum += static_cast<double>(v) * static_cast<double>(v);
    }
    return std::sqrt(sum / 160);
}

Pcm concat(std::initializer_list<Pcm> parts)
{
    // Joins the parts in order, so a stream position can be read off as the sum of the part
    // lengths before it.
    Pcm out;
    for (const Pcm &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Keeps every result passed to onDecision in decisions and every result passed to onAccepted in
// accepted, each in call order.
struct StreamLog {
    std::vector<VoiceCommandResult> decisions;
    std::vector<VoiceCommandResult> accepted;

    void attach(Recognizer &recognizer)
    {
        // Both lambdas capture this, so the log must outlive any call the recognizer can still
        // make; streamDecisions clears them before its local log is destroyed.
        recognizer.onDecision = [this](const VoiceCommandResult &r) { decisions.push_back(r); };
        recognizer.onAccepted = [this](const VoiceCommandResult &r) { accepted.push_back(r); };
    }
};

StreamConfig uncalibrated()
{
    // Turns off the noise calibration that the default configuration runs first, so detection does
    // not wait out a Calibrating period.
    StreamConfig config;
    config.calibrateNoise = false;
    return config;
}

void feed(Recognizer &recognizer, const Pcm &pcm, std::size_t block = 4096)
{
    // Splits pcm into calls of at most block samples, with the last call taking the remainder:
    // 11000 samples with block 4096 go in as 4096, 4096 and 2808.
    for (std::size_t i = 0; i < pcm.size(); i += block)
        recognizer.feedPcm16(pcm.data() + i, std::min(block, pcm.size() - i));
}

TEST(StreamConfig, RejectsEveryFieldOutsideItsRange)
{
    struct Case {
        const char *name;
        std::function<void(StreamConfig &)> edit;
        bool valid;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case edits a default configuration and states whether the result must pass. Paired
    // cases sit on both sides of a limit, such as hop 32000 and 32001. Some cases change a second
    // field only so that the named field is the sole rule broken: start frames 21 raises min
    // speech to 30, and pre-roll 8000 shrinks the segment so pre-roll, segment and post-roll still
    // fit the bound the 32000 and 32001 cases mark.
    const std::vector<Case> cases = {
        {"defaults", [](StreamConfig &) {}, true},
        {"threshold 0 and level 1", [](StreamConfig &c) { c.threshold = 0.0f; c.minimumLevel = 1.0; }, true},
        {"threshold above 1", [](StreamConfig &c) { c.threshold = 1.01f; }, false},
        {"threshold NaN", [&](StreamConfig &c) { c.threshold = static_cast<float>(nan); }, false},
        {"negative level", [](StreamConfig &c) { c.minimumLevel = -0.1; }, false},
        {"infinite level", [](StreamConfig &c) { c.minimumLevel = std::numeric_limits<double>::infinity(); }, false},
        {"hop 0", [](StreamConfig &c) { c.hopSamples = 0; }, false},
        {"hop 32000", [](StreamConfig &c) { c.hopSamples = 32000; }, true},
        {"hop 32001", [](StreamConfig &c) { c.hopSamples = 32001; }, false},
        {"no votes", [](StreamConfig &c) { c.votesRequired = 0; }, false},
        {"no release", [](StreamConfig &c) { c.releaseCount = 0; }, false},
        {"start level 0", [](StreamConfig &c) { c.startLevel = 0.0; }, false},
        {"start level 1", [](StreamConfig &c) { c.startLevel = 1.0; }, true},
        {"start level above 1", [](StreamConfig &c) { c.startLevel = 1.5; }, false},
        {"end ratio equal to start ratio", [](StreamConfig &c) { c.endRatio = c.startRatio; }, false},
        {"end ratio above start ratio", [](StreamConfig &c) { c.endRatio = 5.0; }, false},
        {"end ratio 1", [](StreamConfig &c) { c.endRatio = 1.0; }, true},
        {"end ratio below 1", [](StreamConfig &c) { c.endRatio = 0.99; }, false},
        {"start ratio NaN", [&](StreamConfig &c) { c.startRatio = nan; }, false},
        {"pre-roll 8000", [](StreamConfig &c) { c.preRollSamples = 8000; c.maxSegmentSamples = 20800; }, true},
        {"pre-roll 8001", [](StreamConfig &c) { c.preRollSamples = 8001; c.maxSegmentSamples = 1000; }, false},
        {"end silence 159", [](StreamConfig &c) { c.endSilenceSamples = 159; c.postRollSamples = 0; }, false},
        {"end silence 16001", [](StreamConfig &c) { c.endSilenceSamples = 16001; }, false},
        {"end silence below post-roll", [](StreamConfig &c) { c.endSilenceSamples = 3199; }, false},
        {"start frames 0", [](StreamConfig &c) { c.startFrames = 0; }, false},
        {"start frames 21", [](StreamConfig &c) { c.startFrames = 21; c.minSpeechFrames = 30; }, false},
        {"min speech below start frames", [](StreamConfig &c) { c.minSpeechFrames = 2; }, false},
        {"min speech 101", [](StreamConfig &c) { c.minSpeechFrames = 101; c.maxSegmentSamples = 25600; }, false},
        {"segment shorter than min speech", [](StreamConfig &c) { c.maxSegmentSamples = 959; }, false},
        {"rolls and segment of 32000", [](StreamConfig &c) { c.maxSegmentSamples = 25600; c.postRollSamples = 3200; }, true},
        {"rolls and segment of 32001", [](StreamConfig &c) { c.maxSegmentSamples = 25601; }, false},
    };
    // Each case starts from a fresh default, so edits never pile up; the case name is printed on a
    // mismatch.
    for (const Case &c : cases) {
        StreamConfig config;
        c.edit(config);
        EXPECT_EQ(isValidStreamConfig(config), c.valid) << c.name;
    }
}

TEST(StreamConfig, AFailedChangeKeepsConfigurationAndState)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    StreamConfig config = uncalibrated();
    config.threshold = 0.5f;
    recognizer.setStreamConfig(config);
    feed(recognizer, silence(1000));
    StreamConfig broken = config;
    // The rejected configuration differs only by a pre-roll of 8001, which the range test shows is
    // invalid.
    broken.preRollSamples = 8001;
    try {
        recognizer.setStreamConfig(broken);
        FAIL() << "accepted an invalid configuration";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Invalid stream config");
    }
    // After the throw the earlier threshold is still in force and the 1000 samples already fed are
    // still counted. A rejected change neither applies in part nor restarts the stream.
    EXPECT_EQ(recognizer.streamConfig().threshold, 0.5f);
    EXPECT_EQ(recognizer.streamSampleCount(), 1000u);
}

TEST(Stream, RefusesInputWithoutModelOrBuffer)
{
    Recognizer empty;
    const Pcm pcm = silence(10);
    // Without a loaded model, any feed throws runtime_error.
    EXPECT_THROW(empty.feedPcm16(pcm.data(), pcm.size()), std::runtime_error);
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    try {
        // A null buffer with a non-zero count is refused with a fixed message, while null with a
        // count of zero is taken as an empty feed.
        recognizer.feedPcm16(nullptr, 5);
        FAIL() << "accepted a null buffer";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid stream input");
    }
    EXPECT_NO_THROW(recognizer.feedPcm16(nullptr, 0));
}

TEST(Stream, SteadyRoomCalibratesToTheMedianFrameLevel)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    StreamLog log;
    log.attach(recognizer);
    // A new recognizer starts in Calibrating, with a noise floor of 0.0002 before any audio.
    EXPECT_EQ(recognizer.phase(), StreamPhase::Calibrating);
    EXPECT_EQ(recognizer.noiseFloor(), 0.0002);
    std::vector<int> amplitudes;
    for (int i = 0; i < 100; ++i)
        amplitudes.push_back(40 + (i * 37) % 100);   // 40..139 in a scrambled order
    const Pcm room = levelFrames(amplitudes);
    // 100 frames of 160 samples make 16000 samples. Holding back the last sample keeps the phase
    // in Calibrating, so calibration ends exactly when the 100th frame completes.
    feed(recognizer, Pcm(room.begin(), room.end() - 1));
    EXPECT_EQ(recognizer.phase(), StreamPhase::Calibrating);
    feed(recognizer, Pcm(room.end() - 1, room.end()));
    EXPECT_EQ(recognizer.phase(), StreamPhase::Idle);
    EXPECT_EQ(recognizer.calibrationEndSample(), 16000u);
    // Sorted, the levels run 40..139, and index 49 holds 89. The floor is therefore the RMS of a
    // frame of amplitude 89.
    EXPECT_EQ(recognizer.noiseFloor(), frameRms(levelFrames({89}), 0));   // value 49 of 40..139
    // Room noise at the calibrated levels must not start speech: five more blocks give no decision
    // and no short drop.
    for (int i = 0; i < 5; ++i)
        feed(recognizer, room);
    EXPECT_TRUE(log.decisions.empty());
    EXPECT_EQ(recognizer.shortDrops(), 0u);
}

TEST(Stream, VaryingRoomTakesTheLowestPercentileAfterThreeBlocks)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    std::vector<int> amplitudes;
    for (int i = 0; i < 100; ++i)
        amplitudes.push_back(10 + i);   // p80 = 89 > 2.5 x p20 = 2.5 x 29
    const Pcm room = levelFrames(amplitudes);
    // Because p80 exceeds 2.5 x p20, two blocks (32000 samples) leave the recognizer in
    // Calibrating, and the third ends calibration at 48000. The floor is the 20th-percentile
    // level, amplitude 29, at index 19 of 10..109.
    feed(recognizer, concat({room, room}));
    EXPECT_EQ(recognizer.phase(), StreamPhase::Calibrating);
    feed(recognizer, room);
    EXPECT_EQ(recognizer.phase(), StreamPhase::Idle);
    EXPECT_EQ(recognizer.calibrationEndSample(), 48000u);
    EXPECT_EQ(recognizer.noiseFloor(), frameRms(levelFrames({29}), 0));
}

TEST(Stream, ABurstOfFourFramesIsAShortDrop)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    recognizer.setStreamConfig(uncalibrated());
    StreamLog log;
    log.attach(recognizer);
    // 8000 silent samples come first, then 640 tone samples (four 160-sample frames), then 4800
    // silent samples that let the segment end. The burst counts as one short drop and yields no
    // decision.
    feed(recognizer, concat({silence(8000), tone(640), silence(4800)}));
    EXPECT_EQ(recognizer.shortDrops(), 1u);
    EXPECT_TRUE(log.decisions.empty());
    EXPECT_EQ(recognizer.phase(), StreamPhase::Idle);
}

TEST(Stream, ALongSteadyToneIsDroppedAndBecomesTheNoiseFloor)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    recognizer.setStreamConfig(uncalibrated());
    StreamLog log;
    log.attach(recognizer);
    const Pcm toneAudio = tone(32000);
    // 1600 silent samples plus 25600 tone samples still leave the recognizer in Speech with no
    // long drop yet.
    feed(recognizer, concat({silence(1600), Pcm(toneAudio.begin(), toneAudio.begin() + 25600)}));
    EXPECT_EQ(recognizer.phase(), StreamPhase::Speech);
    EXPECT_EQ(recognizer.longDrops(), 0u);
    // 4800 more tone samples push the segment into TooLong and count one long drop.
    feed(recognizer, Pcm(toneAudio.begin() + 25600, toneAudio.begin() + 30400));
    EXPECT_EQ(recognizer.phase(), StreamPhase::TooLong);
    EXPECT_EQ(recognizer.longDrops(), 1u);
    // The last 1600 tone samples end the drop. Every tone frame has the same RMS, so the level of
    // the first frame stands for the new floor.
    feed(recognizer, Pcm(toneAudio.begin() + 30400, toneAudio.end()));
    EXPECT_EQ(recognizer.phase(), StreamPhase::Idle);
    EXPECT_EQ(recognizer.noiseFloor(), frameRms(toneAudio, 0));
    // A further second of silence still produces no decision and no second long drop.
    feed(recognizer, silence(16000));
    EXPECT_TRUE(log.decisions.empty());
    EXPECT_EQ(recognizer.longDrops(), 1u);
}

TEST(Stream, ASecondWordWithinTheCooldownIsNotAnEvent)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    recognizer.setStreamConfig(uncalibrated());
    StreamLog log;
    log.attach(recognizer);
    // Layout: silence to 8000, tone 8000..11200, silence to 16160, tone 16160..17760, then
    // silence. Each decision comes 4800 samples after its segment's end: 11200 + 4800 = 16000 and
    // 17760 + 4800 = 22560. The second word reaches onDecision as WithinCooldown but never reaches
    // onAccepted.
    feed(recognizer, concat({silence(8000), tone(3200), silence(4960), tone(1600), silence(8000)}));
    ASSERT_EQ(log.decisions.size(), 2u);
    EXPECT_TRUE(log.decisions[0].accepted);
    EXPECT_EQ(log.decisions[0].streamSample, 16000u);
    EXPECT_EQ(log.decisions[0].segmentStart, 8000);
    EXPECT_EQ(log.decisions[0].segmentEnd, 11200);
    EXPECT_FALSE(log.decisions[1].accepted);
    EXPECT_EQ(log.decisions[1].reason, DecisionReason::WithinCooldown);
    EXPECT_EQ(log.decisions[1].streamSample, 22560u);
    ASSERT_EQ(log.accepted.size(), 1u);
    EXPECT_EQ(log.accepted[0].streamSample, 16000u);
}

TEST(Stream, WindowPositionsBeforeTheStreamStartAreZero)
{
    Recognizer recognizer;
    recognizer.loadVcm(randomModel());
    recognizer.setStreamConfig(uncalibrated());
    StreamLog log;
    log.attach(recognizer);
    // The tone spans samples 1000..5000, but the segment is reported on 160-sample frame edges,
    // 960 and 5120.
    const Pcm audio = concat({silence(1000), tone(4000), silence(6000)});
    feed(recognizer, audio);
    ASSERT_EQ(log.decisions.size(), 1u);
    const VoiceCommandResult &decision = log.decisions[0];
    EXPECT_EQ(decision.segmentStart, 960);
    EXPECT_EQ(decision.segmentEnd, 5120);

    // Rebuilds the window from the decision's segment. end = 5120 + 3200 = 8320 and centred = 960
    // + 2080 - 16000 = -12960, so start = max(8320 - 32000, min(-12960, 0)) = -12960. Positions
    // before zero, or at end and beyond, stay zero, and classifying this window directly must give
    // the same probabilities and RMS.
    const std::int64_t end = decision.segmentEnd + 3200;
    const std::int64_t centred = decision.segmentStart + (decision.segmentEnd - decision.segmentStart) / 2 - 16000;
    const std::int64_t start = std::max(end - 32000, std::min<std::int64_t>(centred, 0));
    ASSERT_LT(start, 0);
    std::vector<float> window(kClipSamples, 0.0f);
    for (std::int64_t j = 0; j < kClipSamples; ++j) {
        const std::int64_t i = start + j;
        if (i >= 0 && i < end)
            window[j] = static_cast<float>(audio[i] / 32768.0);
    }
    const VoiceCommandResult expected = recognizer.classifyFloat(window.data(), window.size());
    EXPECT_EQ(decision.probabilities, expected.probabilities);
    EXPECT_EQ(decision.rms, expected.rms);
}

std::vector<VoiceCommandResult> streamDecisions(Recognizer &recognizer, const Pcm &audio, std::size_t block)
{
    StreamLog log;
    log.attach(recognizer);
    feed(recognizer, audio, block);
    // Clears both callbacks before the local log goes out of scope, since they point at it; the
    // recognizer can then be fed again without calling into a destroyed log.
    recognizer.onDecision = nullptr;
    recognizer.onAccepted = nullptr;
    return log.decisions;
}

void expectSameDecisions(const std::vector<VoiceCommandResult> &a, const std::vector<VoiceCommandResult> &b)
{
    // Compares by exact equality every field listed, including the floating-point probabilities
    // and rms. accepted is not compared directly.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].probabilities, b[i].probabilities) << i;
        EXPECT_EQ(a[i].streamSample, b[i].streamSample) << i;
        EXPECT_EQ(a[i].segmentStart, b[i].segmentStart) << i;
        EXPECT_EQ(a[i].segmentEnd, b[i].segmentEnd) << i;
        EXPECT_EQ(a[i].reason, b[i].reason) << i;
        EXPECT_EQ(a[i].rms, b[i].rms) << i;
    }
}

TEST(Stream, BlockSizeDoesNotChangeDecisions)
{
    // Twenty seconds of speechLikeAudio fed in one call must give at least ten decisions. Every
    // block size from 1 to 4096 samples, including sizes that split 160-sample frames, must then
    // reproduce that list exactly. Each size gets a fresh recognizer with its own filtered model.
    const Pcm audio = speechLikeAudio(20 * 16000, 24000, 21);
    Recognizer whole;
    whole.loadVcm(randomModel(true));
    const auto reference = streamDecisions(whole, audio, audio.size());
    EXPECT_GE(reference.size(), 10u);
    for (std::size_t block : {1u, 7u, 160u, 333u, 4096u}) {
        Recognizer pieces;
        pieces.loadVcm(randomModel(true));
        expectSameDecisions(streamDecisions(pieces, audio, block), reference);
    }
}

TEST(Stream, ResetStartsOverWithZeroFilterState)
{
    // The reference comes from a fresh recognizer. The reused one first gets different audio of
    // odd length, and resetStream must then restore the sample count, the phase, the initial floor
    // and a zero filter state, so that its decisions match exactly.
    const Pcm audio = speechLikeAudio(8 * 16000, 24000, 4);
    Recognizer fresh;
    fresh.loadVcm(randomModel(true));
    const auto reference = streamDecisions(fresh, audio, 4096);
    Recognizer reused;
    reused.loadVcm(randomModel(true));
    feed(reused, speechLikeAudio(5 * 16000 + 77, 24000, 5));
    reused.resetStream();
    EXPECT_EQ(reused.streamSampleCount(), 0u);
    EXPECT_EQ(reused.phase(), StreamPhase::Calibrating);
    EXPECT_EQ(reused.noiseFloor(), 0.0002);
    EXPECT_EQ(reused.clipModel().filter.state, (std::array<double, 4>{}));
    expectSameDecisions(streamDecisions(reused, audio, 4096), reference);
}

TEST(Stream, PeriodicModeNeedsAgreeingVotesAndReleases)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    // Periodic mode starts in Idle, even though calibrateNoise keeps its default.
    StreamConfig config;
    config.endpointMode = false;
    recognizer.setStreamConfig(config);
    EXPECT_EQ(recognizer.phase(), StreamPhase::Idle);
    StreamLog log;
    log.attach(recognizer);
    // 40000 tone samples give a decision every 1600 samples from 32000 to 40000, six in all. The
    // first acceptance is the second decision, at 33600, so one confident window is not enough;
    // the four that follow are not accepted again while the vote is held.
    feed(recognizer, tone(32000 + 5 * 1600));
    ASSERT_EQ(log.decisions.size(), 6u);
    EXPECT_EQ(log.decisions[0].streamSample, 32000u);
    EXPECT_EQ(log.decisions[5].streamSample, 40000u);
    ASSERT_EQ(log.accepted.size(), 1u);
    EXPECT_EQ(log.accepted[0].streamSample, 33600u);

    // Two seconds of silence: the window empties, decisions are rejected and release the vote.
    feed(recognizer, silence(32000 + 4 * 1600));
    EXPECT_EQ(log.decisions.back().reason, DecisionReason::LevelTooLow);
    // Once silence has released the vote, two hops of tone are enough to accept again, at the
    // latest decision.
    feed(recognizer, tone(2 * 1600));
    ASSERT_EQ(log.accepted.size(), 2u);
    EXPECT_EQ(log.accepted[1].streamSample, log.decisions.back().streamSample);
}

TEST(Stream, NonFiniteDecisionsMakeNoEvent)
{
    // The first class's logit is NaN for every window.
    const std::vector<float> zero(32, 0.0f);
    // Both periodic and endpoint mode must turn the NaN result into BelowThreshold rejections,
    // with no accepted event.
    for (bool endpoint : {false, true}) {
        Recognizer recognizer;
        recognizer.loadVcm(overflowingModel({mixedSignRow(), zero, zero}));
        StreamConfig config = uncalibrated();
        config.endpointMode = endpoint;
        recognizer.setStreamConfig(config);
        StreamLog log;
        log.attach(recognizer);
        // One second of silence, half a second of tone and two seconds of silence, enough for
        // decisions in both modes.
        feed(recognizer, concat({silence(16000), tone(8000), silence(32000)}));
        ASSERT_FALSE(log.decisions.empty()) << "endpoint " << endpoint;
        for (const VoiceCommandResult &decision : log.decisions)
            EXPECT_EQ(decision.reason, DecisionReason::BelowThreshold) << "endpoint " << endpoint;
        EXPECT_TRUE(log.accepted.empty()) << "endpoint " << endpoint;
    }
}

TEST(Stream, LoadingAModelResetsTheStream)
{
    Recognizer recognizer;
    recognizer.loadVcm(sureModel());
    // Loading a second model after 5000 fed samples clears the count and returns to Calibrating.
    feed(recognizer, tone(5000));
    recognizer.loadVcm(randomModel(true));
    EXPECT_EQ(recognizer.streamSampleCount(), 0u);
    EXPECT_EQ(recognizer.phase(), StreamPhase::Calibrating);
}

}  // namespace
