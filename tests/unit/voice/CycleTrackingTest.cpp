#include "voice/CycleTracking.h"

#include "SyntheticVoice.h"

#include <gtest/gtest.h>

namespace {

TEST(CycleTrackingTest, BoundariesOneExactPeriodApart)
{
    const int rate = 16000;
    const double period = rate / 125.0; // 128 samples
    const auto y = synthetic::harmonicVowel(125.0, rate, 0.2);
    const std::vector<double> b = trackCycles(y, period, rate);
    ASSERT_GE(b.size(), 23u);
    EXPECT_DOUBLE_EQ(b.front(), 64.0);
    for (std::size_t k = 1; k < b.size(); ++k)
        EXPECT_NEAR(b[k] - b[k - 1], period, 0.01) << k;
    // The search window of the next boundary would pass the block end.
    EXPECT_GE(std::ceil(b.back() + period + 0.12 * period) + 96 + 2, 3200.0);
    EXPECT_TRUE(acceptsCycles(b, y.size()));
}

TEST(CycleTrackingTest, StopsWhereThePeriodicityEnds)
{
    const int rate = 16000;
    auto y = synthetic::harmonicVowel(100.0, rate, 0.2);
    const auto noise = synthetic::noise(0.3, y.size(), 11);
    for (std::size_t i = 600; i < y.size(); ++i)
        y[i] = noise[i];
    const std::vector<double> b = trackCycles(y, 160.0, rate);
    // Boundaries at 80, 240, 400; the match for 560 would need the stretch up to 560 + 120.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_FALSE(acceptsCycles(b, y.size()));
}

TEST(CycleTrackingTest, AcceptanceNeedsFiveBoundariesOverHalfTheBlock)
{
    struct Case {
        std::vector<double> boundaries;
        std::size_t blockLength;
        bool accepted;
    };
    const Case cases[] = {
        {{10.0, 60.0, 110.0, 160.0}, 300, false},        // four boundaries, long enough span
        {{10.0, 60.0, 110.0, 160.0, 210.0}, 400, true},  // five spanning exactly half
        {{10.0, 60.0, 110.0, 160.0, 209.9}, 400, false}, // five spanning just under half
        {{0.5, 1.0, 2.0, 3.0, 4.0, 5.0}, 8, true},
        {{}, 10, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(acceptsCycles(c.boundaries, c.blockLength), c.accepted);
}

TEST(CycleTrackingTest, ResampledCyclesTemplateAndAmplitudes)
{
    // A ramp 0, 1, 2, ... : every cycle is a straight line, so the template is the mean line.
    std::vector<double> y(1000);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = double(i) / 1000.0;
    const BlockCycles c = resampleCycles(y, {100.0, 300.0, 500.5}, 200.0);
    ASSERT_EQ(c.shapes.size(), 2u);
    ASSERT_EQ(c.templateShape.size(), 256u); // max(256, ceil(1.25 * 200) = 250)
    EXPECT_EQ(c.periods, (std::vector<double>{200.0, 200.5}));
    EXPECT_DOUBLE_EQ(c.shapes[1][0], 0.3);
    EXPECT_NEAR(c.shapes[1][128], (300.0 + 128.0 * 200.5 / 256.0) / 1000.0, 1e-12);
    EXPECT_NEAR(c.amplitudes[0], 255.0 * 200.0 / 256.0 / 1000.0, 1e-12);
    EXPECT_NEAR(c.templateShape[10], (c.shapes[0][10] + c.shapes[1][10]) / 2.0, 1e-15);
    EXPECT_EQ(resampleCycles(y, {0.0, 400.0}, 400.0).templateShape.size(), 500u);
}

}  // namespace
