/*
 * Loads a PCM16 WAV from disk or from memory into a WavChannel: the codec checks the header,
 * extractChannel pulls out the first channel, and the raw bytes are kept for sha256Hex.
 */
#include "voice/WavChannel.h"

#include "audio/WavCodec.h"

#include <QCryptographicHash>

bool readWavChannel(const QString &path, WavChannel *out, QString *error)
{
    QByteArray bytes;
    WavInfo info;
    return readPcm16WavFile(path, &bytes, &info, error) && parseWavChannel(bytes, out, error);
}

bool parseWavChannel(const QByteArray &bytes, WavChannel *out, QString *error)
{
    const std::optional<WavInfo> info = parsePcm16Wav(bytes.constData(), bytes.size(), error);
    if (!info)
        return false;
    std::vector<float> channel;
    // Two bytes per sample per channel: 96000 data bytes in stereo give 24000 frames.
    const qint64 frames = qint64(info->dataSize / (2 * quint64(info->channels)));
    if (!extractChannel(bytes.constData() + info->dataOffset, qint64(info->dataSize), info->channels, 0, frames,
                        &channel, error))
        return false;
    // out is written only after both steps succeed.
    out->bytes = bytes;
    out->rate = int(info->sampleRate);
    out->channels = int(info->channels);
    out->frames = frames;
    out->samples.assign(channel.begin(), channel.end());
    return true;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
