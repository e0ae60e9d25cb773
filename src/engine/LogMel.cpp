#include "engine/snx.h"

#include "engine/Fft512.h"
#include "engine/ModelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace snx {
namespace {

constexpr int kHop = 160;
constexpr int kWindow = static_cast<int>(layout::kWindowLength);
constexpr int kBins = static_cast<int>(layout::kFftBins);
constexpr int kLanes = 6;   // frames transformed together; 198 = 33 x 6
constexpr float kLogFloor = 1e-12f;
constexpr float kDynamicRange = 65.0f;
constexpr float kFloatMax = std::numeric_limits<float>::max();

static_assert(kFeatureFrames % kLanes == 0, "frames must fill whole lane groups");

// Bins [first, last) of a mel band outside which its weights are zero.
struct BandSupport {
    int first = 0;
    int last = 0;
};

std::array<BandSupport, kMelBands> bandSupports(const float *filterbank)
{
    std::array<BandSupport, kMelBands> supports;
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
    return supports;
}

// The frames of one lane group: windowing, FFT, power and mel energies; returns the mel energies
// as mel[band * kLanes + lane].
class FrameGroup {
public:
    FrameGroup(const float *window, const float *filterbank, const std::array<BandSupport, kMelBands> &supports)
        : window_(window), filterbank_(filterbank), supports_(supports)
    {
        for (int n = 0; n < fft::kPoints; ++n)
            reversed_[n] = fft::bitReversed(n);
        windowWithinUnit_ = std::all_of(window, window + kWindow, [](float w) { return std::fabs(w) <= 1.0f; });
    }

    void melEnergies(const float *aligned, int firstFrame, float *mel)
    {
        if (loadFrames(aligned, firstFrame)) {
            fft::realInputFirstStages<kLanes>(re_.data(), im_.data());
            fft::butterflyStages<kLanes>(re_.data(), im_.data(), true, 4, fft::kPoints / 2);
            fft::lastStagePower<kLanes>(re_.data(), im_.data(), power_.data());
        } else {
            std::fill(im_.begin(), im_.end(), 0.0);
            fft::butterflyStages<kLanes>(re_.data(), im_.data(), false);
            for (int i = 0; i < kBins * kLanes; ++i)
                power_[i] = static_cast<float>(re_[i] * re_[i] + im_[i] * im_[i]);
        }
        // Bins whose filterbank weight is zero add exact zeros only while every power is finite.
        const bool finitePower = isFinitePower();
        for (int m = 0; m < kMelBands; ++m) {
            const BandSupport support = finitePower ? supports_[m] : BandSupport{0, kBins};
            const float *row = filterbank_ + m * kBins;
            float sum[kLanes] = {};
            for (int k = support.first; k < support.last; ++k) {
                const float b = row[k];
                const float *p = power_.data() + k * kLanes;
                for (int lane = 0; lane < kLanes; ++lane)
                    sum[lane] += b * p[lane];
            }
            std::copy(sum, sum + kLanes, mel + m * kLanes);
        }
    }

private:
    // v_n = y_(160t+n) * w_n in float32, widened; points 400..511 are zero (the imaginary parts too).
    // Each point goes straight to its bit-reversed position, the FFT's first step. Returns whether every
    // v_n is finite, which needs no check when no window coefficient exceeds 1 in magnitude.
    bool loadFrames(const float *aligned, int firstFrame)
    {
        unsigned finite = 1;
        float v[kWindow];
        for (int lane = 0; lane < kLanes; ++lane) {
            const float *frame = aligned + (firstFrame + lane) * kHop;
            for (int n = 0; n < kWindow; ++n)
                v[n] = frame[n] * window_[n];
            if (!windowWithinUnit_)
                for (int n = 0; n < kWindow; ++n)
                    finite &= static_cast<unsigned>(std::fabs(v[n]) <= kFloatMax);
            for (int n = 0; n < kWindow; ++n)
                re_[reversed_[n] * kLanes + lane] = static_cast<double>(v[n]);
        }
        for (int n = kWindow; n < fft::kPoints; ++n)
            std::fill_n(re_.data() + reversed_[n] * kLanes, kLanes, 0.0);
        return finite != 0;
    }

    bool isFinitePower() const
    {
        unsigned finite = 1;
        for (int i = 0; i < kBins * kLanes; ++i)
            finite &= static_cast<unsigned>(power_[i] <= kFloatMax);
        return finite != 0;
    }

    const float *window_;
    const float *filterbank_;
    const std::array<BandSupport, kMelBands> &supports_;
    bool windowWithinUnit_ = false;
    std::array<int, fft::kPoints> reversed_{};
    std::vector<double> re_ = std::vector<double>(fft::kPoints * kLanes);
    std::vector<double> im_ = std::vector<double>(fft::kPoints * kLanes);
    std::vector<float> power_ = std::vector<float>(kBins * kLanes);
};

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
    fft::butterflyStages<1>(re, im, finite);
}

FeatureTensor computeFeatures(const float *samples, const ClipModel &model)
{
    if (samples == nullptr || !layout::hasWeightLayout(model.weights.size(), model.classCount))
        throw std::runtime_error("Model not loaded or PCM length != 32000");
    const std::vector<float> aligned = alignClip(samples);
    const float *filterbank = model.weights.data() + layout::filterbankOffset(model.weights.size());
    const float *window = model.weights.data() + layout::windowOffset(model.weights.size());
    const auto supports = bandSupports(filterbank);

    FeatureTensor tensor{1, kFeatureFrames, kMelBands, std::vector<float>(kFeatureFrames * kMelBands)};
    FrameGroup group(window, filterbank, supports);
    float maximum = -std::numeric_limits<float>::infinity();
    float mel[kMelBands * kLanes];
    for (int first = 0; first < kFeatureFrames; first += kLanes) {
        group.melEnergies(aligned.data(), first, mel);
        for (int lane = 0; lane < kLanes; ++lane) {
            float *row = tensor.values.data() + (first + lane) * kMelBands;
            for (int m = 0; m < kMelBands; ++m) {
                row[m] = 10.0f * std::log10(std::max(mel[m * kLanes + lane], kLogFloor));
                maximum = std::max(maximum, row[m]);
            }
        }
    }
    for (float &value : tensor.values)
        value = normalized(value, maximum);
    return tensor;
}

}  // namespace snx
