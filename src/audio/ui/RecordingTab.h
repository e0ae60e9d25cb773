#pragma once

#include "audio/ui/MicrophoneSection.h"
#include "audio/ui/RecorderSection.h"
#include "audio/ui/SignalMonitorView.h"

#include <QAudioFormat>
#include <QObject>

class AudioStation;
class Prompter;
class Workbench;

// The Recording tab's microphone section, raw-PCM signal monitor, manual WAV recorder and playback: the
// controls and displays of the Workbench's audio station.
class RecordingTab : public QObject
{
    Q_OBJECT
public:
    // Fills recordingPane (microphone section), signalGroup (monitor) and wavPane (manual recorder).
    RecordingTab(Workbench &workbench, Prompter &prompter, QWidget *recordingPane, QWidget *signalGroup,
                 QWidget *wavPane);

    // --- Microphone and monitor
    void refreshInputDevices();
    // Negotiates and shows the selected device's format while nothing captures or plays.
    void refreshFormatDisplay();
    // Runs Start monitor; returns whether the monitor runs afterwards.
    bool startMonitor();

    // --- Manual recorder
    // Save WAV; true when the clip was written.
    bool saveClip();
    void openClip();
    void recordClip();
    void refreshOutputDevices();
    // Recorder buttons and texts, e.g. after guided recording changed phase.
    void refreshRecorderStatus();

private:
    void connectWidgets();
    void connectStation();
    void onInputSelected(int index);
    void onMonitorRunningChanged(bool running);
    void onMonitorStopped(const QString &reason);
    void onStatusUpdated();
    void showErrorText();
    void showStatistics();
    void refreshMonitorDisplay();
    bool guidedIdle() const;
    void onOutputSelected(int index);
    void onPlaybackRunningChanged(bool running);
    void onPlaybackStopped(const QString &text);
    void refreshInputControls();
    void playSelectedClip();
    void showCaptureFormatNote(const QAudioFormat &format, bool active);
    void warn(const QString &title, const QString &text);

    Workbench &m_workbench;
    AudioStation &m_station;
    Prompter &m_prompter;
    QWidget *m_dialogParent;
    MicrophoneSection m_mic;
    SignalMonitorView m_monitorView;
    RecorderSection m_recorderView;
};
