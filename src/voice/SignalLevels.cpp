/*
 * One pass over the channel collects the peak, the clipped count, the sum and the sum of squares;
 * RMS, DC, clipped share and duration follow from these. levelDbfs converts an RMS into dBFS, for
 * example 0.1 into -20.
 */
#include "voice/SignalLevels.h"

#include <algorithm>
#include <cmath>

SignalLevels measureLevels(const std::vector<double> &samples, int rate)
{
    SignalLevels levels;
    if (samples.empty() || rate <= 0)
        return levels;
    double sum = 0.0, sum2 = 0.0;
    std::size_t clipped = 0;
    for (double x : samples) {
        levels.peak = std::max(levels.peak, std::abs(x));
        // The bounds are the two extreme 16-bit codes once scaled by 1/32768.
        if (x <= -1.0 || x >= 32767.0 / 32768.0)
            ++clipped;
        sum += x;
        sum2 += x * x;
    }
    const double n = double(samples.size());
    levels.frames = samples.size();
    levels.rms = std::sqrt(sum2 / n);
    levels.dc = sum / n;
    levels.clippedPercent = 100.0 * double(clipped) / n;
    levels.durationS = n / rate;
    return levels;
}

bool levelDbfs(double rms, double *dbfs)
{
    const double value = 20.0 * std::log10(std::max(rms, 1e-30));
    // A NaN RMS makes the value non-finite, so it is rejected along with silence.
    if (rms == 0.0 || !std::isfinite(value))
        return false;
    *dbfs = value;
    return true;
}
