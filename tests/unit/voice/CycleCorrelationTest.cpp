#include "voice/CycleCorrelation.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(CycleCorrelationTest, InterpolationBetweenSamplesAndPastTheEnd)
{
    const std::vector<double> x{1.0, 3.0, -1.0};
    struct Case {
        double position;
        double expected;
    };
    const Case cases[] = {{0.0, 1.0}, {0.25, 1.5}, {1.0, 3.0}, {1.5, 1.0}, {1.99, 3.0 - 4.0 * 0.99},
                          {2.0, -1.0}, {2.5, -1.0}, {40.0, -1.0}};
    for (const Case &c : cases)
        EXPECT_NEAR(interpolateAt(x, c.position), c.expected, 1e-12) << c.position;
    EXPECT_EQ(interpolateAt({}, 1.0), 0.0);
}

TEST(CycleCorrelationTest, PearsonOfShiftedStretches)
{
    std::vector<double> x(200);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(2.0 * M_PI * double(i) / 20.0);
    EXPECT_NEAR(correlation(x, 0.0, 20.0, 100, 1), 1.0, 1e-12);  // one period apart
    EXPECT_NEAR(correlation(x, 0.0, 10.0, 100, 1), -1.0, 1e-12); // half a period
    EXPECT_NEAR(correlation(x, 0.0, 5.0, 100, 1), 0.0, 1e-9);    // quarter period: orthogonal
    EXPECT_NEAR(correlation(x, 0.0, 40.0, 100, 3), 1.0, 1e-12);  // stepped points
    // Fractional positions go through the interpolation: a linear ramp correlates perfectly at any shift.
    std::vector<double> ramp(50);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = double(i) * 0.5;
    EXPECT_NEAR(correlation(ramp, 0.5, 3.25, 20, 1), 1.0, 1e-12);
}

TEST(CycleCorrelationTest, DegenerateStretchesGiveZero)
{
    const std::vector<double> flat(100, 0.25);
    std::vector<double> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = double(i);
    EXPECT_EQ(correlation(ramp, 0.0, 1.0, 0, 1), 0.0);   // no length
    EXPECT_EQ(correlation(ramp, 0.0, 1.0, -3, 1), 0.0);
    EXPECT_EQ(correlation(ramp, 0.0, 1.0, 2, 1), 0.0);   // two points only
    EXPECT_NEAR(correlation(ramp, 0.0, 1.0, 5, 2), 1.0, 1e-12); // n = 0, 2, 4: three points
    EXPECT_EQ(correlation(ramp, 0.0, 1.0, 6, 3), 0.0);   // n = 0, 3: two points
    EXPECT_EQ(correlation(flat, 0.0, 10.0, 50, 1), 0.0); // no variance
}

TEST(CycleCorrelationTest, ParabolicOffsetOfThreeValues)
{
    struct Case {
        double minus, centre, plus, expected;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.0, 0.0},        // symmetric peak
        {0.5, 1.0, 0.0, -1.0 / 6.0}, // leans left: 0.5*(0.5-0)/(0.5-2+0)
        {0.0, 1.0, 0.5, 1.0 / 6.0},
        {1.0, 1.0, 0.0, -0.5},       // vertex at -0.5 exactly
        {-5.0, 0.9, 1.0, 0.5},       // clamped
        {1.0, 0.9, -5.0, -0.5},
        {0.0, 0.0, 0.0, 0.0},        // flat: no curvature
        {1.0, 0.0, 1.0, 0.0},        // opens upwards
        {0.0, 5e-13, 0.0, 0.0},      // curvature -1e-12 is not below -1e-12
    };
    for (const Case &c : cases)
        EXPECT_NEAR(parabolicOffset(c.minus, c.centre, c.plus), c.expected, 1e-12)
            << c.minus << " " << c.centre << " " << c.plus;
}

}  // namespace
