/*
 * Provides the correlation and peak-refinement helpers behind period estimation and cycle
 * tracking. correlation compares two stretches of one signal at fractional offsets, and
 * parabolicOffset refines a maximum found among three neighbouring values.
 */
#include "voice/CycleCorrelation.h"

#include <algorithm>
#include <cmath>

double correlation(const std::vector<double> &x, double a, double b, int length, int step)
{
    if (length <= 0)
        return 0.0;
    step = std::max(1, step);
    double su = 0.0, sv = 0.0, suu = 0.0, svv = 0.0, suv = 0.0;
    int count = 0;
    const auto add = [&](double u, double v) {
        su += u;
        sv += v;
        suu += u * u;
        svv += v * v;
        suv += u * v;
        ++count;
    };
    // Whole positions inside the array interpolate to the samples themselves: read them directly.
    const double lastNeeded = std::max(a, b) + double(length - 1);
    // Starts that are whole, non-negative and whose stretches end inside the array are read
    // directly. Otherwise every point is interpolated, clamping at the ends.
    if (a == std::floor(a) && b == std::floor(b) && a >= 0.0 && b >= 0.0 && lastNeeded < double(x.size())) {
        const double *u = x.data() + std::size_t(a), *v = x.data() + std::size_t(b);
        for (int n = 0; n < length; n += step)
            add(u[n], v[n]);
    } else {
        for (int n = 0; n < length; n += step)
            add(interpolateAt(x, a + n), interpolateAt(x, b + n));
    }
    const double varU = suu - su * su / count;
    const double varV = svv - sv * sv / count;
    if (count <= 2 || varU <= 1e-14 || varV <= 1e-14)
        return 0.0;
    return (suv - su * sv / count) / std::sqrt(varU * varV);
}

double parabolicOffset(double yMinus, double y0, double yPlus)
{
    const double c = yMinus - 2.0 * y0 + yPlus;
    // Only a maximum gives an offset, and the negated test also returns 0 for NaN. For example,
    // (1, 3, 2) gives c = -3 and an offset of 0.5 * (1 - 2) / -3 ≈ 0.167, toward the higher
    // neighbour.
    if (!(c < -1e-12))
        return 0.0;
    return std::clamp(0.5 * (yMinus - yPlus) / c, -0.5, 0.5);
}
