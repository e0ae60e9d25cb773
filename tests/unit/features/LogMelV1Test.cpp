/*
 * Tests the log-mel feature path from several sides. The windowed-sinc interpolator and the
 * resampler are each checked against a sum written out term by term. The crop offset and
 * valid-sample bookkeeping, the floor value for silence, the mel band points and where a tone
 * lands are checked through computeLogMel. Every refusal is pinned to its exact message. The PCM16
 * entry points, computeCentredLogMel and computeChannelLogMel, are then checked for channel
 * selection and layout limits. Small helpers build quantised tones and little-endian interleaved
 * PCM that these calls take as input.
 */
#include "features/LogMelV1.h"
#include "features/WindowedSinc.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <limits>
#include <random>

namespace {

const double kPi = std::acos(-1.0);
// Natural log of 1e-10, about -23.0259; silent input must give exactly this value in every cell
// and in the minimum and maximum.
const float kFloor = float(std::log(1e-10));

// Each sample is rounded to the nearest multiple of 1/32768, so the tone holds only values a
// 16-bit sample could carry.
std::vector<float> tone(std::size_t count, double hz, quint32 rate, double amplitude)
{
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = float(std::round(amplitude * std::sin(2.0 * kPi * hz * double(i) / rate) * 32768.0) / 32768.0);
    return x;
}

// Writes frame by frame, each channel's sample as two bytes, low byte first; the frame count comes
// from channels[0], so every channel must be at least that long.
QByteArray interleaved(const std::vector<std::vector<qint16>> &channels)
{
    QByteArray pcm;
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const auto &channel : channels) {
            pcm.append(char(quint16(channel[i]) & 0xff));
            pcm.append(char(quint16(channel[i]) >> 8));
        }
    return pcm;
}

// The interpolation sum written term by term with a library sine and cosine for every tap.
double directSinc(const std::vector<double> &x, double p, double c, double w)
{
    double norm = 0.0;
    double value = 0.0;
    // Taps cover every integer within w of p, ends included: p = 10.3 and w = 8 give k = 3 through
    // 18.
    for (auto k = std::ptrdiff_t(std::ceil(p - w)); k <= std::ptrdiff_t(std::floor(p + w)); ++k) {
        const double d = p - double(k);
        // The sinc is taken as exactly 1 when d times c is near zero, which avoids dividing zero
        // by zero on whole positions.
        const double s = std::fabs(d * c) < 1e-12 ? 1.0 : std::sin(kPi * d * c) / (kPi * d * c);
        // A raised-cosine window over the half-width times the sinc scaled by c gives the tap
        // weight.
        const double g = (0.5 + 0.5 * std::cos(kPi * d / w)) * s * c;
        // The weight of every tap enters the normaliser, even for k outside the signal, so samples
        // past either end count as zeros while the divisor keeps its full sum.
        norm += g;
        if (k >= 0 && k < std::ptrdiff_t(x.size()))
            value += x[size_t(k)] * g;
    }
    // A window whose weights sum to about zero gives 0 instead of a division blow-up.
    return std::fabs(norm) > 1e-12 ? value / norm : 0.0;
}

// The cutoff and half-width go unchanged to both WindowedSinc and directSinc; the resampling cases
// use a half-width of 24 / cutoff, the speed cases 8 times the speed.
struct SincCase {
    const char *name;
    double cutoff;
    double halfWidth;
};

class SincAgainstDirect : public ::testing::TestWithParam<SincCase> {};

