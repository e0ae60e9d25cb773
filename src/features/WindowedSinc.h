#pragma once

#include <cstddef>
#include <vector>

// Hann-windowed sinc interpolation of a clip x[0..n) at a fractional position p:
//   for every integer k in [ceil(p - W), floor(p + W)], d = p - k,
//   s = sin(pi d c) / (pi d c) (1 when |pi d c| < 1e-12), g = (0.5 + 0.5 cos(pi d / W)) s c,
//   result = sum(x_k g) / sum(g) when |sum(g)| > 1e-12, else 0; x_k = 0 outside the clip.
// Both sums run over k in ascending order in double precision. The sines and cosines of consecutive
// taps come from rotations by the constant step of one tap instead of a library call per tap; the taps
// close to the centre, where the sinc divides by a small angle, use the library sine directly.
class WindowedSinc
{
public:
    WindowedSinc(double cutoff, double halfWidth);

    // Upper bound of the number of taps of any position.
    int maxTaps() const { return m_maxTaps; }

    // The weights g of the taps of position p in ascending k, the first tap's index in *first; returns
    // their count. `weights` holds at least maxTaps() values.
    int taps(double p, std::ptrdiff_t *first, double *weights) const;

    // The interpolated value at p (uses an internal work row, so one object serves one caller at a time).
    double at(const double *x, std::ptrdiff_t n, double p);

private:
    double m_cutoff;
    double m_halfWidth;
    int m_maxTaps;
    double m_sincStepCos; // rotation of pi c d by one tap (d decreases by 1)
    double m_sincStepSin;
    double m_windowStepCos; // rotation of pi d / W by one tap
    double m_windowStepSin;
    std::vector<double> m_row;
};

// sum(x_k g) / sum(g) over the given taps (x_k = 0 outside [0, n)), or 0 when |sum(g)| <= 1e-12.
double weightedAverage(const double *x, std::ptrdiff_t n, std::ptrdiff_t first, const double *weights, int count);
