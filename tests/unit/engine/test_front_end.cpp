/*
 * Tests the front end stage by stage: the band-pass filter against a hand-written two-section
 * reference and across block splits, the alignment envelope smoothing, threshold, centre and clip
 * shift, the 512-point FFT against a direct transform, and the feature tensor's shape, scaling and
 * input checks. Expected values are compared exactly where the code is meant to reproduce the same
 * arithmetic.
 */
#include "SyntheticModel.h"

#include "engine/Alignment.h"
#include "engine/snx.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <stdexcept>

namespace {

using namespace snx;
using namespace snx::testing;

// A 200 Hz to 5000 Hz band at 16 kHz with zeroed state.
BandPassFilter bandFilter()
{
    BandPassFilter filter;
    filter.enabled = true;
    filter.coefficients = butterworthBand(200.0, 5000.0);
    return filter;
}

// A default filter is disabled: each sample is only divided by 32768 and the state stays zero.
TEST(BandPassFilter, DisabledFilterOnlyScales)
{
    BandPassFilter filter;
    for (std::int16_t s : {0, 1, -1, 12345, -32768, 32767})
        EXPECT_EQ(filterSample(s, filter), static_cast<float>(s / 32768.0)) << s;
    EXPECT_EQ(filter.state, (std::array<double, 4>{}));
}

// Reference for the enabled path: two second-order sections in transposed direct form II, state
// z[0] and z[1] for the high-pass and z[2] and z[3] for the low-pass, all in double. Exact
// equality means filterSample must use this order of operations.
TEST(BandPassFilter, RunsTwoTransposedDirectFormSections)
{
    BandPassFilter filter = bandFilter();
    const auto &c = filter.coefficients;
    double z[4] = {};
    for (std::int16_t s : {1000, -2000, 3000, 0, 32767, -32768, 5}) {
        const double x = s / 32768.0;
        const double y1 = c[0] * x + z[0];
        z[0] = c[1] * x - c[3] * y1 + z[1];
        z[1] = c[2] * x - c[4] * y1;
        const double y2 = c[5] * y1 + z[2];
        z[2] = c[6] * y1 - c[8] * y2 + z[3];
        z[3] = c[7] * y1 - c[9] * y2;
        EXPECT_EQ(filterSample(s, filter), static_cast<float>(y2));
    }
    // The filter's state must end equal to the reference's four delay values.
    EXPECT_EQ(filter.state, (std::array<double, 4>{z[0], z[1], z[2], z[3]}));
}

// Filtering in two calls split at 1234 samples must equal one call, which holds only if the state
// carries between calls.
TEST(BandPassFilter, CarriesStateAcrossBlocks)
{
    const std::vector<std::int16_t> pcm = speechLikeAudio(5000, 2500, 3);
    BandPassFilter whole = bandFilter();
    std::vector<float> once(pcm.size());
    filterPcm16(pcm.data(), pcm.size(), whole, once.data());
    BandPassFilter split = bandFilter();
    std::vector<float> twice(pcm.size());
    filterPcm16(pcm.data(), 1234, split, twice.data());
    filterPcm16(pcm.data() + 1234, pcm.size() - 1234, split, twice.data() + 1234);
    EXPECT_EQ(once, twice);
}

// Smoothing uses nine Gaussian weights exp(-k²/2), k from -4 to 4, divided by their sum, with the
// envelope reflected at both ends so the edge frame is counted again.
TEST(Alignment, ReflectsTheEnvelopeAroundItsEdges)
{
    alignment::Envelope energy{};
    energy[0] = 1.0f;
    energy[199] = 2.0f;
    const alignment::Envelope smoothed = alignment::smoothEnvelope(energy);
    double g[5];
    double total = 0.0;
    for (int k = -4; k <= 4; ++k)
        total += std::exp(-0.5 * k * k);
    for (int k = 0; k <= 4; ++k)
        g[k] = std::exp(-0.5 * k * k);
    // Frame 0 sees frame 0 at offset 0 and, reflected, at offset -1.
    EXPECT_EQ(smoothed[0], static_cast<float>(1.0 * g[1] / total + 1.0 * g[0] / total));
    EXPECT_EQ(smoothed[199], static_cast<float>(2.0 * g[0] / total + 2.0 * g[1] / total));
    // Frame 100 is more than four frames from both spikes, so it stays zero.
    EXPECT_EQ(smoothed[100], 0.0f);
}

// Every expected centre equals 80 × (a + b + 1) for the first and last active frames a and b, e.g.
// frames 50 to 59 give 80 × 110 = 8800; with no activity the centre is 16000.
TEST(Alignment, CentresOnTheActivityQuantiles)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, float>> active;
        int centre;
    };
    const std::vector<Case> cases = {
        {"no activity", {}, 16000},
        {"ten equal frames 50..59", {{50, 1}, {51, 1}, {52, 1}, {53, 1}, {54, 1}, {55, 1}, {56, 1}, {57, 1}, {58, 1}, {59, 1}}, 8800},
        {"one frame at the start", {{0, 0.5f}}, 80},
        {"one frame at the end", {{199, 2.0f}}, 31920},
        {"two frames", {{10, 1}, {150, 1}}, 80 * (10 + 150 + 1)},
    };
    for (const Case &c : cases) {
        alignment::Envelope activity{};
        for (auto [index, value] : c.active)
            activity[index] = value;
        EXPECT_EQ(alignment::activityCentre(activity), c.centre) << c.name;
    }
}

