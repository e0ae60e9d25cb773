/*
 * Checks the FFT helpers against a direct DFT, then feeds ResidualSpectrum synthetic sequences and
 * reads what finish() writes into a VowelAnalysisResult: the Welch density, its summary measures
 * and the autocorrelation. Each spectrum is used in the same order: construct it with a rate, call
 * addSequence zero or more times, then call finish.
 */
#include "voice/ResidualSpectrum.h"
#include "voice/VoiceFft.h"

#include "SyntheticVoice.h"

#include <cmath>
#include <complex>

#include <gtest/gtest.h>

namespace {

TEST(VoiceFftTest, MatchesTheDirectTransform)
{
    const std::size_t n = 64;
    std::vector<std::complex<double>> x(n);
    // Real and imaginary parts both vary, so the check covers a genuinely complex input; the
    // reference sum below uses the negative-exponent sign convention.
    for (std::size_t i = 0; i < n; ++i)
        x[i] = {std::sin(0.3 * double(i * i)), std::cos(1.7 * double(i))};
    std::vector<std::complex<double>> y = x;
    transformInPlace(y);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
            sum += x[i] * std::polar(1.0, -2.0 * M_PI * double(k * i) / double(n));
        EXPECT_NEAR(std::abs(y[k] - sum), 0.0, 1e-11) << k;
    }
    // powerOfTwoAtLeast rounds up to the next power of two and keeps exact powers as they are; 0
    // gives 1.
    EXPECT_EQ(powerOfTwoAtLeast(400), 512u);
    EXPECT_EQ(powerOfTwoAtLeast(512), 512u);
    EXPECT_EQ(powerOfTwoAtLeast(0), 1u);
    // The periodic Hann of length 4 is 0.5 - 0.5cos(2πn/4), which is exactly 1 at n = 2.
    EXPECT_DOUBLE_EQ(periodicHann(4)[2], 1.0);
}

TEST(ResidualSpectrumTest, WhiteNoiseDensityAndShape)
{
    const int rate = 16000;
    ResidualSpectrum spectrum(rate);
    const double sd = 0.01;
    spectrum.addSequence(synthetic::noise(sd, 3000, 1));  // 10 windows of 512 at hop 256
    spectrum.addSequence(synthetic::noise(sd, 511, 2));   // too short for a window
    VowelAnalysisResult r;
    spectrum.finish(r);
    // Frames are not carried across sequences: joined, the 3511 samples would give (3511 - 512) /
    // 256 + 1 = 12 frames, but only the first sequence's 10 count.
    EXPECT_EQ(r.welchFrames, 10u);
    // 257 bins = 512 / 2 + 1, spaced 16000 / 512 = 31.25 Hz, so the last bin sits at the 8 kHz
    // Nyquist frequency.
    ASSERT_EQ(r.residualPsd.x.size(), 257u);
    EXPECT_DOUBLE_EQ(r.residualPsd.x[256], 8000.0);
    // One-sided density of white noise: sd^2 / (rate / 2), i.e. -79 dB for sd 0.01 at 16 kHz.
    double meanDb = 0.0;
    // The average leaves out the DC bin, which mean removal empties, and the Nyquist bin.
    for (std::size_t j = 1; j < 256; ++j)
        meanDb += r.residualPsd.y[j] / 255.0;
    EXPECT_NEAR(meanDb, 10.0 * std::log10(sd * sd / 8000.0), 0.6);
    ASSERT_TRUE(r.residualCentroidHz && r.residualFlatness && r.residualEntropy && r.residualSlopeDbOctave);
    // A flat spectrum from 0 to 8 kHz has its centroid in the middle, at 4 kHz.
    EXPECT_NEAR(*r.residualCentroidHz, 4000.0, 300.0);
    EXPECT_GT(*r.residualEntropy, 0.95);
    EXPECT_LE(*r.residualEntropy, 1.0);
    EXPECT_NEAR(*r.residualSlopeDbOctave, 0.0, 1.0);
    // Indices are lags in samples, as the tone test below shows with a 1 kHz period at index 8 at
    // 8 kHz; 161 entries reach lag 160, and values are normalised so lag 0 is exactly 1.
    ASSERT_EQ(r.residualAutocorrelation.x.size(), 161u);
    EXPECT_DOUBLE_EQ(r.residualAutocorrelation.y[0], 1.0);
    EXPECT_LT(std::abs(r.residualAutocorrelation.y[5]), 0.1);
}

TEST(ResidualSpectrumTest, ToneConcentratesThePowerAndFlatnessIsCapped)
{
    const int rate = 8000;
    ResidualSpectrum spectrum(rate);
    spectrum.addSequence(synthetic::sine(1000.0, 0.5, rate, 0.5));
    VowelAnalysisResult r;
    spectrum.finish(r);
    ASSERT_TRUE(r.residualCentroidHz && r.residualFlatness && r.residualEntropy);
    EXPECT_NEAR(*r.residualCentroidHz, 1000.0, 5.0);
    EXPECT_LT(*r.residualFlatness, 0.01);
    EXPECT_LT(*r.residualEntropy, 0.3);
    // Autocorrelation of a 1 kHz tone: -1 near half a period (0.5 ms = 4 lags), +1 at a period.
    EXPECT_LT(r.residualAutocorrelation.y[4], -0.9);
    // One period of 1 kHz at 8 kHz is 8 samples.
    EXPECT_GT(r.residualAutocorrelation.y[8], 0.9);
}

TEST(ResidualSpectrumTest, NoFramesOrNoPowerLeavesTheMeasuresAbsent)
{
    VowelAnalysisResult none;
    ResidualSpectrum(16000).finish(none);
    EXPECT_EQ(none.welchFrames, 0u);
    EXPECT_TRUE(none.residualPsd.x.empty());
    ResidualSpectrum zeros(16000);
    zeros.addSequence(std::vector<double>(1024, 0.25)); // constant: nothing left after the mean
    VowelAnalysisResult flat;
    zeros.finish(flat);
    // 1024 samples give (1024 - 512) / 256 + 1 = 3 frames, even though nothing remains after the
    // mean.
    EXPECT_EQ(flat.welchFrames, 3u);
    EXPECT_EQ(flat.residualPsd.y[3], -200.0); // floored at 1e-20
    EXPECT_FALSE(flat.residualCentroidHz || flat.residualFlatness || flat.residualEntropy
                 || flat.residualSlopeDbOctave);
    // With zero power, no autocorrelation is written either.
    EXPECT_TRUE(flat.residualAutocorrelation.x.empty());
}

}  // namespace
