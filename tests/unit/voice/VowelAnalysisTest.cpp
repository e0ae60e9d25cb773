/*
 * Runs analyzeVowel on synthetic signals and checks its counters, pitch measures, residual
 * statistics and series, its level and clipping figures, and the input it refuses. The tests tie
 * the block count to duration at 0.2 s per block. They show that silent or quiet blocks, and tones
 * above the pitch search range, are not accepted. They also require every series to stay finite on
 * noise and on an impulse train.
 */
#include "voice/VowelAnalysis.h"

#include "SyntheticVoice.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Fails the test, with the refusal message, when the analysis is refused.
VowelAnalysisResult analyzed(const std::vector<double> &samples, int rate)
{
    VowelAnalysisResult result;
    QString message;
    EXPECT_TRUE(analyzeVowel(samples, rate, &result, &message)) << message.toStdString();
    return result;
}

// Each series must have equal x and y lengths and only finite values; a failed assertion returns
// from the helper at once.
void expectAllFinite(const VowelAnalysisResult &r)
{
    for (const VoiceSeries *s : {&r.pitch, &r.residualPsd, &r.phaseVariance, &r.residualPreview,
                                 &r.residualAutocorrelation}) {
        ASSERT_EQ(s->x.size(), s->y.size());
        for (std::size_t i = 0; i < s->x.size(); ++i)
            ASSERT_TRUE(std::isfinite(s->x[i]) && std::isfinite(s->y[i]));
    }
}

TEST(VowelAnalysisTest, SteadyPeriodicSignalAt120Hz)
{
    const VowelAnalysisResult r = analyzed(synthetic::harmonicVowel(120.0, 16000, 2.0), 16000);
    // 2 s in blocks of 0.2 s gives 10 blocks.
    EXPECT_EQ(r.blocks, 10u);
    EXPECT_EQ(r.validBlocks, 10u);
    EXPECT_DOUBLE_EQ(r.voicedBlockFraction, 1.0);
    ASSERT_TRUE(r.f0MeanHz && r.f0SdHz && r.jitterLocalPercent && r.shimmerLocalPercent && r.hnrProxyDb);
    EXPECT_NEAR(*r.f0MeanHz, 120.0, 0.01);
    EXPECT_LT(*r.f0SdHz, 0.01);
    EXPECT_LT(*r.jitterLocalPercent, 0.01);
    EXPECT_LT(*r.shimmerLocalPercent, 0.2);
    EXPECT_GT(*r.hnrProxyDb, 40.0);
    EXPECT_EQ(r.pitch.x.size(), 10u);
    // Every cycle of a block but the one before the first boundary and the tail yields residuals.
    EXPECT_GT(r.residualSampleFraction, 0.8);
    // Each valid block yields one pair fewer than it has cycles.
    EXPECT_EQ(r.cyclePairs, r.cycles - r.validBlocks);
    EXPECT_EQ(r.phaseVariance.x.size(), 128u);
    // 128 phase bins span 360 degrees, 2.8125 degrees each.
    EXPECT_DOUBLE_EQ(r.phaseVariance.x[1], 360.0 / 128.0);
    EXPECT_EQ(r.residualPsd.x.size(), 257u); // 512-point Welch window at 16 kHz
    EXPECT_EQ(r.residualPreview.x.size(), 800u);
    EXPECT_EQ(r.residualAutocorrelation.x.size(), 161u);
    EXPECT_DOUBLE_EQ(r.residualAutocorrelation.y[0], 1.0);
    expectAllFinite(r);
}

TEST(VowelAnalysisTest, PitchTimesAreBlockCentresInSeconds)
{
    const VowelAnalysisResult r = analyzed(synthetic::harmonicVowel(200.0, 8000, 1.0), 8000);
    ASSERT_EQ(r.pitch.x.size(), 5u);
    for (std::size_t b = 0; b < 5; ++b) {
        // Block b covers 0.2b to 0.2(b + 1) s, and its pitch time lies strictly inside that span.
        EXPECT_GT(r.pitch.x[b], 0.2 * b);
        EXPECT_LT(r.pitch.x[b], 0.2 * (b + 1));
        EXPECT_NEAR(r.pitch.y[b], 200.0, 0.05);
    }
    // Preview x is in milliseconds, so samples are 0.125 ms apart at 8 kHz.
    EXPECT_NEAR(r.residualPreview.x[1] - r.residualPreview.x[0], 1000.0 / 8000.0, 1e-12);
}

