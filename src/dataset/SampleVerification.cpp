/*
 * Checks a WAV against its sidecar and derives the advisory quality flags. verifySamplePcm
 * compares format before hash, readCheckedSample wraps a read with that comparison for callers
 * that need the PCM, and qualityFlags turns duration, format, levels, session and edge activity
 * into texts.
 */
#include "dataset/SampleVerification.h"

#include "dataset/SampleRecord.h"
#include "dataset/SampleScan.h"
#include "dataset/Sidecar.h"

#include <QFileInfo>

namespace {

constexpr double kLowRmsLinear = 0.00316227766; // -50 dBFS

bool formatMatches(const Sidecar &sidecar, const WavInfo &info)
{
    // Every field must match exactly, and frames must equal the data bytes divided by two bytes
    // per channel: 64000 data bytes in mono give 32000 frames.
    return quint32(sidecar.sampleRate.value_or(0)) == info.sampleRate
        && quint32(sidecar.channels.value_or(0)) == info.channels && sidecar.bitsPerSample == 16
        && sidecar.pcmBytes.value_or(-1.0) == double(info.dataSize)
        && sidecar.frames.value_or(-1.0) == double(info.dataSize / (quint64(info.channels) * 2));
}

} // namespace

QString verifySamplePcm(const Sidecar &sidecar, const QByteArray &fileBytes, const WavInfo &info)
{
    // The format is checked first, so a length mismatch is reported without hashing the data.
    if (!formatMatches(sidecar, info))
        return kPcmFormatMismatch;
    const char *pcm = fileBytes.constData() + info.dataOffset;
    if (pcmSha256Hex(pcm, qint64(info.dataSize)) != sidecarText(sidecar.pcmSha256))
        return kPcmHashMismatch;
    return QString();
}

QStringList qualityFlags(const WavInfo &info, const PcmLevels &levels, bool backgroundClass,
                         const QString &sessionId, const FrameActivity &edges)
{
    QStringList flags;
    if (levels.clipped > 0)
        flags << QStringLiteral("Clipping: %1 samples").arg(levels.clipped);
    // Seconds from the byte count: 64000 bytes at 16000 Hz mono give 2.0 s, inside the range, so
    // no length flag is added.
    const double duration = double(info.dataSize) / (double(info.sampleRate) * 2.0 * double(info.channels));
    if (duration < 1.5)
        flags << QStringLiteral("Shorter than 1.5 s (padding)");
    else if (duration > 2.5)
        flags << QStringLiteral("Longer than 2.5 s (crop review)");
    if (info.sampleRate != 16000)
        flags << QStringLiteral("Resampling needed");
    if (info.channels > 1)
        flags << QStringLiteral("Channel selection needed");
    // Background classes skip this flag and the edge warnings, since their samples may be quiet
    // and have no speech to cut off.
    if (levels.rms < kLowRmsLinear && !backgroundClass)
        flags << QStringLiteral("Low RMS (< -50 dBFS)");
    if (sessionId.isEmpty())
        flags << QStringLiteral("Missing session ID");
    if (!backgroundClass)
        flags << edgeActivityWarnings(edges);
    return flags;
}

bool isBackgroundClass(const QVector<ClassRecord> &vocabulary, const QString &classId)
{
    const ClassRecord *entry = findVocabularyClass(vocabulary, classId);
    return entry && entry->type == snx::ClassType::Background;
}

bool readCheckedSample(const SampleRecord &record, PcmClip *clip, QString *error)
{
    if (QFileInfo(record.wavPath).isSymLink()) {
        *error = kSymbolicLinkIssue;
        return false;
    }
    QByteArray bytes;
    WavInfo info;
    if (!readPcm16WavFile(record.wavPath, &bytes, &info, error))
        return false;
    const QString mismatch = verifySamplePcm(record.sidecar, bytes, info);
    if (!mismatch.isEmpty()) {
        *error = mismatch;
        return false;
    }
    *clip = PcmClip{info.sampleRate, info.channels, bytes.mid(int(info.dataOffset), int(info.dataSize))};
    return true;
}
