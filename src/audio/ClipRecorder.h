#pragma once

#include "audio/PcmClip.h"

#include <QString>

// The clip held in memory: recorded to a byte target (manual recorder, guided recording), opened from a
// WAV file, or saved to one. The buffer is reserved for the whole target when a capture begins, so that
// appending captured blocks does not allocate.
class ClipRecorder
{
public:
    const PcmClip &clip() const { return m_clip; }
    const QString &path() const { return m_path; }
    const QString &sourceText() const { return m_sourceText; }
    bool isUnsaved() const { return m_unsaved; }
    bool isRecording() const { return m_recording; }
    qint64 byteTarget() const { return m_byteTarget; }
    qint64 missingBytes() const { return m_recording ? m_byteTarget - m_clip.pcm.size() : 0; }

    // Empties the clip, takes over the format and starts recording towards the target.
    void begin(quint32 sampleRate, quint32 channels, qint64 byteTarget);
    // Appends at most the missing bytes, marks the clip unsaved and returns how many were taken.
    qint64 append(const char *data, qint64 size);
    // Ends a recording; the source text becomes the reason, "Recording finished" or "No PCM recorded".
    void finish(const QString &reason);
    void load(PcmClip clip, const QString &path);
    // A clip that lives in memory only and needs no saving (a dataset sample under review), with its label
    // as the source text.
    void hold(PcmClip clip, const QString &label);
    void markSaved(const QString &path);
    void clear();

    double recordedSeconds() const;
    // Recorded bytes per mille of the target.
    int progressPermille() const;
    // "16000 Hz | mono | PCM S16 LE | 1.000 s | 32000 B\n/path | reason", or the empty-clip text.
    QString infoText() const;

private:
    PcmClip m_clip;
    QString m_path;
    QString m_sourceText;
    bool m_unsaved = false;
    bool m_recording = false;
    qint64 m_byteTarget = 0;
};

// limit × rate × channels × 2 bytes, at most 64 MiB, rounded down to whole frames.
qint64 manualClipByteTarget(int limitSeconds, quint32 sampleRate, quint32 channels);
