/*
 * Builds the application model: the constructor merges the audio station's and model holder's log
 * output into one logLine signal and ties model selection to project session events. The remaining
 * methods are small services over the owned parts. findTrainingInterpreter starts a background
 * search only when a training setting is missing, and reports results through signals.
 * setGuidedPhase keeps the guided-recording activity token in step with the phase, and busy()
 * derives its flags from the activities the coordinator holds.
 */
#include "workbench/Workbench.h"

#include "audio/AudioDevices.h"
#include "audio/ClipDirectory.h"
#include "common/Settings.h"

Workbench::Workbench(PackageBytes builtinModel, std::unique_ptr<AudioDevices> devices)
    : m_audio(m_activities, std::move(devices)), m_models(std::move(builtinModel))
{
    connect(&m_audio, &AudioStation::logLine, this, &Workbench::logLine);
    connect(&m_models, &ModelHolder::logLine, this, &Workbench::logLine);
    // A new or opened project brings its own model; a first save gives a project without one a chance.
    connect(&m_project, &ProjectSession::newProjectStarted, this, &Workbench::selectProjectModel);
    connect(&m_project, &ProjectSession::projectOpened, this, &Workbench::selectProjectModel);
    // Only a first save of a project that still has no model triggers selection; later saves leave
    // the chosen model alone.
    connect(&m_project, &ProjectSession::projectSaved, this, [this](bool firstSave) {
        if (firstSave && !m_models.hasModel())
            selectProjectModel();
    });
}

void Workbench::findTrainingInterpreter()
{
    const bool pythonStored = settings::isStored(settings::key::trainingPython);
    // With all three settings stored there is nothing to find. A stored interpreter with a missing
    // device or backend still searches, but with that interpreter as the only candidate.
    if (pythonStored && settings::isStored(settings::key::simpleDevice)
        && settings::isStored(settings::key::trainingBackend))
        return;
    connect(&m_interpreterSearch, &InterpreterSearch::finished, this, [this, pythonStored](const QString &path) {
        // An empty path means no candidate qualified, so neither signal fires. The interpreter is
        // announced only when none was stored, while the CUDA answer is announced whenever a path
        // was found.
        if (path.isEmpty())
            return;
        if (!pythonStored)
            emit trainingInterpreterFound(path);
        emit trainingDeviceFound(m_interpreterSearch.cudaAvailable());
    });
    m_interpreterSearch.start(pythonStored ? QStringList{settings::trainingPython()}
                                           : InterpreterSearch::defaultCandidates());
}

void Workbench::log(const QString &line)
{
    emit logLine(line);
}

void Workbench::setGuidedPhase(GuidedPhase phase)
{
    // An unchanged phase emits nothing and never asks the coordinator for a second token.
    if (m_guidedPhase == phase)
        return;
    m_guidedPhase = phase;
    // Moving between two non-idle phases keeps the token already held; only Idle ends it.
    if (phase == GuidedPhase::Idle)
        m_guidedRecording.end();
    else if (!m_guidedRecording)
        m_guidedRecording = m_activities.tryBegin(Activity::GuidedRecording);
    emit guidedPhaseChanged(phase);
}

BusyFlags Workbench::busy() const
{
    const ActivityCoordinator &a = m_activities;
    BusyFlags flags;
    flags.voiceCapture = a.isHeld(Activity::VoiceCapture);
    flags.automaticTraining = a.isHeld(Activity::AutomaticTraining);
    // An AdvancedRun sets both trainingRun and diagnosticsProcess, while a Probe sets only the
    // latter.
    flags.trainingRun = a.isHeld(Activity::AutomaticTraining) || a.isHeld(Activity::AdvancedRun);
    flags.guidedPhase = m_guidedPhase;
    flags.liveTest = a.isHeld(Activity::LiveTest);
    flags.datasetOperation = a.isHeld(Activity::DatasetOperation);
    flags.diagnosticsProcess = a.isHeld(Activity::AdvancedRun) || a.isHeld(Activity::Probe);
    return flags;
}

QString Workbench::defaultWavDirectory() const
{
    return defaultClipDirectory(m_project.editorDatasetPath(), m_project.editorWorkspace());
}

void Workbench::selectProjectModel()
{
    const Project &saved = m_project.saved();
    // Reads the saved project rather than the editor state, so unsaved edits to checkpoints or
    // classes do not change the model.
    m_models.selectProjectModel({m_project.filePath(), saved.paths.value(QStringLiteral("checkpoints")), saved.classes});
}