// The cases fit the largest of a 0.00015 floor, four times the 20th percentile and 0.09 times the
// peak; the ramp's percentile sits at 0.2 × 199 = 39.8, between sorted frames 39 and 40.
TEST(Alignment, ThresholdUsesThePercentilePeakAndFloor)
{
    alignment::Envelope flat;
    flat.fill(0.0f);
    EXPECT_EQ(alignment::activityThreshold(flat), 0.00015f);
    alignment::Envelope ramp;
    for (int i = 0; i < 200; ++i)
        ramp[i] = static_cast<float>(i) * 0.001f;
    const double p20 = 0.2 * static_cast<double>(ramp[39]) + 0.8 * static_cast<double>(ramp[40]);
    EXPECT_EQ(alignment::activityThreshold(ramp), static_cast<float>(4.0 * p20));
    alignment::Envelope peak{};
    peak[7] = 1.0f;
    EXPECT_EQ(alignment::activityThreshold(peak), static_cast<float>(0.09));
}

// Silence keeps the default centre of 16000, so no shift happens.
TEST(Alignment, AllZeroClipStaysUnchanged)
{
    const std::vector<float> zeros(kClipSamples, 0.0f);
    EXPECT_EQ(alignment::alignmentCentre(zeros.data()), 16000);
    EXPECT_EQ(alignClip(zeros.data()), zeros);
}

// A burst in the first 1600 samples moves right by 16000 − centre, zeros fill the front and the
// tail past the clip end is dropped.
TEST(Alignment, EarlyActivityIsShiftedRightWithZerosInFront)
{
    std::vector<float> clip(kClipSamples, 0.0f);
    for (int n = 0; n < 1600; ++n)
        clip[n] = 0.3f * static_cast<float>(std::sin(n * 0.2));
    const int centre = alignment::alignmentCentre(clip.data());
    EXPECT_LT(centre, 1600);
    const std::vector<float> aligned = alignClip(clip.data());
    const int shift = 16000 - centre;
    for (int n = 0; n < kClipSamples; ++n)
        ASSERT_EQ(aligned[n], n < shift ? 0.0f : clip[n - shift]) << n;
}