TEST_P(SincAgainstDirect, RotatedTapsMatchLibraryTrigonometry)
{
    const SincCase c = GetParam();
    // Fixed seeds make the 4000-sample signal and the 3000 positions the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    std::vector<double> x(4000);
    for (double &v : x)
        v = sample(random);
    WindowedSinc sinc(c.cutoff, c.halfWidth);
    // Positions reach two half-widths past each end, so some windows lie partly or wholly outside
    // the signal and exercise the zero-padding path.
    std::uniform_real_distribution<double> position(-2.0 * c.halfWidth, double(x.size()) + 2.0 * c.halfWidth);
    double worst = 0.0;
    for (int i = 0; i < 3000; ++i) {
        // Whole positions, positions a hair away from whole ones, and arbitrary ones.
        double p = position(random);
        if (i % 3 == 0)
            p = std::round(p);
        else if (i % 3 == 1)
            p = std::round(p) + 1e-9 * (i % 7 - 3);
        worst = std::max(worst, std::fabs(sinc.at(x.data(), std::ptrdiff_t(x.size()), p) - directSinc(x, p, c.cutoff, c.halfWidth)));
    }
    EXPECT_LT(worst, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cutoffs, SincAgainstDirect,
    ::testing::Values(SincCase{"upsampling8k", 0.94, 24.0 / 0.94}, SincCase{"from48k", 0.94 / 3.0, 24.0 * 3.0 / 0.94},
                      SincCase{"from384k", 0.94 / 24.0, 24.0 * 24.0 / 0.94}, SincCase{"fasterSpeed", 1.0 / 1.2, 8.0 * 1.2},
                      SincCase{"slowerSpeed", 1.0, 8.0}),
    [](const auto &info) { return std::string(info.param.name); });

struct ResampleCase {
    const char *name;
    quint32 rate;
    std::size_t samples;
    quint32 offsetMs;
};

class ResampleAgainstDirect : public ::testing::TestWithParam<ResampleCase> {};

// Every output of the resampler against the interpolation sum at u = rate (16 offset + j) / 16000 written
// out term by term, for rates whose tap rows are kept per phase and for one whose rows are recomputed.
// The direct sum takes d = u - k from u rounded to a double (off by up to half a unit in its last place,
// a few 1e-12 for these positions); the rows take the exact fraction, hence the 1e-10 bound.
TEST_P(ResampleAgainstDirect, EveryOutputMatches)
{
    const ResampleCase c = GetParam();
    // Seeding with the rate gives each case its own repeatable signal.
    std::mt19937 random(c.rate);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<float> x(c.samples);
    // Inputs are whole multiples of 1/32768 in [-1, 1), the values decoded PCM16 would give.
    for (float &v : x)
        v = float(sample(random)) / 32768.0f;
    quint64 valid = 0;
    // resampleWindow sets valid to the count of leading outputs that lie inside the source; only
    // those are compared.
    const std::vector<double> y = LogMel::resampleWindow(x, c.rate, c.offsetMs, &valid);
    const std::vector<double> source(x.begin(), x.end());
    // For 48 kHz this is 0.94 / 3, about 0.3133, giving a half-width of about 76.6 source samples;
    // for 8 kHz the cutoff stays 0.94.
    const double cutoff = 0.94 * std::min(1.0, 16000.0 / c.rate);
    double worst = 0.0;
    for (quint64 j = 0; j < valid; ++j) {
        // The product is formed in integers before the single division: 22050 Hz, 300 ms, j = 0
        // gives 22050 × 4800 / 16000 = 6615.
        const double u = double(quint64(c.rate) * (16 * quint64(c.offsetMs) + j)) / 16000.0;
        worst = std::max(worst, std::fabs(y[j] - directSinc(source, u, cutoff, 24.0 / cutoff)));
    }
    EXPECT_LT(worst, 1e-10);
    // At least 1000 compared outputs keeps the test from passing on an almost empty window.
    EXPECT_GT(valid, 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ResampleAgainstDirect,
    ::testing::Values(ResampleCase{"rate8k", 8000, 12000, 0}, ResampleCase{"rate22k05", 22050, 40000, 300},
                      ResampleCase{"rate44k1", 44100, 60000, 250}, ResampleCase{"rate48k", 48000, 72000, 0},
                      ResampleCase{"rate44k101", 44101, 50000, 100},
                      ResampleCase{"rate383k999Uncached", 383999, 60000, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct CropCase {
    const char *name;
    quint32 rate;
    quint64 frames;
    quint32 offsetMs;
    quint64 validSamples;
};

class CentredCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(CentredCrop, OffsetAndValidSamples)
{
    const CropCase c = GetParam();
    // The cases fit floor((duration ms - 1500) / 2) when positive and 0 otherwise: 2000 ms gives
    // 250, 1501 ms gives 0, 1502 ms gives 1, 10 s gives 4250.
    EXPECT_EQ(LogMel::centreOffsetMs(c.frames, c.rate), c.offsetMs);
    const std::vector<float> x = tone(c.frames, 440.0, c.rate, 0.5);
    QString error;
    const LogMel::ResultPtr r = computeLogMel(x, c.rate, c.offsetMs, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->offsetMs, c.offsetMs);
    // validSamples counts 16 kHz outputs capped at 24000, so a 1 s clip at any rate gives 16000.
    EXPECT_EQ(r->validSamples, c.validSamples);
    EXPECT_EQ(r->sourceRate, c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, CentredCrop,
    ::testing::Values(CropCase{"twoSeconds16k", 16000, 32000, 250, 24000}, CropCase{"short16k", 16000, 19200, 0, 19200},
                      CropCase{"oneSecond16k", 16000, 16000, 0, 16000}, CropCase{"threeSeconds48k", 48000, 144000, 750, 24000},
                      CropCase{"exactly1500ms", 16000, 24000, 0, 24000}, CropCase{"ms1501", 16000, 24016, 0, 24000},
                      CropCase{"ms1502", 16000, 24032, 1, 24000}, CropCase{"short44k", 44100, 44100, 0, 16000},
                      CropCase{"short8k", 8000, 8000, 0, 16000}, CropCase{"tenSeconds384k", 384000, 3840000, 4250, 24000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LogMelV1, ShortClipLeavesZerosAfterItsEnd)
{
    // 19200 samples at 16 kHz is 1.2 s, shorter than the 24000-sample window.
    const std::vector<float> x(19200, 0.25f);
    quint64 valid = 0;
    const std::vector<double> y = LogMel::resampleWindow(x, 16000, 0, &valid);
    EXPECT_EQ(valid, 19200u);
    // At 16 kHz the source value comes through exactly, with no interpolation error.
    EXPECT_EQ(y[19199], 0.25);
    for (std::size_t j = 19200; j < y.size(); ++j)
        ASSERT_EQ(y[j], 0.0) << j;
}

// 250 ms at 16 kHz is 4000 samples, and 36000 remain after the offset, so valid caps at 24000 and
// each output equals a source sample exactly.
TEST(LogMelV1, SixteenKilohertzTakesSamplesFromTheOffset)
{
    std::vector<float> x(40000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(int(i % 2001) - 1000) / 32768.0f;
    quint64 valid = 0;
    const std::vector<double> y = LogMel::resampleWindow(x, 16000, 250, &valid);
    EXPECT_EQ(valid, 24000u);
    for (std::size_t j = 0; j < y.size(); ++j)
        ASSERT_EQ(y[j], double(x[4000 + j])) << j;
}

TEST(LogMelV1, SilenceGivesTheFloorEverywhere)
{
    // Two seconds of zeros at each rate, so all three resampler cutoffs see silence.
    for (quint32 rate : {8000u, 16000u, 48000u}) {
        QString error;
        const LogMel::ResultPtr r = computeLogMel(std::vector<float>(rate * 2, 0.0f), rate, 250, &error);
        ASSERT_TRUE(r) << error.toStdString();
        ASSERT_EQ(r->values.size(), size_t(LogMel::kValues));
        for (float v : r->values)
            ASSERT_EQ(v, kFloor);
        EXPECT_EQ(r->minValue, kFloor);
        EXPECT_EQ(r->maxValue, kFloor);
        EXPECT_NEAR(r->minValue, -23.0259f, 1e-4f);
    }
}

TEST(LogMelV1, MelPointsHaveFixedEndsAndRise)
{
    const std::vector<double> &f = LogMel::melPointsHz();
    // 42 points strictly rising from 0 to 8000 Hz bound 40 triangles.
    ASSERT_EQ(f.size(), 42u);
    EXPECT_EQ(f.front(), 0.0);
    EXPECT_EQ(f.back(), 8000.0);
    for (std::size_t i = 1; i < f.size(); ++i)
        EXPECT_GT(f[i], f[i - 1]);
    QString error;
    const LogMel::ResultPtr r = computeLogMel(std::vector<float>(16000, 0.0f), 16000, 0, &error);
    ASSERT_TRUE(r);
    // Band centres are the 40 inner points, without the two ends.
    EXPECT_EQ(r->bandCentresHz, std::vector<double>(f.begin() + 1, f.end() - 1));
}

// A tone lands in the band whose triangle peaks nearest to it, at every source rate; the resampler keeps
// the in-band level, so the loudest value agrees across rates.
TEST(LogMelV1, ToneLandsInItsBandAtEveryRate)
{
    const std::vector<double> &f = LogMel::melPointsHz();
    int expectedBand = 0;
    // The chosen band is the one whose peak f[m + 1] lies nearest 1000 Hz; on a tie the lower
    // index stays.
    for (int m = 0; m < LogMel::kBands; ++m)
        if (std::fabs(f[size_t(m) + 1] - 1000.0) < std::fabs(f[size_t(expectedBand) + 1] - 1000.0))
            expectedBand = m;
    std::vector<float> peaks;
    for (quint32 rate : {8000u, 16000u, 22050u, 44100u, 48000u}) {
        QString error;
        const LogMel::ResultPtr r = computeLogMel(tone(rate * 2, 1000.0, rate, 0.5), rate, 250, &error);
        ASSERT_TRUE(r) << error.toStdString();
        // Frame 70 is one frame of kBands values, read from the flat array at offset 70 times
        // kBands.
        const float *frame = r->values.data() + 70 * LogMel::kBands;
        EXPECT_EQ(std::max_element(frame, frame + LogMel::kBands) - frame, expectedBand) << rate;
        peaks.push_back(r->maxValue);
    }
    for (float peak : peaks)
        EXPECT_NEAR(peak, peaks[1], 0.05f);
}

struct RefusalCase {
    const char *name;
    std::size_t samples;
    quint32 rate;
    quint32 offsetMs;
    float badSample;
    const char *message;
};

class LogMelRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LogMelRefusal, Message)
{
    const RefusalCase c = GetParam();
    std::vector<float> x(c.samples, 0.0f);
    // The bad value sits in the middle so the check must scan the whole buffer; an empty buffer
    // has nowhere to put it.
    if (!x.empty())
        x[x.size() / 2] = c.badSample;
    QString error;
    EXPECT_FALSE(computeLogMel(x, c.rate, c.offsetMs, &error));
    EXPECT_EQ(error.toStdString(), c.message);
}

const char kRateMessage[] = "Invalid source rate or duration (maximum 10 seconds)";
const char kOffsetMessage[] = "Offset lies outside source audio";
const char kSampleMessage[] = "Invalid normalized PCM sample";

// The cases show the limits: rates 999 and 384001 are refused, 160001 samples at 16 kHz exceed 10
// s, and an offset equal to the duration is refused. An empty clip gets the offset message, not
// the duration one.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LogMelRefusal,
    ::testing::Values(RefusalCase{"rateTooLow", 1000, 999, 0, 0.0f, kRateMessage},
                      RefusalCase{"rateTooHigh", 1000, 384001, 0, 0.0f, kRateMessage},
                      RefusalCase{"longerThanTenSeconds", 160001, 16000, 0, 0.0f, kRateMessage},
                      RefusalCase{"empty", 0, 16000, 0, 0.0f, kOffsetMessage},
                      RefusalCase{"offsetAtEnd", 16000, 16000, 1000, 0.0f, kOffsetMessage},
                      RefusalCase{"notANumber", 16000, 16000, 0, std::numeric_limits<float>::quiet_NaN(), kSampleMessage},
                      RefusalCase{"infinite", 16000, 16000, 0, std::numeric_limits<float>::infinity(), kSampleMessage},
                      RefusalCase{"aboveOne", 16000, 16000, 0, 1.0001f, kSampleMessage}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LogMelV1, OffsetJustInsideTheSourceIsAccepted)
{
    QString error;
    // 16001 samples at 16 kHz last 1000.0625 ms, so a 1000 ms offset leaves one sample to
    // resample.
    const LogMel::ResultPtr r = computeLogMel(std::vector<float>(16001, 1.0f), 16000, 1000, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->validSamples, 1u);
}

struct PcmRefusalCase {
    const char *name;
    qint64 bytes;
    quint32 rate;
    quint32 channels;
    const char *message;
};

class CentredPcmRefusal : public ::testing::TestWithParam<PcmRefusalCase> {};

TEST_P(CentredPcmRefusal, Message)
{
    const PcmRefusalCase c = GetParam();
    const QByteArray pcm(int(c.bytes), '\0');
    QString error;
    EXPECT_FALSE(computeCentredLogMel(pcm.constData(), c.bytes, c.rate, c.channels, &error));
    EXPECT_EQ(error.toStdString(), c.message);
}

// The byte count must be positive, even and a whole number of frames; 0 and 33 channels and rate
// 999 are refused. Eleven seconds is refused outright here with its own message, unlike the
// channel form below.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CentredPcmRefusal,
    ::testing::Values(PcmRefusalCase{"empty", 0, 16000, 1, "Invalid PCM"}, PcmRefusalCase{"oddBytes", 3, 16000, 1, "Invalid PCM"},
                      PcmRefusalCase{"partialFrame", 6, 16000, 2, "Invalid PCM"},
                      PcmRefusalCase{"noChannels", 4, 16000, 0, "Invalid PCM"},
                      PcmRefusalCase{"tooManyChannels", 66, 16000, 33, "Invalid PCM"},
                      PcmRefusalCase{"rate", 4, 999, 1, "Invalid PCM"},
                      PcmRefusalCase{"elevenSeconds", 2 * 8000 * 11, 8000, 1, "WAV longer than 10 seconds: review/cut explicitly"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LogMelV1, CentredFeatureTakesTheFirstChannel)
{
    // Three seconds at 16 kHz gives a centred offset of (3000 - 1500) / 2 = 750 ms; the loud
    // pattern spans -10000 to 9999.
    std::vector<qint16> silent(48000, 0);
    std::vector<qint16> loud(48000);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = qint16((i * 7919) % 20000 - 10000);
    QString error;
    QByteArray pcm = interleaved({silent, loud});
    LogMel::ResultPtr r = computeCentredLogMel(pcm.constData(), pcm.size(), 16000, 2, &error);
    ASSERT_TRUE(r) << error.toStdString();
    // Only the first channel counts: a silent first channel gives the floor even with a loud
    // second one.
    EXPECT_EQ(r->maxValue, kFloor);
    EXPECT_EQ(r->offsetMs, 750u);
    pcm = interleaved({loud, silent});
    r = computeCentredLogMel(pcm.constData(), pcm.size(), 16000, 2, &error);
    ASSERT_TRUE(r);
    EXPECT_GT(r->maxValue, kFloor + 10.0f);
}

} // namespace

namespace {

TEST(LogMelV1, ChannelFormTakesTheChosenChannelOfTheFirstTenSeconds)
{
    // 88000 frames at 8 kHz is 11 s.
    std::vector<qint16> silent(88000, 0);
    std::vector<qint16> loud(88000);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = qint16((i * 7919) % 20000 - 10000);
    const QByteArray pcm = interleaved({silent, loud});
    QString error;
    // 11 s at 8 kHz: the first 10 s are kept and the window is centred on them.
    LogMel::ResultPtr r = computeChannelLogMel(pcm.constData(), pcm.size(), 8000, 2, 1, std::nullopt, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->channel, 1u);
    // Centring on the first 10 s gives (10000 - 1500) / 2 = 4250 ms.
    EXPECT_EQ(r->offsetMs, 4250u);
    EXPECT_GT(r->maxValue, kFloor + 10.0f);
    r = computeChannelLogMel(pcm.constData(), pcm.size(), 8000, 2, 0, 9000u, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->channel, 0u);
    EXPECT_EQ(r->offsetMs, 9000u);
    // A 9000 ms offset leaves 1000 ms of the kept 10 s, which is 16000 outputs.
    EXPECT_EQ(r->validSamples, 16000u);
    EXPECT_EQ(r->maxValue, kFloor);
    // 10000 ms lies inside the 11 s buffer but at the end of the kept 10 s, so the cut is applied
    // before the offset check.
    EXPECT_FALSE(computeChannelLogMel(pcm.constData(), pcm.size(), 8000, 2, 1, 10000u, &error));
    EXPECT_EQ(error, "Offset lies outside source audio");
    // Channel 2 is out of range for a two-channel buffer.
    EXPECT_FALSE(computeChannelLogMel(pcm.constData(), pcm.size(), 8000, 2, 2, std::nullopt, &error));
    EXPECT_EQ(error, "Invalid PCM16 data/channel");
}

} // namespace
