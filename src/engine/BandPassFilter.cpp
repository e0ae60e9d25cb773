/*
 * Converts PCM16 samples to floats by dividing by 32768. When the filter is enabled, it runs them
 * through two cascaded second-order sections, whose five coefficients start at offsets 0 and 5 of
 * the coefficient array. filterSample and filterPcm16 keep the four state values in the filter
 * between calls, so a stream can be filtered in pieces. filterAndMeasureClip instead starts from
 * zeroed state, leaves the filter untouched, and hands each output to measureSamples as soon as it
 * is produced.
 */
#include "engine/snx.h"

#include "engine/ClipMeasures.h"

namespace snx {
namespace {

// Transposed direct form II: y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y.
inline double runSection(double x, const double *c, double &z1, double &z2)
{
    const double y = c[0] * x + z1;
    z1 = c[1] * x - c[3] * y + z2;
    z2 = c[2] * x - c[4] * y;
    return y;
}

}  // namespace

float filterSample(std::int16_t sample, BandPassFilter &filter)
{
    // -32768 maps to exactly -1.0 and 32767 to just below 1.0.
    const double x = static_cast<double>(sample) / 32768.0;
    // A disabled filter only scales the sample, and its state is left as it is.
    if (!filter.enabled)
        return static_cast<float>(x);
    double *z = filter.state.data();
    const double y1 = runSection(x, filter.coefficients.data(), z[0], z[1]);
    // The second section filters the first section's output, using state slots 2 and 3.
    const double y2 = runSection(y1, filter.coefficients.data() + 5, z[2], z[3]);
    return static_cast<float>(y2);
}

// The same steps as filterSample with the state held in locals, so that it stays in registers.
void filterPcm16(const std::int16_t *samples, std::size_t count, BandPassFilter &filter, float *out)
{
    if (!filter.enabled) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<double>(samples[i]) / 32768.0);
        return;
    }
    const std::array<double, 10> c = filter.coefficients;
    double z0 = filter.state[0], z1 = filter.state[1], z2 = filter.state[2], z3 = filter.state[3];
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(samples[i]) / 32768.0;
        const double y1 = runSection(x, c.data(), z0, z1);
        out[i] = static_cast<float>(runSection(y1, c.data() + 5, z2, z3));
    }
    // State is written back once at the end, so the next call continues where this one stopped.
    filter.state = {z0, z1, z2, z3};
}

ClipMeasures filterAndMeasureClip(const std::int16_t *samples, const BandPassFilter &filter, float *out)
{
    if (!filter.enabled) {
        // measureSamples calls the lambda 32000 times, advancing samples and out on each call, so
        // both must hold 32000 values.
        return measureSamples([&samples, &out] {
            const float x = static_cast<float>(static_cast<double>(*samples++) / 32768.0);
            *out++ = x;
            return x;
        });
    }
    const std::array<double, 10> c = filter.coefficients;
    // The filter starts from zero, so a clip's result never depends on audio filtered earlier.
    double z0 = 0.0, z1 = 0.0, z2 = 0.0, z3 = 0.0;
    return measureSamples([&] {
        const double x = static_cast<double>(*samples++) / 32768.0;
        const double y1 = runSection(x, c.data(), z0, z1);
        const float y = static_cast<float>(runSection(y1, c.data() + 5, z2, z3));
        *out++ = y;
        return y;
    });
}

}  // namespace snx