// Checks the in-place FFT against an O(n²) DFT, with an imaginary part from sample 400 on so
// complex input is covered.
TEST(Fft512, MatchesADirectTransform)
{
    std::vector<double> re(512);
    std::vector<double> im(512);
    for (int n = 0; n < 512; ++n) {
        re[n] = std::sin(0.37 * n) + (n % 7) * 0.1;
        im[n] = n < 400 ? 0.0 : std::cos(0.11 * n);
    }
    std::vector<std::complex<double>> expected(512);
    for (int k = 0; k < 512; ++k)
        for (int n = 0; n < 512; ++n)
            expected[k] += std::complex<double>(re[n], im[n]) * std::polar(1.0, -2.0 * kPi * k * n / 512.0);
    fft512(re.data(), im.data());
    for (int k = 0; k < 512; ++k) {
        EXPECT_NEAR(re[k], expected[k].real(), 1e-9) << k;
        EXPECT_NEAR(im[k], expected[k].imag(), 1e-9) << k;
    }
}

// An infinity must become NaN through the zero twiddle terms, as the full butterfly arithmetic
// gives.
TEST(Fft512, PropagatesNonFiniteInputLikeTheFullButterflies)
{
    std::vector<double> re(512, 0.0);
    std::vector<double> im(512, 0.0);
    re[3] = std::numeric_limits<double>::infinity();
    fft512(re.data(), im.data());
    // Multiplying the infinity by a zero twiddle part makes NaN; a shortcut would keep it infinite.
    EXPECT_TRUE(std::isnan(im[0]));
}

// Weights alone, so the clip model has no band-pass coefficients.
ClipModel testModel(int classes, std::uint32_t seed)
{
    return parseClipModel(clipModelBytes(randomWeights(classes, seed)));
}

// Zero input gives 198 frames × 40 bands = 7920 values, all 1.0.
TEST(Features, SilenceGivesTheFloorEverywhereAndATensorOfOnes)
{
    const std::vector<float> zeros(kClipSamples, 0.0f);
    const FeatureTensor tensor = computeFeatures(zeros.data(), testModel(2, 1));
    EXPECT_EQ(tensor.channels, 1);
    EXPECT_EQ(tensor.frames, 198);
    EXPECT_EQ(tensor.bands, 40);
    ASSERT_EQ(tensor.values.size(), 7920u);
    for (float v : tensor.values)
        ASSERT_EQ(v, 1.0f);
}

// The loudest cell is scaled to exactly 1.0 and no value falls below 0, while quieter cells reach
// under 0.5.
TEST(Features, LoudestCellIsOneAndTheRangeIs65Decibels)
{
    std::vector<float> clip(kClipSamples);
    const std::vector<std::int16_t> pcm = speechLikeAudio(kClipSamples, kClipSamples, 9);
    BandPassFilter plain;
    filterPcm16(pcm.data(), pcm.size(), plain, clip.data());
    const FeatureTensor tensor = computeFeatures(clip.data(), testModel(2, 1));
    float top = 0.0f;
    float bottom = 1.0f;
    for (float v : tensor.values) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    EXPECT_EQ(top, 1.0f);
    EXPECT_GE(bottom, 0.0f);
    EXPECT_LT(bottom, 0.5f);
}

// A default model and one whose class count of 2 disagrees with its three-class weights must both
// be refused, by features and by the network.
TEST(Features, RefuseAModelWithoutItsWeights)
{
    const std::vector<float> zeros(kClipSamples, 0.0f);
    ClipModel inconsistent = testModel(3, 1);
    inconsistent.classCount = 2;
    for (const ClipModel &model : {ClipModel{}, inconsistent}) {
        EXPECT_THROW(computeFeatures(zeros.data(), model), std::runtime_error);
        EXPECT_THROW(runNetwork(model, computeFeatures(zeros.data(), testModel(2, 1))), std::runtime_error);
    }
}

// computeFeatures must leave the caller's clip unchanged, even though it has activity to align.
TEST(Features, DoesNotModifyItsInput)
{
    std::vector<float> clip(kClipSamples);
    for (int n = 0; n < kClipSamples; ++n)
        clip[n] = n > 20000 && n < 24000 ? 0.1f * static_cast<float>(std::sin(n * 0.05)) : 0.0f;
    const std::vector<float> copy = clip;
    computeFeatures(clip.data(), testModel(2, 1));
    EXPECT_EQ(clip, copy);
}

}  // namespace
