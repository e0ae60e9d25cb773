/*
 * Finds where the sound in a 2 s clip sits and shifts the clip so that this activity is centred on
 * sample 16000. The 200-frame energy envelope is smoothed with a normalised Gaussian. A floor is
 * then taken from the 20th percentile and the peak, and the part of each frame above that floor
 * counts as activity. The centre is the midpoint between the points where cumulative activity
 * reaches 3% and 97% of its total. alignInto moves the samples by that centre's offset from 16000
 * and fills the exposed end with zeros.
 */
#include "engine/Alignment.h"

#include "engine/ClipMeasures.h"
#include "engine/snx.h"

#include <algorithm>
#include <cmath>

namespace snx {
namespace alignment {
namespace {

// Nine taps, k = -4..4, with sigma 1, so the outer weight exp(-8) is about 0.0003 of the centre
// weight.
constexpr int kKernelRadius = 4;

// Index reflected around the edge sample: -1 -> 0, -2 -> 1, 200 -> 199, 201 -> 198.
int reflect(int j)
{
    // Callers pass indices from -4 to 203 only, so one reflection always lands inside the
    // envelope.
    if (j < 0)
        return -j - 1;
    if (j >= kEnergyFrames)
        return 2 * kEnergyFrames - 1 - j;
    return j;
}

// First index whose cumulative value reaches fraction x total (the values never decrease).
int firstReaching(const Envelope &cumulative, double fraction)
{
    // cumulative.back() is the total activity, so fraction 0.03 of a total of 10 gives a target of
    // 0.3; lower_bound needs the values to be non-decreasing, which non-negative activity ensures.
    const double target = fraction * static_cast<double>(cumulative.back());
    const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), target,
                                     [](float value, double limit) { return static_cast<double>(value) < limit; });
    return static_cast<int>(it - cumulative.begin());
}

}  // namespace

Envelope energyEnvelope(const float *samples) { return measureClip(samples).energy; }

Envelope smoothEnvelope(const Envelope &energy)
{
    std::array<double, 2 * kKernelRadius + 1> g;
    double total = 0.0;
    // Each weight is later divided by the sum of all weights, so the kernel keeps the level: a
    // constant envelope comes out unchanged.
    for (int k = -kKernelRadius; k <= kKernelRadius; ++k) {
        g[k + kKernelRadius] = std::exp(-0.5 * k * k);
        total += g[k + kKernelRadius];
    }
    Envelope smoothed;
    for (int i = 0; i < kEnergyFrames; ++i) {
        double sum = 0.0;
        for (int k = -kKernelRadius; k <= kKernelRadius; ++k)
            sum += static_cast<double>(energy[reflect(i + k)]) * g[k + kKernelRadius] / total;
        smoothed[i] = static_cast<float>(sum);
    }
    return smoothed;
}

float activityThreshold(const Envelope &smoothed)
{
    // Ascending; a NaN (only from non-finite input) sorts last, so the order stays a strict weak one.
    Envelope sorted = smoothed;
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    // Linear-interpolation 20th percentile of 200 sorted values: position 0.2 x 199 = 39.8, which
    // weights sorted[39] by 0.2 and sorted[40] by 0.8.
    const double p20 = 0.2 * static_cast<double>(sorted[39]) + 0.8 * static_cast<double>(sorted[40]);
    const double peak = *std::max_element(smoothed.begin(), smoothed.end());
    // The absolute floor 0.00015 applies only when both relative terms are smaller, as on a
    // near-silent clip.
    return static_cast<float>(std::max({4.0 * p20, 0.09 * peak, 0.00015}));
}

int activityCentre(const Envelope &activity)
{
    Envelope cumulative;
    float running = 0.0f;
    for (int i = 0; i < kEnergyFrames; ++i) {
        running += activity[i];
        cumulative[i] = running;
    }
    // Nothing rises above the threshold, so the centre is 16000 and alignInto applies no shift.
    if (cumulative.back() <= 0.0f)
        return kCentre;
    const int a = firstReaching(cumulative, 0.03);
    const int b = firstReaching(cumulative, 0.97);
    // Frames are 160 samples, so the span from the start of frame a to the end of frame b has
    // midpoint 160 x (a + b + 1) / 2; for example, a = 90 and b = 109 give 16000, which means no
    // shift.
    return 80 * (a + b + 1);
}

int alignmentCentre(const Envelope &energy)
{
    const Envelope smoothed = smoothEnvelope(energy);
    const float threshold = activityThreshold(smoothed);
    Envelope activity;
    for (int i = 0; i < kEnergyFrames; ++i)
        activity[i] = std::max(smoothed[i] - threshold, 0.0f);
    return activityCentre(activity);
}

int alignmentCentre(const float *samples) { return alignmentCentre(energyEnvelope(samples)); }

void alignInto(const float *samples, const Envelope &energy, float *out)
{
    // A positive shift means the sound sits late: a centre of 17600 gives shift 1600, so out[i] =
    // samples[i + 1600] and the last 1600 outputs are zero.
    const int shift = alignmentCentre(energy) - kCentre;
    // first..last is the output range whose source index i + shift falls inside 0..31999; a shift
    // of -800 gives first = 800 and last = 32000.
    const int first = std::max(0, -shift);
    const int last = std::min(kClipSamples, kClipSamples - shift);
    std::fill(out, out + first, 0.0f);
    std::copy(samples + first + shift, samples + last + shift, out + first);
    std::fill(out + last, out + kClipSamples, 0.0f);
}

}  // namespace alignment

std::vector<float> alignClip(const float *samples)
{
    // Both the input and the result hold 32000 samples, because the envelope and the copy each
    // read that many.
    std::vector<float> aligned(kClipSamples);
    alignment::alignInto(samples, alignment::energyEnvelope(samples), aligned.data());
    return aligned;
}

}  // namespace snx
