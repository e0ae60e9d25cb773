/*
 * Tests decimateExtrema, which turns samples into plot points whose x is milliseconds relative to
 * the last sample, placed at 0. Each bucket of samples gives its minimum and maximum in sample
 * order, a flat bucket gives one point, short inputs are kept sample by sample, and the number of
 * points is capped.
 */
#include "audio/ui/WaveformWidget.h"

#include <gtest/gtest.h>

namespace {

TEST(WaveformDecimation, KeepsMinimumAndMaximumOfEachBucketInTheirOrder)
{
    // 250 samples on a 100-column plot: buckets of 3.
    std::vector<double> samples(250, 0.0);
    samples[1] = 0.9;
    samples[2] = -0.4;
    // At 1000 Hz, sample i has x = i - 249. Bucket 0 holds samples 0 to 2, so its maximum at index
    // 1 and its minimum at index 2 come out in that order. 250 samples make 83 full buckets and a
    // last bucket of one sample, which gives 2 + 83 points.
    const QVector<QPointF> points = decimateExtrema(samples, 1000, 50);
    ASSERT_GE(points.size(), 2);
    EXPECT_EQ(points[0], QPointF(-248.0, 0.9));
    EXPECT_EQ(points[1], QPointF(-247.0, -0.4));
    // Flat buckets give one point each (first occurrence); the last bucket holds one sample.
    EXPECT_EQ(points.size(), 2 + 83);
    EXPECT_EQ(points.last(), QPointF(0.0, 0.0));
}

TEST(WaveformDecimation, FewSamplesAreKeptOneByOne)
{
    const QVector<QPointF> points = decimateExtrema({0.1, -0.2, 0.3}, 16000, 800);
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0], QPointF(-2 * 1000.0 / 16000, 0.1));
    EXPECT_EQ(points[2], QPointF(0.0, 0.3));
}

TEST(WaveformDecimation, AtMostTwoPointsPerColumnOfAtMost1400)
{
    std::vector<double> samples(80000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 7) / 7.0 - 0.5;
    EXPECT_LE(decimateExtrema(samples, 16000, 5000).size(), 2 * 1400);
    EXPECT_LE(decimateExtrema(samples, 16000, 10).size(), 2 * 100);
}

TEST(WaveformDecimation, NoRateOrNoSamplesGiveNoPoints)
{
    // A zero or negative rate, or no samples, gives no points.
    EXPECT_TRUE(decimateExtrema({0.5}, 0, 400).isEmpty());
    EXPECT_TRUE(decimateExtrema({0.5}, -1, 400).isEmpty());
    EXPECT_TRUE(decimateExtrema({}, 16000, 400).isEmpty());
}

} // namespace
