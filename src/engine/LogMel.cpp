#include "engine/snx.h"

#include "engine/Alignment.h"
#include "engine/ClipMeasures.h"
#include "engine/Fft512.h"
#include "engine/InstructionSet.h"
#include "engine/Log10.h"
#include "engine/ModelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace snx {
namespace {

constexpr int kHop = 160;
constexpr int kWindow = static_cast<int>(layout::kWindowLength);
constexpr int kBins = static_cast<int>(layout::kFftBins);
constexpr int kLanes = 4;   // frames transformed together, as many as a vector of four floats holds
constexpr int kCacheBlock = 128;   // FFT points whose first stages run together
static_assert(kCacheBlock == fft::kPoints / 4, "the blocks end where the last two stages begin");
// 198 frames make 49.5 lane groups: the last group's two extra frames run over zeros past the clip's end
// and are dropped.
constexpr int kGroupedFrames = (kFeatureFrames + kLanes - 1) / kLanes * kLanes;
constexpr int kPaddedSamples = (kGroupedFrames - 1) * kHop + kWindow;
constexpr float kLogFloor = 1e-12f;
constexpr float kDynamicRange = 65.0f;
constexpr float kFloatMax = std::numeric_limits<float>::max();

static_assert(kWindow % 4 == 0, "the window is loaded four samples at a time");

typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Float4 load4(const float *p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float *p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// Bins [first, last) of a mel band outside which its weights are zero.
struct BandSupport {
    int first = 0;
    int last = 0;
};

// The model's analysis window and mel filterbank, with the support of every band.
struct FrontEndCoefficients {
    const float *window = nullptr;
    const float *filterbank = nullptr;
    std::array<BandSupport, kMelBands> supports{};

    explicit FrontEndCoefficients(const ClipModel &model)
        : window(model.weights.data() + layout::windowOffset(model.weights.size())),
          filterbank(model.weights.data() + layout::filterbankOffset(model.weights.size()))
    {
        for (int m = 0; m < kMelBands; ++m) {
            const float *row = filterbank + m * kBins;
            int first = 0;
            while (first < kBins && row[first] == 0.0f)
                ++first;
            int last = kBins;
            while (last > first && row[last - 1] == 0.0f)
                --last;
            supports[m] = {first, last};
        }
    }
};

// The frames of one lane group: windowing, FFT, power and mel energies, with the FFT's lanes handled
// Width at a time. Every array is laid out [point][lane].
template <int Width>
class FrameGroup {
public:
    explicit FrameGroup(const FrontEndCoefficients &coefficients) : coefficients_(coefficients) {}

    // Mel energies of frames first .. first + 3 as mel[band * kLanes + lane].
    void melEnergies(const float *aligned, int first, float *mel)
    {
        if (loadWindowed(aligned, first)) {
            // The stages up to L = 128 stay inside blocks of 128 points, which are finished one at a time
            // while they are in the first-level cache; then L = 256 and 512 in one pass.
            for (int block = 0; block < fft::kPoints; block += kCacheBlock) {
                fft::realInputFirstStages<kLanes, Width>(windowed_.data(), re_.data(), im_.data(), block,
                                                         block + kCacheBlock);
                fft::butterflyStages<kLanes, Width>(re_.data(), im_.data(), true, 4, kCacheBlock, block,
                                                    block + kCacheBlock);
            }
            fft::lastTwoStagesPower<kLanes, Width>(re_.data(), im_.data(), power_.data());
        } else {
            fft::loadBitReversed<kLanes, Width>(windowed_.data(), re_.data(), im_.data());
            fft::butterflyStages<kLanes, Width>(re_.data(), im_.data(), false);
            fft::binPower<kLanes, Width>(re_.data(), im_.data(), power_.data());
        }
        // Bins whose filterbank weight is zero add exact zeros only while every power is finite.
        const bool finitePower = isFinitePower();
        for (int m = 0; m < kMelBands; ++m) {
            const BandSupport support = finitePower ? coefficients_.supports[m] : BandSupport{0, kBins};
            const float *row = coefficients_.filterbank + m * kBins;
            Float4 sum{};
            for (int k = support.first; k < support.last; ++k)
                sum += row[k] * load4(power_.data() + k * kLanes);
            store4(mel + m * kLanes, sum);
        }
    }

private:
    // v_n = y_(160t+n) * w_n in float32 for the group's four frames, stored as windowed_[n * 4 + lane]
    // (points 400..511 stay zero, as allocated). Returns whether every v_n is finite.
    bool loadWindowed(const float *aligned, int first)
    {
        const float *frames[kLanes];
        for (int lane = 0; lane < kLanes; ++lane)
            frames[lane] = aligned + (first + lane) * kHop;
        Int4 nonFinite{};
        for (int n = 0; n < kWindow; n += 4) {
            const Float4 w = load4(coefficients_.window + n);
            Float4 v[kLanes];
            for (int lane = 0; lane < kLanes; ++lane) {
                v[lane] = load4(frames[lane] + n) * w;
                nonFinite |= (v[lane] - v[lane]) != Float4{};   // NaN exactly for infinities and NaN
            }
            const Float4 low01 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
            const Float4 high01 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
            const Float4 low23 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
            const Float4 high23 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
            float *out = windowed_.data() + n * kLanes;
            store4(out, __builtin_shufflevector(low01, low23, 0, 1, 4, 5));
            store4(out + kLanes, __builtin_shufflevector(low01, low23, 2, 3, 6, 7));
            store4(out + 2 * kLanes, __builtin_shufflevector(high01, high23, 0, 1, 4, 5));
            store4(out + 3 * kLanes, __builtin_shufflevector(high01, high23, 2, 3, 6, 7));
        }
        return (nonFinite[0] | nonFinite[1] | nonFinite[2] | nonFinite[3]) == 0;
    }

    bool isFinitePower() const
    {
        unsigned finite = 1;
        for (int i = 0; i < kBins * kLanes; ++i)
            finite &= static_cast<unsigned>(power_[i] <= kFloatMax);
        return finite != 0;
    }

    // Aligned to the vector size, so that no vector load or store straddles two cache lines.
    struct WorkArea {
        alignas(32) std::array<float, fft::kPoints * kLanes> windowed{};
        alignas(32) std::array<double, fft::kPoints * kLanes> re{};
        alignas(32) std::array<double, fft::kPoints * kLanes> im{};
        alignas(32) std::array<float, kBins * kLanes> power{};
    };

    const FrontEndCoefficients &coefficients_;
    const std::unique_ptr<WorkArea> work_ = std::make_unique<WorkArea>();
    std::array<float, fft::kPoints * kLanes> &windowed_ = work_->windowed;
    std::array<double, fft::kPoints * kLanes> &re_ = work_->re;
    std::array<double, fft::kPoints * kLanes> &im_ = work_->im;
    std::array<float, kBins * kLanes> &power_ = work_->power;
};

// Step 5 for one band of a lane group: 10 log10(max(S, 1e-12)) of the four frames.
inline Float4 logLevels(Float4 energy)
{
    const Float4 floored = energy < kLogFloor ? Float4{} + kLogFloor : energy;
    return 10.0f * log10::log10Positive<kLanes>(floored);
}

// Steps 1 to 5 of the Log-Mel features over the padded aligned clip: writes the 198 x 40 log values to
// tensor and returns their maximum.
template <int Width>
float logMelValues(const float *aligned, const FrontEndCoefficients &coefficients, float *tensor)
{
    FrameGroup<Width> group(coefficients);
    constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
    Float4 maxima = Float4{} + kMinusInfinity;
    float mel[kMelBands * kLanes];
    for (int first = 0; first < kFeatureFrames; first += kLanes) {
        group.melEnergies(aligned, first, mel);
        const int lanes = std::min(kLanes, kFeatureFrames - first);
        const Int4 inClip = Int4{0, 1, 2, 3} < lanes;
        for (int m = 0; m < kMelBands; ++m) {
            const Float4 levels = logLevels(load4(mel + m * kLanes));
            for (int lane = 0; lane < lanes; ++lane)
                tensor[(first + lane) * kMelBands + m] = levels[lane];
            const Float4 counted = inClip ? levels : Float4{} + kMinusInfinity;
            maxima = maxima < counted ? counted : maxima;
        }
    }
    return std::max({maxima[0], maxima[1], maxima[2], maxima[3]});
}

SNX_SSE2_KERNEL float logMelValuesSse2(const float *aligned, const FrontEndCoefficients &coefficients, float *tensor)
{
    return logMelValues<2>(aligned, coefficients, tensor);
}

SNX_AVX2_KERNEL float logMelValuesAvx2(const float *aligned, const FrontEndCoefficients &coefficients, float *tensor)
{
    return logMelValues<4>(aligned, coefficients, tensor);
}

void requireFeatureInput(const float *samples, const ClipModel &model)
{
    if (samples == nullptr || !layout::hasWeightLayout(model.weights.size(), model.classCount))
        throw std::runtime_error("Model not loaded or PCM length != 32000");
}

float normalized(float value, float maximum)
{
    return (std::max(std::min(value - maximum, 0.0f), -kDynamicRange) + kDynamicRange) / kDynamicRange;
}

}  // namespace

void fft512(double *re, double *im)
{
    bool finite = true;
    for (int i = 0; i < fft::kPoints; ++i)
        finite = finite && std::isfinite(re[i]) && std::isfinite(im[i]);
    fft::bitReverse<1>(re, im);
    fft::butterflyStages<1, 1>(re, im, finite);
}

FeatureTensor computeFeatures(const float *samples, const ClipModel &model)
{
    requireFeatureInput(samples, model);
    return measuredClipFeatures(samples, measureClip(samples), model);
}

FeatureTensor measuredClipFeatures(const float *samples, const ClipMeasures &measures, const ClipModel &model)
{
    requireFeatureInput(samples, model);
    // Every value is written: the clip by alignment, then the zeros past its end.
    const std::unique_ptr<float[]> aligned(new float[kPaddedSamples]);
    alignment::alignInto(samples, measures.energy, aligned.get());
    std::fill(aligned.get() + kClipSamples, aligned.get() + kPaddedSamples, 0.0f);
    const FrontEndCoefficients coefficients(model);

    FeatureTensor tensor{1, kFeatureFrames, kMelBands, std::vector<float>(kFeatureFrames * kMelBands)};
    const float maximum = activeInstructionSet() == InstructionSet::Avx2
        ? logMelValuesAvx2(aligned.get(), coefficients, tensor.values.data())
        : logMelValuesSse2(aligned.get(), coefficients, tensor.values.data());
    for (float &value : tensor.values)
        value = normalized(value, maximum);
    return tensor;
}

}  // namespace snx