TEST(VowelAnalysisTest, JitterShimmerAndNoiseRaiseTheirMeasures)
{
    const int rate = 16000;
    const auto clean = analyzed(synthetic::harmonicVowel(150.0, rate, 2.0), rate);
    const auto noisy = analyzed(synthetic::plus(synthetic::harmonicVowel(150.0, rate, 2.0),
                                                synthetic::noise(0.02, 2 * rate, 3)), rate);
    ASSERT_TRUE(clean.hnrProxyDb && noisy.hnrProxyDb && noisy.residualKurtosis && noisy.residualFlatness);
    // Noise with an SD of 0.02 lowers the HNR proxy by more than 10 dB and raises jitter.
    EXPECT_LT(*noisy.hnrProxyDb, *clean.hnrProxyDb - 10.0);
    EXPECT_GT(*noisy.jitterLocalPercent, *clean.jitterLocalPercent);
    // Gaussian residual: Pearson kurtosis near 3, skewness near 0, a flat spectrum.
    EXPECT_NEAR(*noisy.residualKurtosis, 3.0, 0.3);
    EXPECT_NEAR(*noisy.residualSkewness, 0.0, 0.1);
    EXPECT_GT(*noisy.residualFlatness, 0.5);
    ASSERT_TRUE(noisy.residualSlopeDbOctave);
    EXPECT_NEAR(*noisy.residualSlopeDbOctave, 0.0, 1.5);
    // The residual RMS recovers the level of the added noise.
    EXPECT_NEAR(*noisy.residualRmsFs, 0.02, 0.005);
}

TEST(VowelAnalysisTest, SilenceGivesCountersButNoMetrics)
{
    // Blocks are counted even when none of them is accepted.
    const VowelAnalysisResult r = analyzed(std::vector<double>(32000, 0.0), 16000);
    EXPECT_EQ(r.blocks, 10u);
    EXPECT_EQ(r.validBlocks, 0u);
    EXPECT_EQ(r.cycles + r.cyclePairs + r.welchFrames, 0u);
    EXPECT_FALSE(r.f0MeanHz || r.f0SdHz || r.jitterLocalPercent || r.shimmerLocalPercent || r.hnrProxyDb
                 || r.residualRmsFs || r.residualCentroidHz || r.residualFlatness || r.residualEntropy
                 || r.residualSkewness || r.residualKurtosis || r.residualSlopeDbOctave);
    EXPECT_EQ(r.voicedBlockFraction, 0.0);
    EXPECT_EQ(r.residualSampleFraction, 0.0);
    EXPECT_TRUE(r.pitch.x.empty() && r.residualPsd.x.empty() && r.phaseVariance.x.empty()
                && r.residualPreview.x.empty() && r.residualAutocorrelation.x.empty());
}

TEST(VowelAnalysisTest, QuietBlocksFailTheSilenceGate)
{
    // A loud first second and a second at 10% of the overall RMS: only the loud blocks are examined.
    auto x = synthetic::harmonicVowel(130.0, 16000, 2.0);
    for (std::size_t i = 16000; i < x.size(); ++i)
        x[i] *= 0.1;
    const VowelAnalysisResult r = analyzed(x, 16000);
    EXPECT_EQ(r.blocks, 10u);
    // The first second holds 5 of the 10 blocks; the quieter half fails.
    EXPECT_EQ(r.validBlocks, 5u);
    EXPECT_DOUBLE_EQ(r.voicedBlockFraction, 0.5);
}

TEST(VowelAnalysisTest, SinesAboveTheSearchRangeAreNeverAccepted)
{
    for (int rate : {8000, 16000, 48000}) {
        // A 1 kHz tone is never accepted as voice at any of the three rates.
        const VowelAnalysisResult r = analyzed(synthetic::sine(1000.0, 0.5, rate, 1.0), rate);
        EXPECT_EQ(r.validBlocks, 0u) << rate;
        EXPECT_FALSE(r.f0MeanHz);
    }
}

