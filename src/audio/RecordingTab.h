#pragma once

#include "audio/AudioCapture.h"
#include "audio/AudioDevices.h"
#include "audio/CaptureStatistics.h"
#include "audio/ClipRecorder.h"
#include "audio/MicrophoneSection.h"
#include "audio/MonitorRing.h"
#include "audio/Playback.h"
#include "audio/RecorderSection.h"
#include "audio/SignalMonitorView.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class Workbench;

// The Recording tab's microphone section, raw-PCM signal monitor, manual WAV recorder and playback.
//
// Other tabs use it through the public operations below: the clip buffer (guided recording fills it with a
// fixed-length capture), the monitor and its blocks (live and guided tests), and the playback output
// (guided, dataset and review playback).
class RecordingTab : public QObject
{
    Q_OBJECT
public:
    // Guided recording's phase as the recorder needs it: 0 idle, 1 countdown, 2 capture, 3 review.
    using GuidedPhase = std::function<int()>;
    using TextProvider = std::function<QString()>;
    using PlaybackStopped = std::function<void(const QString &reason)>;

    // Fills recordingPane (microphone section), signalGroup (monitor) and wavPane (manual recorder).
    // Uses the system's audio devices unless a catalog is given.
    RecordingTab(Workbench &workbench, QWidget *recordingPane, QWidget *signalGroup, QWidget *wavPane,
                 std::unique_ptr<AudioDevices> devices = nullptr);
    ~RecordingTab() override;

    // Hooks set by the window: the dataset path and workspace texts of the Project tab, and the guided phase.
    void setDirectoryProviders(TextProvider datasetPath, TextProvider workspace);
    void setGuidedPhase(GuidedPhase phase);

    // --- Microphone and monitor
    void refreshInputDevices();
    // Negotiates and shows the selected device's format while nothing captures or plays.
    void refreshFormatDisplay();
    // Runs Start monitor; returns whether the monitor runs afterwards.
    bool startMonitor();
    // Stops the monitor; a non-empty reason marks a stop by the backend or another tab.
    void stopMonitor(const QString &reason = QString());
    bool isMonitorRunning() const { return m_monitorActive; }
    QString selectedInputName() const;
    QAudioDeviceInfo selectedInputDevice() const;
    QAudioFormat negotiatedFormat() const { return m_negotiated; }
    QAudioFormat actualFormat() const { return m_capture.format(); } // invalid while stopped
    QString captureErrorText() const { return m_capture.errorText(); }
    const CaptureStatistics &statistics() const { return m_stats; }
    const MonitorRing &monitorRing() const { return m_ring; }

    // --- Clip buffer
    // Starts a fixed-length capture into the clip in the capture's actual format; false when the monitor
    // does not run, a clip is already being recorded, or the target is not a positive number of frames.
    bool startClipCapture(qint64 byteTarget);
    // Ends the capture (only while recording): guided recording hears it through clipFinished.
    void finishClip(const QString &reason);
    bool isClipRecording() const { return m_recorder.isRecording(); }
    bool isClipUnsaved() const { return !m_recorder.clip().isEmpty() && m_recorder.isUnsaved(); }
    const PcmClip &clip() const { return m_recorder.clip(); }
    // The file the clip was opened from or saved to; empty while it only lives in memory.
    const QString &clipPath() const { return m_recorder.path(); }
    // The folder Save WAV and Open WAV start in (empty when there is none).
    QString defaultDirectory() const;
    qint64 clipByteTarget() const { return m_recorder.byteTarget(); }
    void clearClip();
    // Save WAV; true when the clip was written.
    bool saveClip();
    void openClip();
    void recordClip();

    // --- Playback
    // Plays a clip on the selected output; onStopped (optional) hears why the playback stopped.
    bool startPlayback(const PcmClip &clip, PlaybackStopped onStopped = {});
    void stopPlayback(const QString &reason);
    bool isPlaying() const { return m_playback.isRunning(); }
    QString selectedOutputName() const;
    void refreshOutputDevices();

    // Recorder buttons and texts, e.g. after guided recording changed phase.
    void refreshRecorderStatus();

    // Destruction of the window: silent, no log.
    void shutdownPlayback();
    void shutdownMonitor();

signals:
    // Every captured block while the monitor runs, after statistics and the clip buffer (live tests).
    void pcmBlock(const QByteArray &pcm);
    // First step of each 100 ms status update; receivers may stop the monitor.
    void statusTick();
    // First step of stopping the monitor, before the capture closes (live test, guided countdown).
    void monitorStopping(const QString &reason);
    // A clip capture ended with this reason (guided recording's branch).
    void clipFinished(const QString &reason);
    void monitorRunningChanged(bool running);
    void playbackRunningChanged(bool running);

private:
    void connectWidgets();
    void onInputSelected(int index);
    void onPcmBlock(const QByteArray &pcm);
    void statusUpdate();
    void logStateChanges();
    void watchStall(qint64 nowMs);
    void showStatistics();
    void refreshMonitorDisplay();
    bool guidedIdle() const;
    bool askAboutUnsavedClip();
    void showPlaybackProgress(int permille);
    void onOutputSelected(int index);
    void refreshInputControls();
    void playSelectedClip();
    void showCaptureFormatNote(const QAudioFormat &format, bool active);

    Workbench &m_workbench;
    std::unique_ptr<AudioDevices> m_devices;
    MicrophoneSection m_mic;
    SignalMonitorView m_monitorView;
    RecorderSection m_recorderView;

    AudioCapture m_capture;
    QAudioFormat m_negotiated;
    QAudioFormat m_runFormat; // actual format of the current or last monitor run
    bool m_monitorActive = false;
    bool m_stoppingMonitor = false;
    QTimer m_statusTimer;
    QElapsedTimer m_elapsed;
    qint64 m_stoppedElapsedMs = 0;
    CaptureStatistics m_stats;
    MonitorRing m_ring;

    ClipRecorder m_recorder;
    Playback m_playback;
    PlaybackStopped m_playbackStopped;

    TextProvider m_datasetPath;
    TextProvider m_workspace;
    GuidedPhase m_guidedPhase;
};
