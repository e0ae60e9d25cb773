#include "engine/snx.h"

#include "engine/InstructionSet.h"
#include "engine/ModelLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace snx {
namespace {

// The widest vector of floats a kernel build uses.
constexpr int kMaxVectorFloats = 8;
// Output channels and vectors of positions a convolution computes at a time.
constexpr int kGroup = 4;
constexpr int kBlock = 2;
static_assert(12 % kGroup == 0 && 24 % kGroup == 0 && 32 % kGroup == 0, "every layer fills whole channel groups");

// A stack of 2-D planes stored with a row stride wider than the used columns, so that every
// convolution tap becomes one contiguous multiply-add over all output positions of a plane. A padded
// plane has one zero column per row, at its start: it is the left padding of its row and the right
// padding of the row before.
struct Planes {
    int count = 0;
    int rows = 0;
    int stride = 0;
    int planeSize = 0;
    std::vector<float> data;

    // Slack rows keep the reads of the last taps inside, the slack vectors the reads and writes of whole
    // blocks of positions.
    Planes(int planeCount, int planeRows, int rowStride, int slackRows = 0)
        : count(planeCount), rows(planeRows), stride(rowStride),
          planeSize((planeRows + slackRows) * rowStride + kBlock * kMaxVectorFloats),
          data(static_cast<std::size_t>(planeCount) * planeSize, 0.0f)
    {
    }

