#include "analysis/RadixTwoFft.h"

#include <cmath>
#include <utility>

RadixTwoFft::RadixTwoFft(std::size_t size)
    : m_size(size), m_bitReversed(size), m_twiddles(size / 2)
{
    std::size_t bits = 0;
    while ((std::size_t(1) << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        m_bitReversed[i] = reversed;
    }
    const double pi = std::acos(-1.0);
    for (std::size_t j = 0; j < size / 2; ++j) {
        const double angle = -2.0 * pi * double(j) / double(size);
        m_twiddles[j] = {std::cos(angle), std::sin(angle)};
    }
}

void RadixTwoFft::forward(std::vector<std::complex<double>> &a) const
{
    for (std::size_t i = 0; i < m_size; ++i)
        if (i < m_bitReversed[i])
            std::swap(a[i], a[m_bitReversed[i]]);
    for (std::size_t len = 2; len <= m_size; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t stride = m_size / len; // twiddle j of this stage: angle -2*pi*j/len
        for (std::size_t start = 0; start < m_size; start += len) {
            for (std::size_t j = 0; j < half; ++j) {
                const std::complex<double> u = a[start + j];
                const std::complex<double> x = a[start + j + half];
                const std::complex<double> w = m_twiddles[j * stride];
                // Written out: the library product also handles infinities, which costs a call per butterfly.
                const std::complex<double> v(x.real() * w.real() - x.imag() * w.imag(),
                                             x.real() * w.imag() + x.imag() * w.real());
                a[start + j] = u + v;
                a[start + j + half] = u - v;
            }
        }
    }
}
