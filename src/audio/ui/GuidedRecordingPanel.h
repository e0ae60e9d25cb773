#pragma once

#include "audio/ui/GuidedPanelView.h"
#include "dataset/GuidedCounts.h"
#include "dataset/GuidedTexts.h"
#include "dataset/Sidecar.h"

#include <QObject>
#include <QTimer>

#include <array>

class AudioStation;
class Prompter;
class Workbench;

// Guided dataset recording in the Recording tab: pick a stage and a class, count down one second,
// capture exactly 2000 ms from the Workbench's microphone into its clip buffer, listen, then accept
// (the WAV and its sidecar go into the dataset's guided/ folder) or reject. The counters are read
// from the files on disk after every change.
class GuidedRecordingPanel : public QObject
{
    Q_OBJECT
public:
    GuidedRecordingPanel(Workbench &workbench, Prompter &prompter, QWidget *guidedPane);

    // A saved, unchanged project with an existing absolute dataset directory and a vocabulary.
    bool isReady() const;
    // Recounts the dataset and rebuilds the panel; only while idle.
    void refreshCounters();
    // A new session id, while idle, ready and with no clip recording or playback.
    void startSession();
    void recordSample();
    void acceptSample();
    // Reject / Cancel from any phase but idle; nothing is written.
    void rejectSample();
    void togglePlayback();
    void adoptExistingAsTrain();

    QString sessionId() const { return m_sessionId; }
    const GuidedCounts &counts() const { return m_counts; }

private:
    void connectWidgets();
    void connectWorkbench();
    bool verifyDataset();
    void startCapture();
    void finishCapture(const QString &reason);
    void onStageChanged(int index);
    void onTargetChanged(int value);
    void setPhase(GuidedPhase phase);
    GuidedPhase phase() const;
    // The speaker, conditions and stage targets last used with the context's project, as the settings keep
    // them (the defaults for a project never recorded with), and keeping them after a change.
    void restoreRecordingSettings();
    void keepRecordingSettings();
    void rebuildClasses();
    void selectClass(int index);
    void selectFirstIncompleteClass();
    void showSession();
    void resetForNewContext();
    void updatePanel();
    void updateControls(const GuidedView &view);
    GuidedView currentView() const;
    ClassRecord selectedClass() const;
    QString datasetDir() const;
    bool recorderBusy() const;
    void warn(const QString &title, const QString &text);

    Workbench &m_workbench;
    AudioStation &m_station;
    Prompter &m_prompter;
    QWidget *m_dialogParent;
    GuidedPanelView m_view;
    QTimer m_countdown;

    int m_stage = 0;
    std::array<int, 3> m_targets = kDefaultStageTargets;
    QString m_sessionId;
    QString m_contextProject; // project file and dataset directory at the last refresh
    QString m_contextDataset;
    bool m_contextSeen = false;
    Sidecar m_pending;        // sidecar of the clip in progress
    ClassRecord m_pendingClass;
    bool m_captureComplete = false;
    qint64 m_expectedBytes = 0;
    QString m_captureStatus;
    bool m_playing = false;
    GuidedCounts m_counts;
};
