#pragma once

#include <cstddef>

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

    double cutoff() const { return m_cutoff; }
    double halfWidth() const { return m_halfWidth; }

    double at(const double *x, std::ptrdiff_t n, double p) const;

private:
    double m_cutoff;
    double m_halfWidth;
    double m_sincStepCos; // rotation of pi c d by one tap (d decreases by 1)
    double m_sincStepSin;
    double m_windowStepCos; // rotation of pi d / W by one tap
    double m_windowStepSin;
};