    float *plane(int index) { return data.data() + static_cast<std::size_t>(index) * planeSize; }
    const float *plane(int index) const { return data.data() + static_cast<std::size_t>(index) * planeSize; }
    float &at(int p, int row, int column) { return plane(p)[row * stride + column]; }
    float at(int p, int row, int column) const { return plane(p)[row * stride + column]; }
};

// Floats float32 values processed by one instruction.
template <int Floats>
struct FloatVector {
    typedef float type __attribute__((vector_size(sizeof(float) * Floats)));
    typedef std::int32_t mask __attribute__((vector_size(sizeof(float) * Floats)));
};

template <int Floats>
inline typename FloatVector<Floats>::type loadFloats(const float *p)
{
    typename FloatVector<Floats>::type v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void storeFloats(float *p, const V &v)
{
    std::memcpy(p, &v, sizeof v);
}

// A float, or a vector holding it in every element.
template <typename T>
inline T broadcast(float value)
{
    if constexpr (std::is_same_v<T, float>) {
        return value;
    } else {
        T v;
        for (int i = 0; i < static_cast<int>(sizeof(T) / sizeof(float)); ++i)
            v[i] = value;
        return v;
    }
}

// Keeps values greater than 0, gives 0 otherwise.
template <int Floats>
inline typename FloatVector<Floats>::type reluOf(const typename FloatVector<Floats>::type &v)
{
    using Mask = typename FloatVector<Floats>::mask;
    return reinterpret_cast<typename FloatVector<Floats>::type>(reinterpret_cast<Mask>(v) & (v > 0.0f));
}

// A convolution as a list of taps: tap t reads its input at sources[t] + n for output position n, and
// kernel[oc * taps + t] is its coefficient for output channel oc. Each output starts from its bias and
// adds the taps' products in tap order; the loops run across kBlock x Floats output positions and
// kGroup output channels at a time, whose eight sums are independent, so that every input load serves
// kGroup channels, every weight kBlock vectors, and no sum waits on its previous addition. Then ReLU.
template <int Floats>
void convolve(const std::vector<const float *> &sources, const float *kernel, const float *bias, Planes &out)
{
    using V = typename FloatVector<Floats>::type;
    // SSE2 has no load that broadcasts a float, so its weights are stored broadcast; AVX2 broadcasts while
    // loading and keeps the table small enough for the first-level cache.
    using Weight = std::conditional_t<Floats == 4, V, float>;
    const int positions = out.rows * out.stride;
    const std::size_t tapCount = sources.size();
    std::vector<Weight> weights(tapCount * kGroup);
    for (int first = 0; first < out.count; first += kGroup) {
        for (std::size_t t = 0; t < tapCount; ++t)
            for (int o = 0; o < kGroup; ++o)
                weights[t * kGroup + o] = broadcast<Weight>(kernel[(first + o) * tapCount + t]);
        float *planes[kGroup];
        for (int o = 0; o < kGroup; ++o)
            planes[o] = out.plane(first + o);
        for (int n = 0; n < positions; n += kBlock * Floats) {
            V acc[kGroup][kBlock];
            for (int o = 0; o < kGroup; ++o)
                for (int b = 0; b < kBlock; ++b)
                    acc[o][b] = broadcast<V>(bias[first + o]);
            const Weight *w = weights.data();
            for (std::size_t t = 0; t < tapCount; ++t, w += kGroup) {
                V x[kBlock];
                for (int b = 0; b < kBlock; ++b)
                    x[b] = loadFloats<Floats>(sources[t] + n + b * Floats);
                for (int o = 0; o < kGroup; ++o)
                    for (int b = 0; b < kBlock; ++b)
                        acc[o][b] += w[o] * x[b];
            }
            for (int o = 0; o < kGroup; ++o)
                for (int b = 0; b < kBlock; ++b)
                    storeFloats(planes[o] + n + b * Floats, reluOf<Floats>(acc[o][b]));
        }
    }
}

// Stride-1 convolution with padding 1 and a 3 x 3 kernel over padded planes. Taps are ordered input
// channel, kernel row, kernel column.
template <int Floats>
Planes convolve3x3(const Planes &padded, int outChannels, const float *kernel, const float *bias, int outRows)
{
    Planes out(outChannels, outRows, padded.stride);
    std::vector<const float *> sources;
    for (int ic = 0; ic < padded.count; ++ic)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                sources.push_back(padded.plane(ic) + r * padded.stride + c);
    convolve<Floats>(sources, kernel, bias, out);
    return out;
}

// Conv1: 5 x 5, stride 2, padding 2, one input channel. The zero-padded input is split into its four
// even/odd row and column phases; tap (r, c) then reads phase (r % 2, c % 2) shifted by (r / 2, c / 2).
// The two padding columns on either side of a row land in one zero column of each phase.
template <int Floats>
Planes convolveInput(const FeatureTensor &input, const float *kernel, const float *bias)
{
    constexpr int kPad = 2;
    constexpr int kOutRows = (kFeatureFrames + 2 * kPad - 5) / 2 + 1;     // 99
    constexpr int kPhaseRows = (kFeatureFrames + 2 * kPad) / 2;          // 101
    constexpr int kPhaseStride = kMelBands / 2 + 1;                      // 21
    Planes phases(4, kPhaseRows, kPhaseStride, 2);
    for (int t = 0; t < kFeatureFrames; ++t) {
        const int i = t + kPad;
        const float *row = input.values.data() + t * kMelBands;
        float *even = phases.plane((i % 2) * 2) + (i / 2) * kPhaseStride + 1;
        float *odd = phases.plane((i % 2) * 2 + 1) + (i / 2) * kPhaseStride + 1;
        for (int b = 0; b < kMelBands; b += 2) {
            even[b / 2] = row[b];
            odd[b / 2] = row[b + 1];
        }
    }
    Planes out(12, kOutRows, kPhaseStride, 1);
    std::vector<const float *> sources;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            sources.push_back(phases.plane((r % 2) * 2 + c % 2) + (r / 2) * kPhaseStride + c / 2);
    convolve<Floats>(sources, kernel, bias, out);
    return out;
}

// 2 x 2 max pooling of the valid columns, written into padded planes.
Planes maxPoolPadded(const Planes &in, int columns)
{
    const int rows = in.rows / 2;
    const int cols = columns / 2;
    Planes out(in.count, rows + 2, cols + 1, 1);
    for (int p = 0; p < in.count; ++p)
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                out.at(p, i + 1, j + 1) = std::max(std::max(in.at(p, 2 * i, 2 * j), in.at(p, 2 * i, 2 * j + 1)),
                                                   std::max(in.at(p, 2 * i + 1, 2 * j), in.at(p, 2 * i + 1, 2 * j + 1)));
    return out;
}

// Adaptive average pooling to 4 x 3, flattened in channel, row, column order.
std::vector<float> adaptivePool(const Planes &in, int columns)
{
    constexpr int kOutRows = 4;
    constexpr int kOutCols = 3;
    std::vector<float> flat;
    flat.reserve(static_cast<std::size_t>(in.count) * kOutRows * kOutCols);
    for (int p = 0; p < in.count; ++p)
        for (int j = 0; j < kOutRows; ++j)
            for (int k = 0; k < kOutCols; ++k) {
                const int r0 = j * in.rows / kOutRows;
                const int r1 = ((j + 1) * in.rows + kOutRows - 1) / kOutRows;
                const int c0 = k * columns / kOutCols;
                const int c1 = ((k + 1) * columns + kOutCols - 1) / kOutCols;
                float sum = 0.0f;
                for (int r = r0; r < r1; ++r)
                    for (int c = c0; c < c1; ++c)
                        sum += in.at(p, r, c);
                flat.push_back(sum / static_cast<float>((r1 - r0) * (c1 - c0)));
            }
    return flat;
}

// y_o = bias_o + sum over i in input order of W[o][i] x_i. Four outputs advance together, each in its
// own vector lane; past the last output a lane repeats the last row and its result is dropped.
std::vector<float> linear(const std::vector<float> &x, const float *matrix, const float *bias, std::size_t outputs,
                          bool relu)
{
    std::vector<float> y(outputs);
    const std::size_t inputs = x.size();
    for (std::size_t o = 0; o < outputs; o += 4) {
        const float *rows[4];
        using Float4 = FloatVector<4>::type;
        Float4 sum;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t row = std::min(o + k, outputs - 1);
            rows[k] = matrix + row * inputs;
            sum[k] = bias[row];
        }
        for (std::size_t i = 0; i < inputs; ++i)
            sum += Float4{rows[0][i], rows[1][i], rows[2][i], rows[3][i]} * x[i];
        if (relu)
            sum = reluOf<4>(sum);
        for (std::size_t k = 0; k < 4 && o + k < outputs; ++k)
            y[o + k] = sum[k];
    }
    return y;
}

// The layers in order, with the convolutions Floats positions at a time.
template <int Floats>
std::vector<float> networkLayers(const float *w, std::size_t classes, const FeatureTensor &features)
{
    const Planes conv1 = convolveInput<Floats>(features, w + layout::kConv1Kernel, w + layout::kConv1Bias);
    const Planes pool1 = maxPoolPadded(conv1, 20);
    const Planes conv2 = convolve3x3<Floats>(pool1, 24, w + layout::kConv2Kernel, w + layout::kConv2Bias, 49);
    const Planes pool2 = maxPoolPadded(conv2, 10);
    const Planes conv3 = convolve3x3<Floats>(pool2, 32, w + layout::kConv3Kernel, w + layout::kConv3Bias, 24);
    const std::vector<float> pooled = adaptivePool(conv3, 5);
    const std::vector<float> hidden = linear(pooled, w + layout::kLinear1Matrix, w + layout::kLinear1Bias, 32, true);
    return linear(hidden, w + layout::kLinear2Matrix, w + layout::linear2Bias(classes), classes, false);
}

SNX_SSE2_KERNEL std::vector<float> networkLayersSse2(const float *w, std::size_t classes, const FeatureTensor &features)
{
    return networkLayers<4>(w, classes, features);
}

SNX_AVX2_KERNEL std::vector<float> networkLayersAvx2(const float *w, std::size_t classes, const FeatureTensor &features)
{
    return networkLayers<8>(w, classes, features);
}

}  // namespace

std::vector<float> runNetwork(const ClipModel &model, const FeatureTensor &features)
{
    if (!layout::hasWeightLayout(model.weights.size(), model.classCount)
        || features.values.size() != static_cast<std::size_t>(kFeatureFrames * kMelBands))
        throw std::runtime_error("Model not loaded or PCM length != 32000");
    const float *w = model.weights.data();
    const std::size_t classes = static_cast<std::size_t>(model.classCount);
    return activeInstructionSet() == InstructionSet::Avx2 ? networkLayersAvx2(w, classes, features)
                                                           : networkLayersSse2(w, classes, features);
}

}  // namespace snx
