#pragma once

#include <cstddef>
#include <vector>

// In-place forward FFT of a power-of-two length: bit-reversal permutation, then iterative butterflies
// with twiddle angle -2*pi/len per stage, without scaling. The data is held as separate real and
// imaginary arrays. The twiddle table is built once per size, so one instance transforms many frames.
class RadixTwoFft
{
public:
    explicit RadixTwoFft(std::size_t size); // size must be a power of two, at least 2

    std::size_t size() const { return m_size; }
    // re.size() == im.size() == size()
    void forward(std::vector<double> &re, std::vector<double> &im) const;

private:
    std::size_t m_size;
    std::vector<std::size_t> m_bitReversed;
    std::vector<double> m_cos; // cos(-2*pi*j/size), j < size/2
    std::vector<double> m_sin; // sin(-2*pi*j/size)
};
