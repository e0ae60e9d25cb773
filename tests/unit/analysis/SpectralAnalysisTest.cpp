#include "analysis/SpectralAnalysis.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QString kDurationMessage = "Invalid rate or analysis duration (maximum 10 seconds)";
const QString kParamsMessage = "Require 5-100 ms window and 1 ms <= hop <= window";
const QString kFftMessage = "FFT must be a power of two, >= window samples and <=65536; use Auto";
const QString kBudgetMessage = "Analysis budget exceeded; increase hop or reduce FFT size/window";
const QString kSampleMessage = "Invalid normalized PCM sample";

Spectral::Params params(quint32 windowMs, quint32 hopMs, quint32 fftSize = 0)
{
    Spectral::Params p;
    p.windowMs = windowMs;
    p.hopMs = hopMs;
    p.fftSize = fftSize;
    return p;
}

std::vector<float> sine(std::size_t count, double hz, quint32 rate, double amplitude)
{
    const double pi = std::acos(-1.0);
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = float(amplitude * std::sin(2.0 * pi * hz * double(i) / rate));
    return x;
}

struct PlanCase {
    quint32 rate;
    quint32 windowMs;
    quint32 hopMs;
    quint32 fftSize;
    std::size_t samples;
    quint32 expectedN;
    quint32 expectedH;
    quint32 expectedM;
    quint64 expectedFrames;
};

class SpectralPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SpectralPlan, WindowHopFftAndFrames)
{
    const PlanCase c = GetParam();
    QString error;
    const Spectral::ResultPtr r =
        computeSpectral(std::vector<float>(c.samples, 0.0f), c.rate, params(c.windowMs, c.hopMs, c.fftSize), &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->windowSamples, c.expectedN);
    EXPECT_EQ(r->hopSamples, c.expectedH);
    EXPECT_EQ(r->fftSize, c.expectedM);
    EXPECT_EQ(r->frames, c.expectedFrames);
    EXPECT_EQ(r->samples, c.samples);
    EXPECT_EQ(r->sampleRate, c.rate);
    EXPECT_EQ(r->spectrogramDb.size(), c.expectedFrames * (c.expectedM / 2 + 1));
    EXPECT_EQ(r->meanSpectrumDb.size(), c.expectedM / 2 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectralPlan,
    ::testing::Values(
        // 1.0 s at 16 kHz: 1 + ceil(15600 / 160) frames, df 31.25 Hz.
        PlanCase{16000, 25, 10, 0, 16000, 400, 160, 512, 99},
        // 25 ms at 44.1 kHz rounds to 1103 samples; Auto takes the next power of two.
        PlanCase{44100, 25, 10, 0, 44100, 1103, 441, 2048, 1 + (44100 - 1103 + 440) / 441},
        // Shorter than the window: one zero-padded frame.
        PlanCase{16000, 25, 10, 0, 100, 400, 160, 512, 1},
        // Exactly one window long: still one frame.
        PlanCase{16000, 25, 10, 0, 400, 400, 160, 512, 1},
        // One sample more than a window: a second, zero-padded frame.
        PlanCase{16000, 25, 10, 0, 401, 400, 160, 512, 2},
        // Auto never goes below 512; an explicit size may equal the window length's power of two.
        PlanCase{8000, 5, 5, 0, 8000, 40, 40, 512, 200},
        PlanCase{16000, 25, 10, 4096, 16000, 400, 160, 4096, 99},
        // 100 ms at 384 kHz needs 38400 samples: Auto 65536.
        PlanCase{384000, 100, 100, 0, 384000, 38400, 38400, 65536, 10},
        // Rates at the ends of the accepted range.
        PlanCase{1000, 5, 1, 0, 10000, 5, 1, 512, 9996}));

TEST(SpectralFrames, CountsFramesOfTheBudgetExample)
{
    // 10 s at 384 kHz with a 5 ms window and a 1 ms hop.
    EXPECT_EQ(Spectral::frameCount(3840000, 1920, 384), 9996u);
    EXPECT_EQ(Spectral::samplesForMs(384000, 5), 1920u);
    EXPECT_EQ(Spectral::autoFftSize(1920), 2048u);
}

struct RefusalCase {
    const char *name;
    quint32 rate;
    std::size_t samples;
    Spectral::Params params;
    QString message;
};

class SpectralRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SpectralRefusal, ReturnsMessageAndNoResult)
{
    const RefusalCase c = GetParam();
    QString error;
    EXPECT_FALSE(computeSpectral(std::vector<float>(c.samples, 0.0f), c.rate, c.params, &error));
    EXPECT_EQ(error, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectralRefusal,
    ::testing::Values(
        RefusalCase{"rateTooLow", 999, 1000, params(25, 10), kDurationMessage},
        RefusalCase{"rateTooHigh", 384001, 1000, params(25, 10), kDurationMessage},
        RefusalCase{"noSamples", 16000, 0, params(25, 10), kDurationMessage},
        RefusalCase{"overTenSeconds", 16000, 160001, params(25, 10), kDurationMessage},
        // The duration check comes before the parameter check.
        RefusalCase{"durationFirst", 16000, 0, params(4, 10), kDurationMessage},
        RefusalCase{"windowTooShort", 16000, 1000, params(4, 1), kParamsMessage},
        RefusalCase{"windowTooLong", 16000, 1000, params(101, 10), kParamsMessage},
        RefusalCase{"hopZero", 16000, 1000, params(25, 0), kParamsMessage},
        RefusalCase{"hopLongerThanWindow", 16000, 1000, params(25, 26), kParamsMessage},
        RefusalCase{"fftShorterThanWindow", 16000, 16000, params(25, 10, 256), kFftMessage},
        RefusalCase{"fftNotPowerOfTwo", 16000, 16000, params(25, 10, 1000), kFftMessage},
        RefusalCase{"fftTooLarge", 16000, 16000, params(25, 10, 131072), kFftMessage},
        // 9996 frames of 1025 bins exceed floor(4000000 / 1025) = 3902.
        RefusalCase{"budgetCells", 384000, 3840000, params(5, 1), kBudgetMessage},
        // A 65536-point FFT allows only floor(4000000 / 32769) = 122 frames.
        RefusalCase{"budgetLargeFft", 48000, 480000, params(100, 1, 65536), kBudgetMessage}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST(SpectralBudget, AllowsExactlyTheCellLimit)
{
    // 65536-point FFT: 32769 bins, at most floor(4000000 / 32769) = 122 frames (122 x 65536 points also
    // stays under 8000000).
    QString error;
    const quint32 rate = 48000;
    const std::size_t window = Spectral::samplesForMs(rate, 100);
    const std::size_t hop = Spectral::samplesForMs(rate, 50);
    const std::size_t frames122 = window + 121 * hop;
    const Spectral::ResultPtr r =
        computeSpectral(std::vector<float>(frames122, 0.0f), rate, params(100, 50, 65536), &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->frames, 122u);
    EXPECT_FALSE(computeSpectral(std::vector<float>(frames122 + 1, 0.0f), rate, params(100, 50, 65536), &error));
    EXPECT_EQ(error, kBudgetMessage);
}

TEST(SpectralSamples, RefusesSamplesOutsideTheNormalizedRange)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0001f,
                      -1.0001f}) {
        std::vector<float> x(1000, 0.1f);
        x[777] = bad;
        QString error;
        EXPECT_FALSE(computeSpectral(x, 16000, params(25, 10), &error)) << bad;
        EXPECT_EQ(error, kSampleMessage);
    }
}

