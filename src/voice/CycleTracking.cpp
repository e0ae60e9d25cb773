/*
 * Finds the glottal cycles of one block and resamples them to a common length. trackCycles steps
 * from boundary to boundary, matching each stretch against the first cycle. acceptsCycles judges
 * whether the boundaries cover enough of the block. resampleCycles turns the boundaries into
 * per-cycle shapes, periods, amplitudes and their mean template.
 */
#include "voice/CycleTracking.h"

#include "voice/CycleCorrelation.h"
#include "voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

std::vector<double> trackCycles(const std::vector<double> &y, double period, int rate)
{
    // The coarse search keeps about 16000 points per second, so 48000 Hz gives a step of 3; the
    // sub-sample refinement below uses step 1.
    const int step = std::max(1, rate / 16000);
    const int matchLength = std::max(8, int(std::floor(0.75 * period)));
    // Every candidate is compared with the cycle that starts at half a period, never with the
    // previous cycle.
    const double reference = 0.5 * period;
    const int blockLength = int(y.size());
    std::vector<double> boundaries{reference};
    for (;;) {
        const double last = boundaries.back();
        // The window spans ±12 % of a period around one period after the last boundary: period 100
        // and last 50 give 138 to 162.
        const double lo = std::floor(last + period - 0.12 * period);
        const double hi = std::ceil(last + period + 0.12 * period);
        // Stops when the window would not move forward, when a matched stretch could reach the
        // block end, or when the window is empty.
        if (last >= lo || hi + matchLength + 2 >= blockLength || hi < lo)
            break;
        int best = int(lo);
        double bestCorrelation = correlation(y, reference, lo, matchLength, step);
        for (int i = int(lo) + 1; i <= int(hi); ++i) {
            const double c = correlation(y, reference, i, matchLength, step);
            if (c > bestCorrelation) {
                bestCorrelation = c;
                best = i;
            }
        }
        // A maximum on the window edge may really lie outside it, and the parabola needs both
        // neighbours.
        if (bestCorrelation < kVoiceMinCorrelation || best == int(lo) || best == int(hi))
            break;
        const double d = parabolicOffset(correlation(y, reference, best - 1, matchLength, 1),
                                         correlation(y, reference, best, matchLength, 1),
                                         correlation(y, reference, best + 1, matchLength, 1));
        boundaries.push_back(best + d);
    }
    return boundaries;
}

bool acceptsCycles(const std::vector<double> &boundaries, std::size_t blockLength)
{
    return boundaries.size() >= 5 && boundaries.back() - boundaries.front() >= 0.5 * double(blockLength);
}

BlockCycles resampleCycles(const std::vector<double> &y, std::vector<double> boundaries, double period)
{
    BlockCycles cycles;
    // For example, period 100 gives 256 points and period 300 gives 375.
    const std::size_t points = std::size_t(std::max(256.0, std::ceil(1.25 * period)));
    const std::size_t count = boundaries.size() - 1;
    cycles.templateShape.assign(points, 0.0);
    for (std::size_t k = 0; k < count; ++k) {
        const double p = boundaries[k + 1] - boundaries[k];
        std::vector<double> shape(points);
        for (std::size_t j = 0; j < points; ++j)
            shape[j] = interpolateAt(y, boundaries[k] + double(j) * p / double(points));
        const auto [low, high] = std::minmax_element(shape.begin(), shape.end());
        cycles.periods.push_back(p);
        cycles.amplitudes.push_back(*high - *low);
        cycles.shapes.push_back(std::move(shape));
    }
    for (std::size_t j = 0; j < points; ++j) {
        double sum = 0.0;
        for (const auto &shape : cycles.shapes)
            sum += shape[j];
        // count is boundaries.size() - 1, so the two-boundary precondition keeps this divisor
        // positive.
        cycles.templateShape[j] = sum / double(count);
    }
    cycles.boundaries = std::move(boundaries);
    return cycles;
}
