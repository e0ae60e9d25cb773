// The front end and the network under every instruction set this processor runs, against step-by-step
// computations written straight from the algorithm: the results must be the same bits.
#include "SyntheticModel.h"

#include "engine/InstructionSet.h"
#include "engine/Log10.h"
#include "engine/snx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using namespace snx;
using namespace snx::testing;

// One-sided spectrum of a 512-point transform, 512 / 2 + 1 bins; the filter bank is read as rows
// of this many weights.
constexpr int kBins = 257;

// SSE2 is always listed and AVX2 only when supported, so each comparison runs once or twice.
std::vector<InstructionSet> runnableSets()
{
    std::vector<InstructionSet> sets{InstructionSet::Sse2};
    if (supportedInstructionSet() == InstructionSet::Avx2)
        sets.push_back(InstructionSet::Avx2);
    return sets;
}

const char *nameOf(InstructionSet set) { return set == InstructionSet::Avx2 ? "AVX2" : "SSE2"; }

// Selects a set for the scope of a test and restores the previous one.
class ActiveSet {
public:
    // A refused set fails the test through EXPECT_TRUE, yet the body still runs under whatever set
    // stayed active.
    explicit ActiveSet(InstructionSet set) : previous_(activeInstructionSet()) { EXPECT_TRUE(useInstructionSet(set)); }
    // Runs on every exit, including an ASSERT's early return, so later tests start from the
    // earlier set.
    ~ActiveSet() { useInstructionSet(previous_); }

private:
    InstructionSet previous_;
};

// Same bits, or NaN on both sides (which NaN an operation passes on depends on its operand order).
::testing::AssertionResult sameValues(const std::vector<float> &expected, const std::vector<float> &actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Outside the NaN case the bit patterns must match, so +0 against -0 also fails.
        const bool bothNan = std::isnan(expected[i]) && std::isnan(actual[i]);
        if (!bothNan && std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "value " << i << ": " << expected[i] << " and " << actual[i];
    }
    return ::testing::AssertionSuccess();
}

// The Log-Mel steps one frame and one band at a time, every sum over all 257 bins.
std::vector<float> literalFeatures(const float *samples, const ClipModel &model)
{
    const std::vector<float> aligned = alignClip(samples);
    // The bank (40 rows of kBins) and the 400-value window sit at the end of the weights, so they
    // are found from the end whatever the class count.
    const float *bank = model.weights.data() + model.weights.size() - 400 - 40 * kBins;
    const float *window = model.weights.data() + model.weights.size() - 400;
    std::vector<float> values(kFeatureFrames * kMelBands);
    float maximum = -std::numeric_limits<float>::infinity();
    for (int t = 0; t < kFeatureFrames; ++t) {
        // Fresh per frame: the 400 windowed samples are zero-padded to 512, and fft512 leaves the
        // spectrum in re and im.
        std::vector<double> re(512, 0.0);
        std::vector<double> im(512, 0.0);
        // Frame t reads samples 160t to 160t + 399, so neighbouring frames overlap by 240. The
        // product is taken in float before widening, so with the 3e38 window scale it can overflow
        // to infinity as in single precision.
        for (int n = 0; n < 400; ++n)
            re[n] = static_cast<double>(aligned[160 * t + n] * window[n]);
        fft512(re.data(), im.data());
        for (int m = 0; m < kMelBands; ++m) {
            float sum = 0.0f;
            // A float sum in ascending bin order; the engine must round through the same sequence
            // to match bit for bit.
            for (int k = 0; k < kBins; ++k)
                sum += bank[m * kBins + k] * static_cast<float>(re[k] * re[k] + im[k] * im[k]);
            // Sums below 1e-12, zero included, are lifted to that floor, so a value is at least
            // -120 dB.
            const float value = 10.0f * log10::log10Positive(std::max(sum, 1e-12f));
            values[t * kMelBands + m] = value;
            maximum = std::max(maximum, value);
        }
    }
    for (float &value : values)
        value = (std::max(std::min(value - maximum, 0.0f), -65.0f) + 65.0f) / 65.0f;
    return values;
}