TEST(SpectralLevels, CountsBothRailsAsClipped)
{
    std::vector<float> x(1000, 0.0f);
    x[1] = -1.0f;                      // -32768
    x[2] = 32767.0f / 32768.0f;        // +32767
    x[3] = 32766.0f / 32768.0f;        // not at a rail
    x[4] = -32767.0f / 32768.0f;       // not at a rail
    QString error;
    const Spectral::ResultPtr r = computeSpectral(x, 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->clippedSamples, 2u);
    EXPECT_DOUBLE_EQ(r->peak, 1.0);
}

TEST(SpectralLevels, RmsPeakAndDcOfAConstant)
{
    QString error;
    const Spectral::ResultPtr r = computeSpectral(std::vector<float>(3000, -0.25f), 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->rms, 0.25);
    EXPECT_DOUBLE_EQ(r->peak, 0.25);
    EXPECT_DOUBLE_EQ(r->dc, -0.25);
    EXPECT_EQ(r->clippedSamples, 0u);
}

TEST(SpectralLevels, DigitalSilenceReadsTheFloorEverywhere)
{
    QString error;
    const Spectral::ResultPtr r = computeSpectral(std::vector<float>(16000, 0.0f), 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rms, 0.0);
    EXPECT_EQ(r->peak, 0.0);
    for (float db : r->spectrogramDb)
        ASSERT_EQ(db, -160.0f);
    for (float db : r->meanSpectrumDb)
        ASSERT_EQ(db, -160.0f);
}

