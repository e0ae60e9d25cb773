/*
 * Builds PCM16 test audio, wraps it in a WAV header and writes matching wav/json pairs into a
 * guided folder. The sidecar takes its frame count, byte count, duration, hash and levels from the
 * same PCM bytes that go into the WAV, and then overlays the Sample's extra keys. ScriptedPlayback
 * is an AudioPort whose microphone never starts. It records each playback request, can refuse one
 * with a set message, and hands its stored stop callback the reason at most once.
 */
#pragma once

// A small dataset written by the test: sample pairs in guided/ of a saved project, and the scripted
// playback port and dialogs that a Dataset tab under test talks to.

#include "audio/AudioPort.h"
#include "audio/WavCodec.h"
#include "dataset/PcmMeasures.h"
#include "project/ProjectSession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQueue>
#include <QtMath>

#include <utility>

namespace fixture {

// PCM16 of a tone on every channel; `amplitude` 0 gives silence.
inline QByteArray tone(quint32 rate, quint32 channels, double seconds, double frequency, double amplitude = 8000)
{
    // Frames are truncated from rate times seconds, e.g. 48000 × 3.0 = 144000 frames; stereo at 2
    // bytes per sample gives 576000 bytes, and every channel of a frame gets the same interleaved
    // value at i × channels + c.
    const int frames = int(rate * seconds);
    QByteArray pcm(frames * int(channels) * 2, '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        for (quint32 c = 0; c < channels; ++c)
            samples[i * int(channels) + int(c)] = qint16(qRound(amplitude * qSin(2 * M_PI * frequency * i / rate)));
    return pcm;
}

inline QByteArray wavBytes(quint32 rate, quint32 channels, const QByteArray &pcm)
{
    // The header is sized from the PCM byte count and placed directly ahead of the PCM.
    return buildPcm16WavHeader(rate, channels, quint64(pcm.size())) + pcm;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed open or a short write aborts the whole test run through qFatal instead of leaving a
    // partial fixture behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

struct Sample {
    QString stem;
    QString classId;
    QString className;
    QString session;
    quint32 rate = 16000;
    quint32 channels = 1;
    QByteArray pcm;
    QJsonObject extra; // keys set on top of the sidecar
};

inline QJsonObject sidecarOf(const Sample &s)
{
    // Levels are measured on the raw PCM so the rms, peak and clipped values match what the
    // sidecar claims.
    const PcmLevels levels = measurePcmLevels(s.pcm.constData(), s.pcm.size());
    // Derived fields follow the PCM, e.g. a1: 64000 bytes gives 64000 / 2 = 32000 frames and 64000
    // / (16000 × 1 × 2) = 2.0 s.
    QJsonObject sidecar{{"schema", 1},
                        {"sample_id", s.stem},
                        {"class_id", s.classId},
                        {"class_name", s.className},
                        {"class_type", "command"},
                        {"session_id", s.session},
                        {"source", "guided_recording"},
                        {"split", "unassigned"},
                        {"utc", "2026-01-02T03:04:05.000Z"},
                        {"wav", s.stem + ".wav"},
                        {"sample_rate", qint64(s.rate)},
                        {"channels", qint64(s.channels)},
                        {"bits_per_sample", 16},
                        {"frames", s.pcm.size() / (2 * int(s.channels))},
                        {"pcm_bytes", s.pcm.size()},
                        {"duration_s", double(s.pcm.size()) / (s.rate * s.channels * 2)},
                        {"pcm_sha256", pcmSha256Hex(s.pcm.constData(), s.pcm.size())},
                        {"rms_linear", levels.rms},
                        {"peak_linear", levels.peak},
                        {"clipped_samples", levels.clipped}};
    // Extra keys are inserted last, so they add fields (e1's excluded flag) or replace any default
    // of the same name.
    for (auto it = s.extra.begin(); it != s.extra.end(); ++it)
        sidecar.insert(it.key(), it.value());
    return sidecar;
}

inline void writeSample(const QString &guidedDir, const Sample &s)
{
    // The WAV and its sidecar share the stem and the folder, which is what pairs them.
    writeFile(guidedDir + "/" + s.stem + ".wav", wavBytes(s.rate, s.channels, s.pcm));
    writeFile(guidedDir + "/" + s.stem + ".json", QJsonDocument(sidecarOf(s)).toJson());
}

} // namespace fixture

// A playback output that records what it was asked to play.
class ScriptedPlayback : public AudioPort
{
public:
    // Reported unchanged by isClipRecording.
    bool clipRecording = false;
    QString refusal; // a start error to report instead of playing
    PcmClip played;
    // Counts every startPlayback call, refused ones included.
    int starts = 0;
    QStringList stopReasons;
    PlaybackStopped onStopped;

    bool startMicrophone() override { return false; }
    void stopMicrophone(const QString &) override {}
    bool isMicrophoneRunning() const override { return false; }
    std::optional<CaptureError> microphoneError() const override { return std::nullopt; }
    QAudioFormat microphoneFormat() const override { return QAudioFormat(); }
    QString microphoneName() const override { return QString(); }
    bool isClipRecording() const override { return clipRecording; }
    PlaybackStart startPlayback(const PcmClip &clip, PlaybackStopped stopped) override
    {
        ++starts;
        // A refusal returns failure before the clip or the callback is stored.
        if (!refusal.isEmpty())
            return {false, refusal};
        played = clip;
        onStopped = std::move(stopped);
        return {true, QString()};
    }
    void stopPlayback(const QString &reason) override
    {
        stopReasons << reason;
        // std::exchange empties onStopped before notifying, so repeated stops report only once,
        // while stopReasons still records every call.
        if (auto notify = std::exchange(onStopped, PlaybackStopped()))
            notify(reason);
    }
};

