#pragma once

#include <cstddef>
#include <vector>

// Level statistics of one channel of normalized PCM.
struct SignalLevels {
    std::size_t frames = 0;
    double rms = 0.0;             // DC included
    double peak = 0.0;            // largest absolute sample
    double dc = 0.0;              // mean sample
    double clippedPercent = 0.0;  // share of samples <= -1 or >= 32767/32768
    double durationS = 0.0;
};

// All zero for an empty channel.
SignalLevels measureLevels(const std::vector<double> &samples, int rate);

// 20*log10 of the RMS floored at 1e-30; false when the RMS is 0 or the value is not finite.
bool levelDbfs(double rms, double *dbfs);