TEST(SpectralSpectrum, FullScaleSineAtABinCentreReadsZeroDbfs)
{
    // 1000 Hz is bin 32 of a 512-point FFT at 16 kHz; 400 + 98 x 160 samples fill 99 whole frames.
    const quint32 rate = 16000;
    const std::vector<float> x = sine(400 + 98 * 160, 1000.0, rate, 32767.0 / 32768.0);
    QString error;
    const Spectral::ResultPtr r = computeSpectral(x, rate, params(25, 10), &error);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->frames, 99u);
    const auto strongest = [](const float *row, quint32 bins) {
        return quint32(std::max_element(row, row + bins) - row);
    };
    EXPECT_EQ(strongest(r->meanSpectrumDb.data(), r->bins()), 32u);
    EXPECT_NEAR(r->meanSpectrumDb[32], 0.0, 0.01);
    for (quint64 f = 0; f < r->frames; ++f) {
        ASSERT_EQ(strongest(r->frameRow(f), r->bins()), 32u) << f;
        ASSERT_NEAR(r->frameRow(f)[32], 0.0, 0.01) << f;
    }
    // Far from the tone the periodic Hann leaves little: 2 kHz away is below -90 dBFS.
    EXPECT_LT(r->meanSpectrumDb[96], -90.0f);
}

TEST(SpectralSpectrum, DcAndNyquistBinsAreNotDoubled)
{
    // A constant 0.5 is all DC: bin 0 reads 0.5 (-6.02 dBFS) in every whole frame.
    QString error;
    const Spectral::ResultPtr r = computeSpectral(std::vector<float>(400, 0.5f), 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->frameRow(0)[0], 20.0 * std::log10(0.5), 1e-4);
    // Alternating +-0.5 is all Nyquist: the last bin reads 0.5 as well.
    std::vector<float> alternating(400);
    for (std::size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? -0.5f : 0.5f;
    const Spectral::ResultPtr n = computeSpectral(alternating, 16000, params(25, 10), &error);
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->frameRow(0)[n->bins() - 1], 20.0 * std::log10(0.5), 1e-4);
}

TEST(SpectralSpectrum, LastFrameIsZeroPadded)
{
    // 401 samples of a constant: frame 1 holds a single sample of the window (w[0] = 0), so it is silent.
    QString error;
    const Spectral::ResultPtr r = computeSpectral(std::vector<float>(401, 0.5f), 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->frames, 2u);
    EXPECT_GT(r->frameRow(0)[0], -7.0f);
    // Frame 1 starts at sample 160: 241 samples of the constant, then zeros, so it is weaker than frame 0.
    EXPECT_LT(r->frameRow(1)[0], r->frameRow(0)[0] - 1.0f);
}

TEST(SpectralEnvelope, OneBucketPerSampleBelow2048)
{
    std::vector<float> x(1000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(i) / 1000.0f - 0.5f;
    QString error;
    const Spectral::ResultPtr r = computeSpectral(x, 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->envelopeMin.size(), 1000u);
    ASSERT_EQ(r->envelopeMax.size(), 1000u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(r->envelopeMin[i], x[i]);
        ASSERT_EQ(r->envelopeMax[i], x[i]);
    }
}

TEST(SpectralEnvelope, At2048BucketsKeepsEachBucketsExtremes)
{
    // 4096 rising samples: bucket j holds samples 2j and 2j + 1.
    std::vector<float> ramp(4096);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4096.0f - 0.5f;
    QString error;
    const Spectral::ResultPtr r = computeSpectral(ramp, 16000, params(25, 10), &error);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->envelopeMin.size(), 2048u);
    for (std::size_t j = 0; j < 2048; ++j) {
        ASSERT_EQ(r->envelopeMin[j], ramp[2 * j]);
        ASSERT_EQ(r->envelopeMax[j], ramp[2 * j + 1]);
    }
    // 10000 samples: sample 5000 falls into bucket floor(5000 x 2048 / 10000) = 1024.
    std::vector<float> spike(10000, 0.0f);
    spike[5000] = 0.9f;
    spike[4999] = -0.7f; // bucket floor(4999 x 2048 / 10000) = 1023
    const Spectral::ResultPtr s = computeSpectral(spike, 16000, params(25, 10), &error);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->envelopeMax.size(), 2048u);
    EXPECT_EQ(s->envelopeMax[1024], 0.9f);
    EXPECT_EQ(s->envelopeMin[1024], 0.0f);
    EXPECT_EQ(s->envelopeMin[1023], -0.7f);
    EXPECT_EQ(s->envelopeMax[1023], 0.0f);
}

} // namespace