TEST(VowelAnalysisTest, LevelsAndClippingCount)
{
    std::vector<double> x(8000, 0.0);
    x[0] = -1.0;
    x[1] = 1.0;
    x[2] = 32767.0 / 32768.0;
    x[3] = 32766.0 / 32768.0;
    x[4] = -0.5;
    const VowelAnalysisResult r = analyzed(x, 8000);
    EXPECT_DOUBLE_EQ(r.levels.peak, 1.0);
    // -1.0, 1.0 and 32767/32768 count as clipped but 32766/32768 does not: 3 of 8000 samples, or
    // 0.0375 %.
    EXPECT_DOUBLE_EQ(r.levels.clippedPercent, 100.0 * 3.0 / 8000.0);
    EXPECT_DOUBLE_EQ(r.levels.durationS, 1.0);
    const double sum = -1.0 + 1.0 + 32767.0 / 32768.0 + 32766.0 / 32768.0 - 0.5;
    // DC is the plain mean, and RMS is the root mean square over all 8000 samples.
    EXPECT_DOUBLE_EQ(r.levels.dc, sum / 8000.0);
    const double sum2 = 1.0 + 1.0 + std::pow(32767.0 / 32768.0, 2) + std::pow(32766.0 / 32768.0, 2) + 0.25;
    EXPECT_DOUBLE_EQ(r.levels.rms, std::sqrt(sum2 / 8000.0));
}

TEST(VowelAnalysisTest, RefusesInvalidInput)
{
    struct Case {
        const char *name;
        std::vector<double> samples;
        int rate;
        const char *message;
    };
    const char *range = "Require 8-96 kHz and up to 10 seconds";
    const char *pcm = "Invalid normalized PCM";
    std::vector<double> large = std::vector<double>(100, 0.0);
    large[50] = 1.0000001;
    std::vector<double> nan(100, 0.0);
    nan[3] = std::nan("");
    std::vector<double> inf(100, 0.0);
    inf[99] = -INFINITY;
    std::vector<double> low(100, 0.0);
    low[0] = -1.0000001;
    // Rates must lie between 8000 and 96000 Hz inclusive and the duration must not exceed 10 s;
    // empty input gets the range message, and values must be finite and within [-1, 1] inclusive.
    const Case cases[] = {
        {"rate 7999", std::vector<double>(8000, 0.0), 7999, range},
        {"rate 96001", std::vector<double>(8000, 0.0), 96001, range},
        {"empty", {}, 16000, range},
        {"10 s plus one sample", std::vector<double>(160001, 0.0), 16000, range},
        {"above 1", large, 16000, pcm},
        {"below -1", low, 16000, pcm},
        {"not a number", nan, 16000, pcm},
        {"infinite", inf, 16000, pcm},
    };
    for (const Case &c : cases) {
        VowelAnalysisResult result;
        QString message;
        EXPECT_FALSE(analyzeVowel(c.samples, c.rate, &result, &message)) << c.name;
        EXPECT_EQ(message.toStdString(), c.message) << c.name;
    }
    VowelAnalysisResult result;
    QString message;
    // 160000 samples at 16 kHz is exactly 10 s and is accepted.
    EXPECT_TRUE(analyzeVowel(std::vector<double>(160000, 0.0), 16000, &result, &message));
    EXPECT_TRUE(analyzeVowel(std::vector<double>(80000, 0.0), 8000, &result, &message));
    EXPECT_TRUE(analyzeVowel(std::vector<double>(96000, 0.0), 96000, &result, &message));
    // 96000 samples at 96 kHz is 1 s, which gives 5 blocks.
    EXPECT_EQ(result.blocks, 5u);
}

TEST(VowelAnalysisTest, NoiseAndSparseInputStayFinite)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        auto x = synthetic::noise(0.3, 48000, seed);
        // Clamping keeps the Gaussian noise inside the accepted [-1, 1] range.
        for (double &v : x)
            v = std::max(-1.0, std::min(1.0, v));
        expectAllFinite(analyzed(x, 48000));
    }
    std::vector<double> clicks(16000, 0.0);
    // One click every 133 samples makes an impulse train at about 120.3 Hz at 16 kHz.
    for (std::size_t i = 0; i < clicks.size(); i += 133)
        clicks[i] = 1.0;
    const VowelAnalysisResult r = analyzed(clicks, 16000);
    expectAllFinite(r);
}

}  // namespace
