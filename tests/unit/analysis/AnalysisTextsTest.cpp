/*
 * Pins the exact text of the statistics lines and the completion status, the frequency and
 * frame-time helpers of AnalysisDisplay, and the colour ramp. The spectral results come from
 * computeSpectral with default parameters. The expected strings show those defaults give a 25 ms
 * window and a 10 ms hop: 400 and 160 samples at 16 kHz.
 */
#include "analysis/AnalysisDisplay.h"
#include "analysis/AnalysisTexts.h"
#include "analysis/ui/ColourMap.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

Spectral::ResultPtr analyse(const std::vector<float> &x, quint32 rate)
{
    Spectral::Params p;
    QString error;
    return computeSpectral(x, rate, p, &error);
}

TEST(AnalysisStatsText, ShowsLevelsAndTheStftLayout)
{
    // 1 s at 16 kHz of 0.5 with one sample at the negative rail: DC = (15999 x 0.5 - 1) / 16000.
    std::vector<float> x(16000, 0.5f);
    x[10] = -1.0f;
    const Spectral::ResultPtr r = analyse(x, 16000);
    ASSERT_TRUE(r);
    // Peak 1.0 reads 0.0 dBFS, and RMS stays near 0.5, which is -6.0 dBFS. Frames: 1 + ceil((16000
    // - 400) / 160) = 99. df is 16000 / 512 = 31.25 Hz. The 7 ms and the "2" label are simply
    // echoed.
    EXPECT_EQ(analysisStatsText(*r, "2", 7),
              QString("CH 2 | 1.000 s analyzed | RMS -6.0 dBFS | Peak 0.0 dBFS | DC 0.499906 | Rail hits 1\n"
                      "FFT 512 | Window 400 samples | Hop 160 samples | df 31.25 Hz | 99 frames | 7 ms DSP"));
}

TEST(AnalysisStatsText, SilenceReadsMinusInfinity)
{
    const Spectral::ResultPtr r = analyse(std::vector<float>(441, 0.0f), 44100);
    ASSERT_TRUE(r);
    // 441 samples at 44.1 kHz is 0.010 s. A 25 ms window rounds 1102.5 to 1103 samples, the FFT is
    // the next power of two (2048), and df is 44100 / 2048 ≈ 21.53. A clip shorter than one window
    // still yields one frame.
    EXPECT_EQ(analysisStatsText(*r, "1", 0),
              QString("CH 1 | 0.010 s analyzed | RMS -inf dBFS | Peak -inf dBFS | DC 0.000000 | Rail hits 0\n"
                      "FFT 2048 | Window 1103 samples | Hop 441 samples | df 21.53 Hz | 1 frames | 0 ms DSP"));
}

TEST(AnalysisStatus, PreviewOnlyWhenPartOfTheClipWasAnalysed)
{
    // The preview wording appears only when the first count is below the second; equal counts give
    // the full completion text.
    EXPECT_EQ(analysisCompleteStatus(160000, 192000),
              QString("Preview: first 10 seconds only. Original WAV unchanged."));
    EXPECT_EQ(analysisCompleteStatus(160000, 160000),
              QString("Analysis complete. Original PCM unchanged. FFT uses periodic Hann; final partial frame "
                      "zero-padded."));
}

TEST(AnalysisDisplay, MaxFrequencyIsNyquistOrTheLowerChoice)
{
    // Zero means no upper choice, so the limit is Nyquist, rate / 2. A choice above Nyquist is
    // capped, and an odd rate gives a fractional limit: 11025 / 2 = 5512.5.
    EXPECT_EQ(AnalysisDisplay::effectiveMaxFrequency(16000, 0), 8000.0);
    EXPECT_EQ(AnalysisDisplay::effectiveMaxFrequency(16000, 4000), 4000.0);
    EXPECT_EQ(AnalysisDisplay::effectiveMaxFrequency(16000, 48000), 8000.0);
    EXPECT_EQ(AnalysisDisplay::effectiveMaxFrequency(11025, 0), 5512.5);
}

TEST(AnalysisDisplay, FrameTimeIsMeanOrTheFrameStart)
{
    const Spectral::ResultPtr r = analyse(std::vector<float>(16000, 0.0f), 16000);
    ASSERT_TRUE(r);
    // Index -1 selects the mean spectrum. Frame 98 starts at 98 x 160 = 15680 samples, which is
    // 0.980 s at 16 kHz.
    EXPECT_EQ(frameTimeText(*r, -1), QString("Mean"));
    EXPECT_EQ(frameTimeText(*r, 0), QString("0.000 s"));
    EXPECT_EQ(frameTimeText(*r, 98), QString("0.980 s"));
}

TEST(ColourMap, InterpolatesBetweenFiveStops)
{
    struct Case {
        double t;
        QRgb colour;
    };
    // The stops sit at 0, 0.25, 0.5, 0.75 and 1. At 0.125 each channel is the midpoint: (12 + 34)
    // / 2 = 23, and (18 + 53) / 2 = 35.5, which is expected as 36.
    const Case cases[] = {
        {-0.5, qRgb(12, 18, 35)},      // clamped
        {0.0, qRgb(12, 18, 35)},
        {0.125, qRgb(23, 36, 74)},      // halfway between the first two stops
        {0.25, qRgb(34, 53, 113)},
        {0.5, qRgb(19, 135, 150)},
        {0.75, qRgb(247, 188, 61)},
        {0.875, qRgb(251, 219, 141)},
        {1.0, qRgb(255, 249, 221)},
        {2.0, qRgb(255, 249, 221)},     // clamped
    };
    for (const Case &c : cases)
        EXPECT_EQ(analysisColour(c.t), c.colour) << c.t;
}

} // namespace
