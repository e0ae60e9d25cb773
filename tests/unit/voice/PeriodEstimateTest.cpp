#include "voice/PeriodEstimate.h"

#include "SyntheticVoice.h"

#include <gtest/gtest.h>

namespace {

std::vector<double> block(const std::vector<double> &signal, int rate)
{
    std::vector<double> y(signal.begin(), signal.begin() + rate / 5);
    double mean = 0.0;
    for (double v : y)
        mean += v;
    mean /= double(y.size());
    for (double &v : y)
        v -= mean;
    return y;
}

TEST(PeriodEstimateTest, FindsThePeriodAtEveryRate)
{
    struct Case {
        int rate;
        double f0;
    };
    const Case cases[] = {{8000, 100.0}, {16000, 120.0}, {16000, 61.0}, {22050, 215.0},
                          {44100, 180.0}, {48000, 450.0}, {96000, 95.0}};
    for (const Case &c : cases) {
        const double period = estimatePeriod(block(synthetic::harmonicVowel(c.f0, c.rate, 0.2), c.rate), c.rate);
        EXPECT_NEAR(c.rate / period, c.f0, c.f0 * 1e-3) << c.rate << " Hz, f0 " << c.f0;
    }
}

TEST(PeriodEstimateTest, NoEstimateOutsideTheSearchRangeOrWithoutPeriodicity)
{
    struct Case {
        const char *name;
        std::vector<double> signal;
        int rate;
    };
    const Case cases[] = {
        {"1000 Hz sine", synthetic::sine(1000.0, 0.5, 16000, 0.2), 16000},
        {"700 Hz sine at 48 kHz", synthetic::sine(700.0, 0.5, 48000, 0.2), 48000},
        {"white noise", synthetic::noise(0.1, 3200, 7), 16000},
        {"silence", std::vector<double>(3200, 0.0), 16000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(estimatePeriod(block(c.signal, c.rate), c.rate), 0.0) << c.name;
}

TEST(PeriodEstimateTest, TooShortForTheLongestLag)
{
    const auto wave = synthetic::harmonicVowel(200.0, 16000, 0.2);
    // At 16 kHz the search runs on pairs averaged to 8 kHz with lags up to 134: the averaged block
    // needs 134 points of correlation beyond the longest lag plus two, 270 pairs in all.
    EXPECT_EQ(estimatePeriod(std::vector<double>(wave.begin(), wave.begin() + 539), 16000), 0.0);
    EXPECT_NEAR(16000 / estimatePeriod(std::vector<double>(wave.begin(), wave.begin() + 540), 16000), 200.0, 0.2);
}

TEST(PeriodEstimateTest, PrefersTheFirstOfNearlyEqualPeaks)
{
    // A 100 Hz wave whose odd cycles are slightly different: the period of two cycles correlates a bit
    // better, but the single cycle lies within the tolerance and comes first.
    const int rate = 16000;
    std::vector<double> x = synthetic::harmonicVowel(100.0, rate, 0.2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if ((i / 160) % 2)
            x[i] *= 1.02;
    }
    EXPECT_NEAR(rate / estimatePeriod(block(x, rate), rate), 100.0, 0.1);
}

}  // namespace
