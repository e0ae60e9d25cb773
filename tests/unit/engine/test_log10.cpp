// The engine's float32 log10 against a long double logarithm, and its vector forms against the scalar one.
#include "engine/Log10.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using snx::log10::Lanes;
using snx::log10::log10Positive;

float fromBits(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Distance of the result from the exact logarithm, in units of the last place of the result.
long double errorInUlps(float x, float result)
{
    const long double exact = log10l(static_cast<long double>(x));
    const float magnitude = std::fabs(result);
    const long double ulp = magnitude == 0.0f ? std::numeric_limits<float>::denorm_min()
                                              : std::nextafter(magnitude, INFINITY) - magnitude;
    return fabsl(static_cast<long double>(result) - exact) / ulp;
}

TEST(Log10, CorrectlyRoundedAcrossTheFeatureRange)
{
    // Every 1021st float32 from the log floor 1e-12 to the largest finite value, about 1.4 million inputs
    // over all 168 binades (the whole range was checked once with step 1).
    const std::uint32_t first = bitsOf(1e-12f);
    const std::uint32_t last = bitsOf(FLT_MAX);
    long double worst = 0.0L;
    float worstInput = 0.0f;
    for (std::uint64_t bits = first; bits <= last; bits += 1021) {
        const float x = fromBits(static_cast<std::uint32_t>(bits));
        const long double error = errorInUlps(x, log10Positive(x));
        if (error > worst) {
            worst = error;
            worstInput = x;
        }
    }
    EXPECT_LE(static_cast<double>(worst), 0.5) << "at " << worstInput;
}

TEST(Log10, ExactCasesAndRangeEnds)
{
    const struct {
        float x;
        float expected;
    } cases[] = {
        {1.0f, 0.0f},           {10.0f, 1.0f},         {100.0f, 2.0f},       {1e5f, 5.0f},
        {1e10f, 10.0f},         {1e-12f, -12.0f},      {2.0f, 0.30103f},     {1.41421354f, 0.150515f},
        {1.41421366f, 0.150515f}, {FLT_MIN, -37.929779f}, {FLT_MAX, 38.53184f},
    };
    for (const auto &c : cases) {
        EXPECT_LE(static_cast<double>(errorInUlps(c.x, log10Positive(c.x))), 0.5) << c.x;
        EXPECT_NEAR(log10Positive(c.x), c.expected, 2e-6) << c.x;
    }
    EXPECT_EQ(bitsOf(log10Positive(1.0f)), bitsOf(0.0f));   // +0, not -0
}

TEST(Log10, NanAndInfinityPassThrough)
{
    EXPECT_TRUE(std::isnan(log10Positive(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(log10Positive(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

// Every width computes each element exactly as the scalar form does, whatever sits in the other lanes.
template <int Width>
void expectLanesMatchScalar(std::mt19937 &random)
{
    std::uniform_real_distribution<float> exponent(-37.9f, 38.5f);
    for (int round = 0; round < 2000; ++round) {
        typename Lanes<Width>::Floats x;
        for (int lane = 0; lane < Width; ++lane)
            x[lane] = std::pow(10.0f, exponent(random));
        if (round % 7 == 0)
            x[round % Width] = std::numeric_limits<float>::quiet_NaN();
        const typename Lanes<Width>::Floats y = log10Positive<Width>(x);
        for (int lane = 0; lane < Width; ++lane) {
            const float scalar = log10Positive(x[lane]);
            if (std::isnan(scalar))
                EXPECT_TRUE(std::isnan(y[lane]));
            else
                ASSERT_EQ(bitsOf(y[lane]), bitsOf(scalar)) << "width " << Width << " input " << x[lane];
        }
    }
}

TEST(Log10, VectorWidthsMatchScalar)
{
    std::mt19937 random(17);
    expectLanesMatchScalar<2>(random);
    expectLanesMatchScalar<4>(random);
    expectLanesMatchScalar<8>(random);
}

}  // namespace