// A convolution + ReLU over [channel][row][column] planes, one output at a time, skipping the positions
// outside the input.
std::vector<float> literalConvolution(const std::vector<float> &in, int channels, int rows, int cols, const float *kernel,
                                      const float *bias, int outChannels, int size, int stride, int pad, int &outRows,
                                      int &outCols)
{
    // Counts window positions over the padded input: 101 rows with size 5, stride 2 and pad 2 give
    // (101 + 4 - 5) / 2 + 1 = 51.
    outRows = (rows + 2 * pad - size) / stride + 1;
    outCols = (cols + 2 * pad - size) / stride + 1;
    std::vector<float> out(static_cast<std::size_t>(outChannels) * outRows * outCols);
    for (int oc = 0; oc < outChannels; ++oc)
        for (int i = 0; i < outRows; ++i)
            for (int j = 0; j < outCols; ++j) {
                float sum = bias[oc];
                for (int ic = 0; ic < channels; ++ic)
                    for (int r = 0; r < size; ++r)
                        for (int c = 0; c < size; ++c) {
                            const int y = i * stride + r - pad;
                            const int x = j * stride + c - pad;
                            // Padding positions add nothing, the same as zero padding without
                            // building a padded copy.
                            if (y >= 0 && y < rows && x >= 0 && x < cols)
                                sum += in[(ic * rows + y) * cols + x] * kernel[((oc * channels + ic) * size + r) * size + c];
                        }
                // A NaN sum fails sum > 0 and becomes 0.
                out[(oc * outRows + i) * outCols + j] = sum > 0.0f ? sum : 0.0f;
            }
    return out;
}

std::vector<float> literalMaxPool(const std::vector<float> &in, int channels, int &rows, int &cols)
{
    // 2 by 2 windows at stride 2; an odd last row or column is dropped, so 51 rows become 25.
    const int outRows = rows / 2;
    const int outCols = cols / 2;
    std::vector<float> out(static_cast<std::size_t>(channels) * outRows * outCols);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < outRows; ++i)
            for (int j = 0; j < outCols; ++j) {
                const float *cell = in.data() + (ch * rows + 2 * i) * cols + 2 * j;
                out[(ch * outRows + i) * outCols + j] = std::max({cell[0], cell[1], cell[cols], cell[cols + 1]});
            }
    rows = outRows;
    cols = outCols;
    return out;
}

std::vector<float> literalDense(const std::vector<float> &x, const float *matrix, const float *bias, int outputs, bool relu)
{
    std::vector<float> y(outputs);
    for (int o = 0; o < outputs; ++o) {
        float sum = bias[o];
        for (std::size_t i = 0; i < x.size(); ++i)
            sum += matrix[o * x.size() + i] * x[i];
        // With relu a NaN sum becomes 0 because !(sum > 0) holds; without relu it reaches the
        // output unchanged.
        y[o] = relu && !(sum > 0.0f) ? 0.0f : sum;
    }
    return y;
}

std::vector<float> literalNetwork(const ClipModel &model, const std::vector<float> &features)
{
    const float *w = model.weights.data();
    const int classes = model.classCount;
    int rows = kFeatureFrames;
    int cols = kMelBands;
    // Weights are read in order: 300 kernel values (12·1·5·5) and 12 biases end at 312, 2592
    // (24·12·3·3) end at 2904 plus 24 biases, 6912 (32·24·3·3) end at 9840 plus 32 biases at 9872.
    std::vector<float> x = literalConvolution(features, 1, rows, cols, w, w + 300, 12, 5, 2, 2, rows, cols);
    x = literalMaxPool(x, 12, rows, cols);
    x = literalConvolution(x, 12, rows, cols, w + 312, w + 2904, 24, 3, 1, 1, rows, cols);
    x = literalMaxPool(x, 24, rows, cols);
    x = literalConvolution(x, 24, rows, cols, w + 2928, w + 9840, 32, 3, 1, 1, rows, cols);
    // Averages each of the 32 channels over a 4 by 3 grid, giving 384 values in channel, row-cell,
    // column-cell order.
    std::vector<float> pooled;
    for (int ch = 0; ch < 32; ++ch)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k) {
                // Floor at the start and ceiling at the end, so cells may overlap: 10 rows give
                // the ranges 0–3, 2–5, 5–8 and 7–10.
                const int r0 = j * rows / 4, r1 = ((j + 1) * rows + 3) / 4;
                const int c0 = k * cols / 3, c1 = ((k + 1) * cols + 2) / 3;
                float sum = 0.0f;
                for (int r = r0; r < r1; ++r)
                    for (int c = c0; c < c1; ++c)
                        sum += x[(ch * rows + r) * cols + c];
                pooled.push_back(sum / static_cast<float>((r1 - r0) * (c1 - c0)));
            }
    // The 32 × 384 = 12288 hidden weights end at 22160 and its 32 biases end at 22192, where the
    // 32-per-class output matrix begins, followed by the class biases; the output layer has no
    // ReLU.
    const std::vector<float> hidden = literalDense(pooled, w + 9872, w + 22160, 32, true);
    return literalDense(hidden, w + 22192, w + 22192 + 32 * classes, classes, false);
}

