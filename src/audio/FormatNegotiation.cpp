/*
 * Builds and checks signed 16-bit little-endian PCM formats and picks one that a capture device
 * supports. negotiatePcm16Format tries 16 kHz mono first, then each candidate rate in mono and
 * then in stereo, then the device's nearest format. When nothing fits it returns a
 * default-constructed, invalid QAudioFormat. pcm16FormatText labels only formats that
 * isUsablePcm16Format accepts.
 */
#include "audio/FormatNegotiation.h"

#include "audio/AudioDeviceCapabilities.h"

QAudioFormat pcm16Format(int sampleRate, int channelCount)
{
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(sampleRate);
    format.setChannelCount(channelCount);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    return format;
}

QAudioFormat preferredPcm16Format()
{
    return pcm16Format(16000, 1);
}

bool isUsablePcm16Format(const QAudioFormat &format)
{
    return format.isValid() && format.codec() == QLatin1String("audio/pcm") && format.sampleSize() == 16
        && format.sampleType() == QAudioFormat::SignedInt && format.byteOrder() == QAudioFormat::LittleEndian
        && (format.channelCount() == 1 || format.channelCount() == 2) && format.sampleRate() > 0;
}

namespace {

// The device's own rate, the common rates, then whatever else the device lists, each once.
QList<int> candidateRates(const AudioDeviceCapabilities &device)
{
    // The device's own preferred rate leads, so a rate it already runs at is probed first; rates
    // from supportedSampleRates are appended only when not already listed.
    QList<int> rates{device.preferredFormat().sampleRate(), 48000, 44100, 32000, 24000, 22050, 16000, 8000, 96000};
    for (int rate : device.supportedSampleRates())
        if (!rates.contains(rate))
            rates << rate;
    return rates;
}

} // namespace

QAudioFormat negotiatePcm16Format(const AudioDeviceCapabilities &device)
{
    if (device.isNull())
        return {};
    const QAudioFormat preferred = preferredPcm16Format();
    if (device.isFormatSupported(preferred))
        return preferred;
    const QList<int> rates = candidateRates(device);
    // Channels form the outer loop, so mono at 8000 Hz is chosen over stereo at 48000 Hz whenever
    // both are supported.
    for (int channels : {1, 2}) {
        for (int rate : rates) {
            // A device without a preferred format contributes a non-positive rate, which would
            // only give an unusable candidate, so it is skipped.
            if (rate <= 0)
                continue;
            const QAudioFormat candidate = pcm16Format(rate, channels);
            if (device.isFormatSupported(candidate))
                return candidate;
        }
    }
    // nearestFormat may change codec, sample size or byte order, so it is taken only when it still
    // passes isUsablePcm16Format and the device confirms it.
    const QAudioFormat nearest = device.nearestFormat(preferred);
    if (isUsablePcm16Format(nearest) && device.isFormatSupported(nearest))
        return nearest;
    return {};
}

QString pcm16FormatText(const QAudioFormat &format)
{
    if (!isUsablePcm16Format(format))
        return QStringLiteral("Unavailable (PCM16 mono/stereo required)");
    return QStringLiteral("%1 Hz | %2 | PCM S16 LE")
        .arg(format.sampleRate())
        .arg(format.channelCount() == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
}
