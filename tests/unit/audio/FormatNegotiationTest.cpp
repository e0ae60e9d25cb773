/*
 * Runs negotiatePcm16Format against a FakeDevice whose answers are fixed per case. The cases check
 * the order in which candidate formats are tried and that an invalid format comes back when
 * nothing fits. Further tests check which formats count as usable PCM16 and how pcm16FormatText
 * names them.
 */
#include "audio/AudioDeviceCapabilities.h"
#include "audio/FormatNegotiation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A device that supports exactly the listed formats.
struct FakeDevice final : AudioDeviceCapabilities {
    // isFormatSupported is true only for formats in supported, so each case decides exactly which
    // candidates succeed. nearest is returned whatever the query.
    bool null = false;
    QList<QAudioFormat> supported;
    QAudioFormat preferred;
    QList<int> reportedRates;
    QAudioFormat nearest;

    bool isNull() const override { return null; }
    bool isFormatSupported(const QAudioFormat &format) const override { return supported.contains(format); }
    QAudioFormat preferredFormat() const override { return preferred; }
    QList<int> supportedSampleRates() const override { return reportedRates; }
    QAudioFormat nearestFormat(const QAudioFormat &) const override { return nearest; }
};

// Same rate and channels as pcm16Format, but with 32-bit float samples, a format the tests expect
// to be refused.
QAudioFormat floatFormat(int rate, int channels)
{
    QAudioFormat format = pcm16Format(rate, channels);
    format.setSampleSize(32);
    format.setSampleType(QAudioFormat::Float);
    return format;
}

struct NegotiationCase {
    std::string name;
    FakeDevice device;
    QAudioFormat expected; // invalid: nothing fits
};

// The device's preferred format is always stereo PCM16 at preferredRate, and rates is what
// supportedSampleRates reports.
FakeDevice device(QList<QAudioFormat> supported, int preferredRate = 48000, QList<int> rates = {},
                  QAudioFormat nearest = QAudioFormat())
{
    FakeDevice d;
    d.supported = std::move(supported);
    d.preferred = pcm16Format(preferredRate, 2);
    d.reportedRates = std::move(rates);
    d.nearest = std::move(nearest);
    return d;
}

std::vector<NegotiationCase> negotiationCases()
{
    // This null device supports the preferred format, yet an invalid format is still expected.
    FakeDevice null;
    null.null = true;
    null.supported = {preferredPcm16Format()};
    // The cases pin down the search order. preferredPcm16Format comes first, then mono at every
    // rate before any stereo. The device's preferred rate comes ahead of the common rates, and the
    // common rates are tried in their listed order, which puts 22050 before 8000. Reported rates
    // outside that list come next, skipping non-positive ones. nearestFormat is used last, and
    // only when it is usable PCM16 and supported.
    return {
        {"NullDevice", null, QAudioFormat()},
        {"PreferredFormatWins", device({pcm16Format(48000, 2), preferredPcm16Format()}), preferredPcm16Format()},
        {"EveryMonoRateBeforeAnyStereo", device({pcm16Format(48000, 2), pcm16Format(44100, 1)}),
         pcm16Format(44100, 1)},
        {"DevicePreferredRateComesFirst", device({pcm16Format(48000, 1), pcm16Format(32000, 1)}, 32000),
         pcm16Format(32000, 1)},
        {"CommonRatesInTheirOrder", device({pcm16Format(8000, 1), pcm16Format(22050, 1)}, 11025),
         pcm16Format(22050, 1)},
        {"StereoOnly", device({pcm16Format(96000, 2)}, 11025), pcm16Format(96000, 2)},
        {"ReportedRateOutsideTheCommonList", device({pcm16Format(11025, 1)}, 48000, {44100, 11025}),
         pcm16Format(11025, 1)},
        {"NonPositiveRatesAreSkipped", device({pcm16Format(12000, 1)}, 0, {-1, 0, 12000}), pcm16Format(12000, 1)},
        {"NearestFormatWhenUsableAndSupported", device({pcm16Format(12345, 1)}, 48000, {}, pcm16Format(12345, 1)),
         pcm16Format(12345, 1)},
        {"NearestFormatNotSupported", device({}, 48000, {}, pcm16Format(12345, 1)), QAudioFormat()},
        {"NearestFormatNotPcm16", device({floatFormat(48000, 1)}, 48000, {}, floatFormat(48000, 1)), QAudioFormat()},
        {"NothingFits", device({}), QAudioFormat()},
    };
}

class NegotiationTest : public testing::TestWithParam<NegotiationCase>
{
};

TEST_P(NegotiationTest, ChoosesTheExpectedFormat)
{
    const QAudioFormat chosen = negotiatePcm16Format(GetParam().device);
    // Rate and channel count are printed only on failure, to show what was chosen.
    EXPECT_EQ(chosen, GetParam().expected) << chosen.sampleRate() << " Hz, " << chosen.channelCount() << " ch";
    // Validity is checked separately, since the failing cases expect an invalid format.
    EXPECT_EQ(chosen.isValid(), GetParam().expected.isValid());
}

INSTANTIATE_TEST_SUITE_P(Devices, NegotiationTest, testing::ValuesIn(negotiationCases()),
                         [](const testing::TestParamInfo<NegotiationCase> &info) { return info.param.name; });

TEST(FormatText, NamesRateAndChannelsOfUsableFormats)
{
    EXPECT_EQ(pcm16FormatText(preferredPcm16Format()), "16000 Hz | mono | PCM S16 LE");
    EXPECT_EQ(pcm16FormatText(pcm16Format(48000, 2)), "48000 Hz | stereo | PCM S16 LE");
}

TEST(FormatText, RefusesEverythingElse)
{
    QAudioFormat bigEndian = preferredPcm16Format();
    bigEndian.setByteOrder(QAudioFormat::BigEndian);
    QAudioFormat unsignedSamples = preferredPcm16Format();
    unsignedSamples.setSampleType(QAudioFormat::UnSignedInt);
    QAudioFormat otherCodec = preferredPcm16Format();
    otherCodec.setCodec("audio/x-raw");
    // Each format breaks one requirement: an invalid format, three channels, a zero rate, float
    // samples, big-endian order, unsigned samples, or a different codec.
    for (const QAudioFormat &format : {QAudioFormat(), pcm16Format(16000, 3), pcm16Format(0, 1), floatFormat(16000, 1),
                                       bigEndian, unsignedSamples, otherCodec}) {
        EXPECT_FALSE(isUsablePcm16Format(format));
        EXPECT_EQ(pcm16FormatText(format), "Unavailable (PCM16 mono/stereo required)");
    }
}

} // namespace