ClipModel modelWith(int classes, std::uint32_t seed, float windowScale = 1.0f)
{
    std::vector<float> weights = randomWeights(classes, seed);
    // Scales only the last 400 weights, the window, and leaves the network weights as they were.
    for (auto w = weights.end() - 400; w != weights.end(); ++w)
        *w *= windowScale;
    return parseClipModel(clipModelBytes(weights));
}

std::vector<float> filtered(const std::vector<std::int16_t> &pcm)
{
    BandPassFilter filter;
    filter.enabled = true;
    filter.coefficients = butterworthBand(200.0, 5000.0);
    std::vector<float> out(pcm.size());
    filterPcm16(pcm.data(), pcm.size(), filter, out.data());
    return out;
}

// Clips that reach every path of the front end: speech, silence, a full-scale square wave, and samples
// that are infinite or NaN.
std::vector<std::vector<float>> frontEndClips()
{
    // This order fixes the clip index in failure messages: 0 speech, 1 silence, 2 square wave, 3
    // infinity, 4 NaN.
    std::vector<std::vector<float>> clips{filtered(speechLikeAudio(kClipSamples, kClipSamples, 3)),
                                          std::vector<float>(kClipSamples, 0.0f)};
    std::vector<float> square(kClipSamples);
    for (int n = 0; n < kClipSamples; ++n)
        square[n] = (n / 40) % 2 ? 2.0f : -2.0f;
    clips.push_back(square);
    for (const float special : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // Each non-finite clip differs from clip 0 in sample 16100 alone.
        std::vector<float> nonFinite = clips.front();
        nonFinite[16100] = special;
        clips.push_back(nonFinite);
    }
    return clips;
}

TEST(InstructionSets, SseTwoIsAlwaysAvailableAndSelectable)
{
    const InstructionSet previous = activeInstructionSet();
    EXPECT_EQ(previous, supportedInstructionSet());
    EXPECT_TRUE(useInstructionSet(InstructionSet::Sse2));
    EXPECT_EQ(activeInstructionSet(), InstructionSet::Sse2);
    EXPECT_EQ(useInstructionSet(InstructionSet::Avx2), supportedInstructionSet() == InstructionSet::Avx2);
    useInstructionSet(previous);
}

TEST(InstructionSets, FeaturesMatchTheStepByStepComputation)
{
    // A window within unit magnitude and one above it, which can overflow float32 in the window product.
    for (const float windowScale : {1.0f, 3.0e38f}) {
        const ClipModel model = modelWith(3, 4, windowScale);
        const std::vector<std::vector<float>> clips = frontEndClips();
        for (std::size_t c = 0; c < clips.size(); ++c) {
            // Computed once per clip, so each set is held to the same expected bits.
            const std::vector<float> expected = literalFeatures(clips[c].data(), model);
            for (InstructionSet set : runnableSets()) {
                ActiveSet active(set);
                EXPECT_TRUE(sameValues(expected, computeFeatures(clips[c].data(), model).values))
                    << nameOf(set) << " clip " << c << " window scale " << windowScale;
            }
        }
    }
}

TEST(InstructionSets, NetworkMatchesTheStepByStepComputation)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Uniform in [0, 1), the range the feature normalization produces.
    FeatureTensor random{1, kFeatureFrames, kMelBands, std::vector<float>(kFeatureFrames * kMelBands)};
    for (float &v : random.values)
        v = unit(rng);
    const ClipModel speechModel = modelWith(7, 9);
    // Made under the set active at this point; both sides then use these same features, so their
    // exact bits do not matter.
    const FeatureTensor speech = computeFeatures(frontEndClips().front().data(), speechModel);
    // Two cases that differ in class count, 7 and 12, and in input: speech features and random
    // ones.
    for (const auto &[model, features] : {std::pair{speechModel, speech}, std::pair{modelWith(12, 21), random}}) {
        const std::vector<float> expected = literalNetwork(model, features.values);
        for (InstructionSet set : runnableSets()) {
            ActiveSet active(set);
            EXPECT_TRUE(sameValues(expected, runNetwork(model, features))) << nameOf(set);
        }
    }
}

}  // namespace
