#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// In-place forward FFT of a power-of-two length: bit-reversal permutation, then iterative butterflies
// with twiddle angle -2*pi/len per stage, without scaling. The twiddle table is built once per size, so
// one instance transforms many frames of the same length.
class RadixTwoFft
{
public:
    explicit RadixTwoFft(std::size_t size); // size must be a power of two, at least 2

    std::size_t size() const { return m_size; }
    void forward(std::vector<std::complex<double>> &buffer) const; // buffer.size() == size()

private:
    std::size_t m_size;
    std::vector<std::size_t> m_bitReversed;
    std::vector<std::complex<double>> m_twiddles; // exp(-2*pi*i*j/size), j < size/2
};
