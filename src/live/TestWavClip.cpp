/*
 * Checks the raw bytes of a chosen WAV file and extracts its samples for the Test WAV run. The
 * checks run in a fixed order: empty input, header parse, sample rate, channel count, then data
 * size. The first check that fails returns an empty pcm and a message for the log.
 */
#include "live/TestWavClip.h"

#include "engine/snx.h"
#include "live/SingleClipCapture.h"

TestWavClip testWavClip(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {QByteArray(), QStringLiteral("empty, unreadable or larger than 16 MiB")};
    QString error;
    const std::optional<WavInfo> info = parsePcm16Wav(bytes.constData(), bytes.size(), &error);
    if (!info)
        return {QByteArray(), error};
    if (info->sampleRate != quint32(snx::kSampleRate))
        return {QByteArray(), QStringLiteral("%1 Hz instead of 16000 Hz").arg(info->sampleRate)};
    if (info->channels != 1)
        return {QByteArray(), QStringLiteral("%1 channels instead of mono").arg(info->channels)};
    if (info->dataSize != quint64(SingleClipCapture::kClipBytes))
        return {QByteArray(), QStringLiteral("%1 data bytes instead of %2 (2 s)")
                                  .arg(info->dataSize)
                                  .arg(SingleClipCapture::kClipBytes)};
    // Copies exactly the 2 s of samples that start at the parsed data offset, so any bytes after
    // the data chunk are left out.
    return {bytes.mid(int(info->dataOffset), SingleClipCapture::kClipBytes), QString()};
}
