/*
 * Computes Hann-windowed sinc weights for the integer taps within halfWidth of a fractional
 * position and averages a clip through them. The constructor precomputes the per-tap rotation
 * steps and sizes a work row for the widest tap span; taps fills a caller's weight array, and at
 * fills the member row and hands it to weightedAverage.
 */
#include "features/WindowedSinc.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSincUnity = 1e-12;
constexpr double kMinNorm = 1e-12;
// Below this angle the rotated sine's absolute error (about 1e-16 per step) would be magnified by the
// division; those few taps take the library sine.
constexpr double kDirectSineAngle = 0.5;

} // namespace

// m_maxTaps bounds last - first + 1: with W = 2 a span holds at most floor(4) + 1 = 5 taps, and
// the row gets 6.
WindowedSinc::WindowedSinc(double cutoff, double halfWidth)
    : m_cutoff(cutoff)
    , m_halfWidth(halfWidth)
    , m_maxTaps(int(std::floor(2.0 * halfWidth)) + 2)
    , m_sincStepCos(std::cos(kPi * cutoff))
    , m_sincStepSin(std::sin(kPi * cutoff))
    , m_windowStepCos(std::cos(kPi / halfWidth))
    , m_windowStepSin(std::sin(kPi / halfWidth))
    , m_row(size_t(m_maxTaps))
{
}

int WindowedSinc::taps(double p, std::ptrdiff_t *first, double *weights) const
{
    *first = std::ptrdiff_t(std::ceil(p - m_halfWidth));
    // Example: p = 10.3 and W = 2 give first = 9 and last = 12, four taps with d running 1.3, 0.3,
    // -0.7, -1.7.
    const auto last = std::ptrdiff_t(std::floor(p + m_halfWidth));
    const double d0 = p - double(*first);
    double sinA = std::sin(kPi * d0 * m_cutoff);
    double cosA = std::cos(kPi * d0 * m_cutoff);
    double sinB = std::sin(kPi * d0 / m_halfWidth);
    double cosB = std::cos(kPi * d0 / m_halfWidth);
    int count = 0;
    for (std::ptrdiff_t k = *first; k <= last; ++k, ++count) {
        const double d = p - double(k);
        const double angle = kPi * d * m_cutoff;
        double s;
        // sinA tracks sin(pi c d) for the current k, so dividing it by the same angle gives the
        // sinc.
        if (std::fabs(angle) >= kDirectSineAngle)
            s = sinA / angle;
        else
            s = std::fabs(angle) < kSincUnity ? 1.0 : std::sin(angle) / angle;
        weights[count] = (0.5 + 0.5 * cosB) * s * m_cutoff;
        const double nextSinA = sinA * m_sincStepCos - cosA * m_sincStepSin;
        cosA = cosA * m_sincStepCos + sinA * m_sincStepSin;
        sinA = nextSinA;
        const double nextSinB = sinB * m_windowStepCos - cosB * m_windowStepSin;
        cosB = cosB * m_windowStepCos + sinB * m_windowStepSin;
        sinB = nextSinB;
    }
    return count;
}

double WindowedSinc::at(const double *x, std::ptrdiff_t n, double p)
{
    std::ptrdiff_t first = 0;
    const int count = taps(p, &first, m_row.data());
    return weightedAverage(x, n, first, m_row.data(), count);
}

double weightedAverage(const double *x, std::ptrdiff_t n, std::ptrdiff_t first, const double *weights, int count)
{
    double norm = 0.0;
    double value = 0.0;
    for (int i = 0; i < count; ++i) {
        norm += weights[i];
        const std::ptrdiff_t k = first + i;
        if (k >= 0 && k < n)
            value += x[k] * weights[i];
    }
    // The norm sums every tap, including those outside [0, n), so taps past the clip edge lower
    // the result instead of being renormalised away.
    return std::fabs(norm) > kMinNorm ? value / norm : 0.0;
}
