/*
 * Checks that RadixTwoFft's forward transform, applied in place to separate real and imaginary
 * arrays, matches a direct O(n²) DFT of the same random complex input. Sizes run from 2 to 512,
 * and every bin must agree within 1e-9.
 */
#include "analysis/RadixTwoFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace {

TEST(RadixTwoFft, MatchesADirectDft)
{
    const double pi = std::acos(-1.0);
    // A fixed seed makes the input, and any failure, repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (std::size_t size : {2u, 8u, 64u, 512u}) {
        std::vector<std::complex<double>> input(size);
        for (auto &v : input)
            v = {value(random), value(random)};
        std::vector<double> re(size);
        std::vector<double> im(size);
        for (std::size_t n = 0; n < size; ++n) {
            re[n] = input[n].real();
            im[n] = input[n].imag();
        }
        RadixTwoFft(size).forward(re, im);
        for (std::size_t k = 0; k < size; ++k) {
            std::complex<double> expected;
            for (std::size_t n = 0; n < size; ++n)
                expected += input[n] * std::polar(1.0, -2.0 * pi * double(k * n % size) / double(size));
            ASSERT_NEAR(re[k], expected.real(), 1e-9) << size << " " << k;
            ASSERT_NEAR(im[k], expected.imag(), 1e-9) << size << " " << k;
        }
    }
}

} // namespace
