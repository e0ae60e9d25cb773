/*
 * Holds the one current clip with its path, source text, saved state and capture target. begin
 * starts a capture, append fills it up to the target, and finish closes it; load, hold, markSaved
 * and clear change the clip outside a capture.
 */
#include "audio/ClipRecorder.h"

#include "audio/FormatNegotiation.h"
#include "audio/WavCodec.h"

#include <QDir>

#include <algorithm>

void ClipRecorder::begin(quint32 sampleRate, quint32 channels, qint64 byteTarget)
{
    m_clip = PcmClip{sampleRate, channels, QByteArray()};
    // Reserves the whole target up front so appends do not reallocate.
    m_clip.pcm.reserve(int(byteTarget));
    m_path.clear();
    m_sourceText.clear();
    m_unsaved = false;
    m_byteTarget = byteTarget;
    m_recording = true;
}

qint64 ClipRecorder::append(const char *data, qint64 size)
{
    // Clamps to the bytes still missing, so the clip never exceeds its target.
    const qint64 taken = std::min(size, missingBytes());
    if (taken > 0)
        m_clip.pcm.append(data, int(taken));
    // Set even when nothing was taken.
    m_unsaved = true;
    return taken;
}

void ClipRecorder::finish(const QString &reason)
{
    m_recording = false;
    // An empty capture keeps no reason text; its source text says nothing was recorded.
    if (m_clip.isEmpty())
        m_sourceText = QStringLiteral("No PCM recorded");
    else
        m_sourceText = reason.isEmpty() ? QStringLiteral("Recording finished") : reason;
}

void ClipRecorder::load(PcmClip clip, const QString &path)
{
    m_clip = std::move(clip);
    m_path = path;
    m_sourceText = QStringLiteral("Loaded from WAV");
    m_unsaved = false;
    m_recording = false;
    m_byteTarget = 0;
}

void ClipRecorder::hold(PcmClip clip, const QString &label)
{
    // Same as a load without a path, so infoText shows "In memory" with the label.
    load(std::move(clip), QString());
    m_sourceText = label;
}

void ClipRecorder::markSaved(const QString &path)
{
    m_path = path;
    m_unsaved = false;
}

// Resets every member, including the recording flag and target, to its default.
void ClipRecorder::clear()
{
    *this = ClipRecorder();
}

double ClipRecorder::recordedSeconds() const
{
    const qint64 bytesPerSecond = qint64(m_clip.sampleRate) * m_clip.channels * 2;
    return bytesPerSecond > 0 ? double(m_clip.pcm.size()) / double(bytesPerSecond) : 0.0;
}

int ClipRecorder::progressPermille() const
{
    // Example: 48000 of 96000 target bytes give 500; without a target the progress is 0.
    return m_byteTarget > 0 ? int(qint64(m_clip.pcm.size()) * 1000 / m_byteTarget) : 0;
}

QString ClipRecorder::infoText() const
{
    if (m_clip.isEmpty())
        return m_sourceText.isEmpty() ? QStringLiteral("No clip in memory") : m_sourceText;
    const QString where = m_path.isEmpty() ? QStringLiteral("In memory") : QDir::toNativeSeparators(m_path);
    const QString source = m_sourceText.isEmpty() ? QString() : QStringLiteral(" | ") + m_sourceText;
    return QStringLiteral("%1 | %2 s | %3 B\n%4%5")
        .arg(pcm16FormatText(pcm16Format(int(m_clip.sampleRate), int(m_clip.channels))))
        .arg(QString::number(recordedSeconds(), 'f', 3))
        .arg(m_clip.pcm.size())
        .arg(where, source);
}

qint64 manualClipByteTarget(int limitSeconds, quint32 sampleRate, quint32 channels)
{
    const qint64 frameBytes = qint64(channels) * 2;
    if (frameBytes == 0)
        return 0;
    // Example: 10 s at 48000 Hz stereo wants 1920000 bytes, capped at kMaxPcmBytes.
    const qint64 wanted = std::min<qint64>(qint64(limitSeconds) * sampleRate * frameBytes, kMaxPcmBytes);
    // Rounds down to whole frames, which startClipCapture requires.
    return wanted - wanted % frameBytes;
}
