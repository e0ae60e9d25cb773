#include "voice/CycleCorrelation.h"

#include <algorithm>
#include <cmath>

double interpolateAt(const std::vector<double> &x, double position)
{
    if (x.empty())
        return 0.0;
    if (position <= 0.0)
        return x.front();
    const double k = std::floor(position);
    if (k + 1.0 < double(x.size())) {
        const auto i = std::size_t(k);
        return x[i] + (x[i + 1] - x[i]) * (position - k);
    }
    return x.back();
}

double correlation(const std::vector<double> &x, double a, double b, int length, int step)
{
    if (length <= 0)
        return 0.0;
    step = std::max(1, step);
    double su = 0.0, sv = 0.0, suu = 0.0, svv = 0.0, suv = 0.0;
    int count = 0;
    for (int n = 0; n < length; n += step) {
        const double u = interpolateAt(x, a + n);
        const double v = interpolateAt(x, b + n);
        su += u;
        sv += v;
        suu += u * u;
        svv += v * v;
        suv += u * v;
        ++count;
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
    if (!(c < -1e-12))
        return 0.0;
    return std::clamp(0.5 * (yMinus - yPlus) / c, -0.5, 0.5);
}
