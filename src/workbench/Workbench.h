#pragma once

#include "audio/AudioStation.h"
#include "common/ActivityCoordinator.h"
#include "common/BusyFlags.h"
#include "dataset/DatasetIndex.h"
#include "models/ModelHolder.h"
#include "project/ProjectSession.h"
#include "training/InterpreterSearch.h"
#include "training/ProcessSlot.h"

#include <QObject>
#include <QString>

#include <memory>

class AudioDevices;

// The speaker and conditions fields of guided recording as typed: live feedback samples carry them too.
struct SpeakerFields {
    QString speaker;
    QString conditions;
};

// The application model: the long-lived objects and the state that several tabs read, with one home
// and no widgets. The main window owns it and hands it to every tab controller; a tab reads it and
// subscribes to its parts, and never reaches into another tab.
class Workbench : public QObject
{
    Q_OBJECT
public:
    // `builtinModel` is the demo model that stands in for projects with its vocabulary; the audio
    // station uses the system's devices unless a catalog is given.
    explicit Workbench(PackageBytes builtinModel, std::unique_ptr<AudioDevices> devices = nullptr);

    // Who holds the program: every activity begins here and ends with its token.
    ActivityCoordinator &activities() { return m_activities; }
    const ActivityCoordinator &activities() const { return m_activities; }
    // What runs now, as flags.
    BusyFlags busy() const;
    AudioStation &audio() { return m_audio; }
    ProjectSession &project() { return m_project; }
    const ProjectSession &project() const { return m_project; }
    ModelHolder &models() { return m_models; }
    DatasetIndex &dataset() { return m_dataset; }
    const DatasetIndex &dataset() const { return m_dataset; }
    // The two interpreter slots: automatic training (Training tab) and the probe, CNN training and
    // validation runs (Advanced training tab). A child still running dies with the Workbench.
    ProcessSlot &trainerProcess() { return m_trainerProcess; }
    ProcessSlot &diagnosticsProcess() { return m_diagnosticsProcess; }

    // Without a stored training/python setting, looks in the background for an interpreter that imports
    // numpy, scipy and torch; trainingInterpreterFound reports it. While no training device was stored, the
    // stored (or found) interpreter is asked whether torch sees CUDA; trainingDeviceFound reports it.
    void findTrainingInterpreter();

    // Appends one line to the log panel.
    void log(const QString &line);
    // The sample selected in the Dataset tab's table (empty when none), for tabs that act on it.
    QString selectedDatasetSample() const { return m_selectedDatasetSample; }
    void setSelectedDatasetSample(const QString &stem) { m_selectedDatasetSample = stem; }
    // Prepare features published a new feature cache run.
    void featureRunPublished(const QString &manifestPath) { emit featureRunPrepared(manifestPath); }

    // The folder Save WAV, Open WAV and Analyze WAV start in: the editor's dataset folder, else its
    // workspace (empty when there is none).
    QString defaultWavDirectory() const;

    // Chooses the saved project's model: its newest compatible run, else the built-in model when the
    // vocabulary is the demo one, else none.
    void selectProjectModel();

    // Guided recording moves to another phase; leaving Idle begins the guided-recording activity and
    // returning to Idle ends it. Tabs that follow the phase hear guidedPhaseChanged.
    void setGuidedPhase(GuidedPhase phase);
    GuidedPhase guidedPhase() const { return m_guidedPhase; }

    // The Recording tab keeps them current; feedback samples read them.
    SpeakerFields &speakerFields() { return m_speakerFields; }

signals:
    void logLine(const QString &line);
    void guidedPhaseChanged(GuidedPhase phase);
    // A new feature cache run was published; the feature run list selects it.
    void featureRunPrepared(const QString &manifestPath);
    // The interpreter the training tabs propose when the user has not chosen one.
    void trainingInterpreterFound(const QString &path);
    // Whether the training interpreter's torch sees a CUDA device (the tabs propose CUDA or CPU from it).
    void trainingDeviceFound(bool cudaAvailable);

private:
    ActivityCoordinator m_activities;
    GuidedPhase m_guidedPhase = GuidedPhase::Idle;
    ActivityToken m_guidedRecording;
    AudioStation m_audio;
    ProjectSession m_project;
    ModelHolder m_models;
    DatasetIndex m_dataset;
    ProcessSlot m_trainerProcess;
    ProcessSlot m_diagnosticsProcess;
    InterpreterSearch m_interpreterSearch;
    QString m_selectedDatasetSample;
    SpeakerFields m_speakerFields;
};
