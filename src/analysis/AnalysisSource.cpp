/*
 * Wraps a clip of interleaved PCM16 for analysis and reads channels and Log-Mel features out of
 * it. makeAnalysisSource checks the layout, counts the full clip's frames and keeps only a prefix
 * of at most Spectral::kMaxSeconds; the channel and Log-Mel readers then work on that kept prefix
 * only.
 */
#include "analysis/AnalysisSource.h"

#include "analysis/SpectralAnalysis.h"
#include "audio/WavCodec.h"

#include <algorithm>

namespace {

constexpr quint32 kMaxChannels = 32;

} // namespace

QString AnalysisSource::description() const
{
    return QStringLiteral("%1 | %2 Hz | %3 ch | %4 s original")
        .arg(label)
        .arg(sampleRate)
        .arg(channels)
        .arg(fullSeconds(), 0, 'f', 3);
}

std::optional<AnalysisSource> makeAnalysisSource(const QByteArray &pcm, quint32 sampleRate, quint32 channels,
                                                 const QString &label, QString *error)
{
    // One frame is channels x 2 bytes, so empty data or a byte count that does not divide into
    // whole frames is refused.
    if (sampleRate < Spectral::kMinRate || sampleRate > Spectral::kMaxRate || channels < 1
        || channels > kMaxChannels || pcm.isEmpty() || pcm.size() % (qint64(channels) * 2) != 0) {
        if (error)
            *error = QStringLiteral("Invalid PCM format.");
        return std::nullopt;
    }
    AnalysisSource source;
    source.sampleRate = sampleRate;
    source.channels = channels;
    // Counted before trimming, so description() reports the original length.
    source.fullFrames = quint64(pcm.size()) / (quint64(channels) * 2);
    // Bytes per second (channels x rate x 2) times the second limit, widened first so the product
    // cannot overflow 32 bits; stereo at 48000 Hz gives 192000 bytes per second.
    const qint64 keptBytes = qint64(channels) * sampleRate * 2 * Spectral::kMaxSeconds;
    source.pcm = pcm.left(int(std::min<qint64>(pcm.size(), keptBytes)));
    source.label = label;
    return source;
}

bool analysisChannelSamples(const AnalysisSource &source, quint32 channel, std::vector<float> *samples,
                            QString *error)
{
    return extractChannel(source.pcm.constData(), source.pcm.size(), source.channels, channel,
                          qint64(source.sampleRate) * Spectral::kMaxSeconds, samples, error);
}

quint32 AnalysisSource::logMelOffsetMaximum() const
{
    if (sampleRate == 0)
        return 0;
    // Truncated to whole ms: 24000 kept frames at 16000 Hz give 1500 ms, less the window length,
    // or 0 when the window is longer.
    const quint64 keptMs = keptFrames() * 1000 / sampleRate;
    return keptMs > LogMel::kWindowMs ? quint32(keptMs - LogMel::kWindowMs) : 0;
}

LogMel::ResultPtr analysisLogMel(const AnalysisSource &source, quint32 channel, quint32 offsetMs, QString *error)
{
    return computeChannelLogMel(source.pcm.constData(), source.pcm.size(), source.sampleRate, source.channels,
                                channel, offsetMs, error);
}
