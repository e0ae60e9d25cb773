/*
 * Builds the bit-reversal index table and half a period of twiddle cosines and sines once per
 * transform size; forward then reuses those tables for every transform of that size. forward first
 * permutes the data into bit-reversed order. It then runs log2(size) butterfly stages, each
 * doubling the block length, writing every result back into re and im, so no extra buffer is
 * needed.
 */
#include "analysis/RadixTwoFft.h"

#include <cmath>
#include <utility>

RadixTwoFft::RadixTwoFft(std::size_t size)
    : m_size(size), m_bitReversed(size), m_cos(size / 2), m_sin(size / 2)
{
    // For a power of two, bits ends as log2(size); for example, size 8 gives bits 3.
    std::size_t bits = 0;
    while ((std::size_t(1) << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t reversed = 0;
        // Mirrors the low `bits` bits of i: for size 8, i = 1 (001) maps to 4 (100) and i = 6
        // (110) maps to 3 (011).
        for (std::size_t b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        m_bitReversed[i] = reversed;
    }
    const double pi = std::acos(-1.0);
    for (std::size_t j = 0; j < size / 2; ++j) {
        // Only half the circle is stored, because each stage needs only twiddles j < len/2,
        // reached through the stride.
        const double angle = -2.0 * pi * double(j) / double(size);
        m_cos[j] = std::cos(angle);
        m_sin[j] = std::sin(angle);
    }
}

void RadixTwoFft::forward(std::vector<double> &re, std::vector<double> &im) const
{
    for (std::size_t i = 0; i < m_size; ++i) {
        const std::size_t j = m_bitReversed[i];
        // Swapping only when i < j exchanges each pair once; swapping at both i and j would undo
        // the permutation.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    double *const r = re.data();
    double *const m = im.data();
    for (std::size_t len = 2; len <= m_size; len <<= 1) {
        const std::size_t half = len / 2;
        // Example: with size 8 and len 4, stride is 2, so j = 0 and j = 1 read table entries 0 and
        // 2, which are angles 0 and -pi/2.
        const std::size_t stride = m_size / len; // twiddle j of this stage: angle -2*pi*j/len
        for (std::size_t start = 0; start < m_size; start += len) {
            double *const r0 = r + start;
            double *const m0 = m + start;
            double *const r1 = r0 + half;
            double *const m1 = m0 + half;
            for (std::size_t j = 0; j < half; ++j) {
                const double wr = m_cos[j * stride];
                const double wi = m_sin[j * stride];
                // v is the twiddle times the upper-half value. The pair becomes a + v and a - v,
                // so the lower half must be written before r0 and m0 are updated.
                const double vr = r1[j] * wr - m1[j] * wi;
                const double vi = r1[j] * wi + m1[j] * wr;
                r1[j] = r0[j] - vr;
                m1[j] = m0[j] - vi;
                r0[j] += vr;
                m0[j] += vi;
            }
        }
    }
}
