#include "voice/WavChannel.h"

#include "audio/WavCodec.h"

#include <QCryptographicHash>

bool readWavChannel(const QString &path, WavChannel *out, QString *error)
{
    WavChannel wav;
    WavInfo info;
    if (!readPcm16WavFile(path, &wav.bytes, &info, error))
        return false;
    std::vector<float> channel;
    const qint64 frames = qint64(info.dataSize / (2 * quint64(info.channels)));
    if (!extractChannel(wav.bytes.constData() + info.dataOffset, qint64(info.dataSize), info.channels, 0, frames,
                        &channel, error))
        return false;
    wav.rate = int(info.sampleRate);
    wav.channels = int(info.channels);
    wav.frames = frames;
    wav.samples.assign(channel.begin(), channel.end());
    *out = std::move(wav);
    return true;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
