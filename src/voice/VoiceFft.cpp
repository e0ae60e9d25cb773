/*
 * Supplies the spectrum code with an in-place radix-2 FFT, power-of-two rounding for window
 * lengths, and a periodic Hann window.
 */
#include "voice/VoiceFft.h"

#include <cmath>
#include <utility>

void transformInPlace(std::vector<std::complex<double>> &data)
{
    const std::size_t n = data.size();
    if (n < 2)
        return;
    // j tracks the bit reversal of i by carrying from the top bit. Swapping only when i < j
    // exchanges each pair once; for n = 8, 1 swaps with 4 and 3 with 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    std::vector<std::complex<double>> twiddle(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar(1.0, -2.0 * M_PI * double(k) / double(n));
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // One twiddle table of n/2 entries serves every stage: a stage of length len uses every (n
        // / len)-th entry.
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t start = 0; start < n; start += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> t = twiddle[k * stride] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}

std::size_t powerOfTwoAtLeast(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

std::vector<double> periodicHann(std::size_t n)
{
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i)
        h[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
    return h;
}
