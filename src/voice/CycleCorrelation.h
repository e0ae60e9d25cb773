#pragma once

#include <cstddef>
#include <vector>

// Building blocks shared by the period estimate and the cycle tracker of the vowel analysis.

// Linear interpolation at a fractional position; positions at or past the last sample give the last
// sample, positions before the first give the first (an empty array gives 0).
inline double interpolateAt(const std::vector<double> &x, double position)
{
    if (x.empty())
        return 0.0;
    if (!(position > 0.0))
        return x.front();
    const double k = double((long long)position); // floor of a positive position
    if (k + 1.0 < double(x.size())) {
        const auto i = std::size_t(k);
        return x[i] + (x[i + 1] - x[i]) * (position - k);
    }
    return x.back();
}

// Pearson correlation of the stretches starting at the fractional positions a and b, sampled at
// n = 0, step, 2*step, ... below length. 0 when length <= 0, when fewer than three points are taken or
// when either stretch has (almost) no variance.
double correlation(const std::vector<double> &x, double a, double b, int length, int step);

// Offset of the vertex of the parabola through (-1, yMinus), (0, y0), (1, yPlus), in [-0.5, 0.5];
// 0 unless the parabola opens downwards.
double parabolicOffset(double yMinus, double y0, double yPlus);
