#pragma once

#include "audio/AudioCapture.h"
#include "audio/AudioDevices.h"
#include "audio/AudioPort.h"
#include "audio/CaptureStatistics.h"
#include "audio/ClipRecorder.h"
#include "audio/MonitorRing.h"
#include "audio/Playback.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class ActivityCoordinator;

// The application's microphone and speaker: the selected input with its negotiated format, the monitor
// run with its statistics and ring, the clip buffer (manual recordings, guided captures, opened WAVs)
// and the playback output. One instance lives in the Workbench; the Recording tab shows it, other tabs
// use it through AudioPort.
class AudioStation : public AudioPort
{
    Q_OBJECT
public:
    // The reason a capture ends with when it reached its byte target without a backend error.
    static constexpr char kLimitReached[] = "Duration / memory limit reached";

    // Uses the system's audio devices unless a catalog is given. A running voice capture (an activity)
    // keeps the monitor from starting and the input format from changing.
    explicit AudioStation(const ActivityCoordinator &activities, std::unique_ptr<AudioDevices> devices = nullptr,
                          QObject *parent = nullptr);
    ~AudioStation() override;

    const AudioDevices &devices() const { return *m_devices; }

    // --- Input and output selection
    QString inputName() const { return m_inputName; }
    // Selects a microphone (remembered when not empty) and negotiates its format unless busy.
    void selectInput(const QString &name);
    // Negotiates the selected input's PCM16 format while nothing captures, plays or records a voice.
    bool renegotiate();
    QAudioFormat negotiatedFormat() const { return m_negotiated; }
    bool hasUsableFormat() const;
    QString outputName() const { return m_outputName; }
    void selectOutput(const QString &name);

    // --- Monitor
    // Starts the monitor; false with *error set when the device refused, false without when not allowed.
    bool startMonitor(QString *error = nullptr);
    // A non-empty reason marks a stop by the backend or another tab.
    void stopMonitor(const QString &reason = QString());
    bool isMonitorRunning() const { return m_monitorActive; }
    // The actual format of the current or last run (invalid before the first run).
    QAudioFormat runFormat() const { return m_runFormat; }
    QString captureStateText() const { return m_capture.stateText(); }
    std::optional<CaptureError> captureError() const { return m_capture.error(); }
    const CaptureStatistics &statistics() const { return m_stats; }
    // What the statistics display shows besides the counters; after a run, as the run ended.
    CaptureContext captureContext() const;
    const MonitorRing &monitorRing() const { return m_ring; }
    // The monitor runs, blocks came, but none for a while.
    bool isMonitorStale() const;

    // --- Clip buffer
    // Starts a fixed-length capture in the monitor's actual format; false when the monitor does not run,
    // a clip is already recorded, or the target is not a positive number of whole frames. A target that is
    // the clip's own length (a guided sample) is logged as a complete clip when reached; a limit (the
    // manual recorder's) as the limit that cut the recording.
    enum class Target { Limit, ClipLength };
    bool startClipCapture(qint64 byteTarget, Target target = Target::Limit);
    // Ends the capture (only while recording); clipFinished carries the reason.
    void finishClip(const QString &reason);
    const ClipRecorder &recorder() const { return m_recorder; }
    const PcmClip &clip() const { return m_recorder.clip(); }
    bool isClipUnsaved() const { return !m_recorder.clip().isEmpty() && m_recorder.isUnsaved(); }
    void loadClip(PcmClip clip, const QString &path);
    // Makes a saved, in-memory clip the current one, labelled (a dataset sample under review).
    void holdClip(PcmClip clip, const QString &label);
    void markClipSaved(const QString &path);
    void clearClip();

    // --- Playback
    bool isPlaying() const { return m_playback.isRunning(); }

    // Destruction of the window: stops playback and monitor silently, without log lines.
    void shutdown();

    // AudioPort
    bool startMicrophone() override;
    void stopMicrophone(const QString &reason) override { stopMonitor(reason); }
    bool isMicrophoneRunning() const override { return m_monitorActive; }
    std::optional<CaptureError> microphoneError() const override { return m_capture.error(); }
    QAudioFormat microphoneFormat() const override { return m_capture.format(); }
    QString microphoneName() const override { return m_inputName; }
    bool isClipRecording() const override { return m_recorder.isRecording(); }
    PlaybackStart startPlayback(const PcmClip &clip, PlaybackStopped onStopped = {}) override;
    void stopPlayback(const QString &reason) override;

signals:
    void logLine(const QString &line);
    void formatChanged();
    void monitorRunningChanged(bool running);
    // After the monitor stopped; a non-empty reason names a stop by the backend or another tab.
    void monitorStopped(const QString &reason);
    // After the bookkeeping of a 100 ms status update.
    void statusUpdated();
    // The stream stalled or resumed.
    void stallChanged(bool stalled);
    // The clip buffer, its path or its saved state changed.
    void clipChanged();
    // A clip capture ended with this reason (guided recording's branch).
    void clipFinished(const QString &reason);
    void playbackRunningChanged(bool running);
    void playbackProgress(int permille);
    // A playback ended; the text says why ("Playback finished", "Playback stopped", ...).
    void playbackStopped(const QString &text);

private:
    void onPcmBlock(const QByteArray &pcm);
    void statusUpdate();
    void logStateChanges();
    void watchStall(qint64 nowMs);
    void log(const QString &line) { emit logLine(line); }

    const ActivityCoordinator &m_activities;
    std::unique_ptr<AudioDevices> m_devices;
    QString m_inputName;
    QString m_outputName;

    AudioCapture m_capture;
    QAudioFormat m_negotiated;
    QAudioFormat m_runFormat;
    bool m_monitorActive = false;
    bool m_stoppingMonitor = false;
    QTimer m_statusTimer;
    QElapsedTimer m_elapsed;
    CaptureContext m_stoppedContext; // the statistics display of the last run, as it ended
    CaptureStatistics m_stats;
    MonitorRing m_ring;

    ClipRecorder m_recorder;
    Target m_clipTarget = Target::Limit;
    Playback m_playback;
    PlaybackStopped m_playbackStopped;
};
