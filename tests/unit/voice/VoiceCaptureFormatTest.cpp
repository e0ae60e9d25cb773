/*
 * Checks which PCM16 format voiceCaptureFormat picks from a device whose support is exactly a list
 * of formats; the cases fix the preference order among rates and channel counts and show when no
 * format is chosen.
 */
#include "voice/VoiceCapture.h"

#include "audio/AudioDeviceCapabilities.h"
#include "audio/FormatNegotiation.h"

#include <gtest/gtest.h>

namespace {

// A format counts as supported only when it equals a listed one; the preferred format is the first
// listed, and the rate list and nearest format are empty.
struct ListedDevice final : AudioDeviceCapabilities {
    QList<QAudioFormat> supported;
    bool null = false;

    bool isNull() const override { return null; }
    bool isFormatSupported(const QAudioFormat &format) const override { return supported.contains(format); }
    QAudioFormat preferredFormat() const override { return supported.value(0); }
    QList<int> supportedSampleRates() const override { return {}; }
    QAudioFormat nearestFormat(const QAudioFormat &) const override { return {}; }
};

TEST(VoiceCaptureFormatTest, FirstSupportedFormatInResearchOrder)
{
    const struct {
        QList<QAudioFormat> supported;
        QAudioFormat expected;
    } cases[] = {
        {{pcm16Format(16000, 1), pcm16Format(48000, 1)}, pcm16Format(48000, 1)},
        {{pcm16Format(96000, 1), pcm16Format(8000, 1)}, pcm16Format(8000, 1)},
        {{pcm16Format(96000, 1)}, pcm16Format(96000, 1)},
        // Every mono rate comes before any stereo one.
        {{pcm16Format(48000, 2), pcm16Format(96000, 1)}, pcm16Format(96000, 1)},
        {{pcm16Format(44100, 2)}, pcm16Format(44100, 2)},
        {{pcm16Format(22050, 1), pcm16Format(11025, 2)}, QAudioFormat()},
        {{}, QAudioFormat()},
    };
    // 48 kHz mono beats 16 kHz mono, 8 kHz mono beats 96 kHz, any mono rate beats stereo, and
    // 22050 mono and 11025 stereo are not chosen at all, which gives an invalid format.
    for (const auto &c : cases) {
        ListedDevice device;
        device.supported = c.supported;
        EXPECT_EQ(voiceCaptureFormat(device), c.expected) << c.expected.sampleRate();
    }
}

TEST(VoiceCaptureFormatTest, NullDeviceHasNoFormat)
{
    // A null device yields no valid format even though it lists a supported one.
    ListedDevice device;
    device.null = true;
    device.supported = {pcm16Format(48000, 1)};
    EXPECT_FALSE(voiceCaptureFormat(device).isValid());
}

}  // namespace
