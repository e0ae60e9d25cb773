/*
 * Drives guided dataset recording: the user picks a stage and a class, records a fixed-length clip
 * after a one-second countdown, reviews it, and accepts or rejects it. The phase (Idle, Countdown,
 * Capture, Review) lives on the Workbench, and most actions run only when it is Idle and the
 * recorder is not busy. Counts, session id and stage are refreshed whenever the project or dataset
 * signals a change. A changed project path or dataset folder resets the stage, the session and the
 * kept settings. Every change ends in updatePanel, which builds a GuidedView snapshot and derives
 * texts and enabled states from it.
 */
#include "audio/ui/GuidedRecordingPanel.h"

#include "dataset/EdgeActivity.h"

#include "audio/AudioStation.h"
#include "audio/FormatNegotiation.h"
#include "audio/LevelText.h"
#include "audio/ui/ClipSaving.h"
#include "common/Settings.h"
#include "common/ui/Prompter.h"
#include "dataset/EdgeActivity.h"
#include "dataset/GuidedSample.h"
#include "dataset/SessionRoleFlows.h"
#include "dataset/SessionRoles.h"
#include "dataset/SplitPlanFile.h"
#include "dataset/Sidecar.h"
#include "workbench/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUuid>

namespace {

// The reason passed when this panel itself stops playback.
const QString kGuidedPlaybackStopped = QStringLiteral("Guided playback stopped");

// Item data roles for class box entries, starting at Qt::UserRole so they do not clash with Qt's
// own roles.
enum ClassData { ClassIdRole = Qt::UserRole, ClassNameRole, ClassTypeRole };

// Session and sample ids are UUIDs without braces; showSession displays only the first 8
// characters.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

GuidedRecordingPanel::GuidedRecordingPanel(Workbench &workbench, Prompter &prompter, QWidget *guidedPane)
    : m_workbench(workbench),
      m_station(workbench.audio()),
      m_prompter(prompter),
      m_dialogParent(guidedPane),
      m_view(guidedPane)
{
    // When the single-shot one-second countdown runs out, startCapture begins the clip.
    m_countdown.setSingleShot(true);
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &GuidedRecordingPanel::startCapture);
    // The target is set before the widgets are connected, so this initial value does not reach
    // onTargetChanged.
    m_view.target->setValue(m_targets[0]);
    connectWidgets();
    connectWorkbench();
    // The first refresh has no earlier context, so it resets stage and settings and selects the
    // first incomplete class.
    refreshCounters();
}

void GuidedRecordingPanel::connectWidgets()
{
    const GuidedPanelView &v = m_view;
    connect(v.role, qOverload<int>(&QComboBox::currentIndexChanged), this, &GuidedRecordingPanel::onStageChanged);
    connect(v.nextRole, &QPushButton::clicked, this, [this] {
        // Stage 2 (TEST) is the last one. The index change goes through onStageChanged, which may
        // put it back.
        if (m_stage < 2)
            m_view.role->setCurrentIndex(m_stage + 1);
    });
    connect(v.adoptTrain, &QPushButton::clicked, this, &GuidedRecordingPanel::adoptExistingAsTrain);
    connect(v.classBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &GuidedRecordingPanel::updatePanel);
    connect(v.target, qOverload<int>(&QSpinBox::valueChanged), this, &GuidedRecordingPanel::onTargetChanged);
    connect(v.perSession, &QCheckBox::toggled, this, &GuidedRecordingPanel::refreshCounters);
    connect(v.refresh, &QPushButton::clicked, this, &GuidedRecordingPanel::refreshCounters);
    connect(v.newSession, &QPushButton::clicked, this, [this] {
        startSession();
        refreshCounters();
    });
    // Speaker and conditions are copied to the Workbench and kept per project on every edit.
    connect(v.speaker, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_workbench.speakerFields().speaker = text;
        keepRecordingSettings();
    });
    connect(v.conditions, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_workbench.speakerFields().conditions = text;
        keepRecordingSettings();
    });
    connect(v.record, &QPushButton::clicked, this, &GuidedRecordingPanel::recordSample);
    connect(v.play, &QPushButton::clicked, this, &GuidedRecordingPanel::togglePlayback);
    connect(v.accept, &QPushButton::clicked, this, &GuidedRecordingPanel::acceptSample);
    connect(v.reject, &QPushButton::clicked, this, &GuidedRecordingPanel::rejectSample);
}

void GuidedRecordingPanel::connectWorkbench()
{
    ProjectSession &project = m_workbench.project();
    connect(&project, &ProjectSession::newProjectStarted, this, &GuidedRecordingPanel::refreshCounters);
    connect(&project, &ProjectSession::projectOpened, this, &GuidedRecordingPanel::refreshCounters);
    connect(&project, &ProjectSession::projectSaved, this, &GuidedRecordingPanel::refreshCounters);
    connect(&m_workbench.dataset(), &DatasetIndex::recordsChanged, this, &GuidedRecordingPanel::refreshCounters);
    connect(&m_station, &AudioStation::clipFinished, this, &GuidedRecordingPanel::finishCapture);
    // During capture, each status update redraws the panel so it follows the growing clip.
    connect(&m_station, &AudioStation::statusUpdated, this, [this] {
        if (phase() == GuidedPhase::Capture)
            updatePanel();
    });
    for (auto changed : {&AudioStation::monitorRunningChanged, &AudioStation::playbackRunningChanged})
        connect(&m_station, changed, this, &GuidedRecordingPanel::updatePanel);
    connect(&m_station, &AudioStation::formatChanged, this, &GuidedRecordingPanel::updatePanel);
    connect(&m_station, &AudioStation::clipChanged, this, &GuidedRecordingPanel::updatePanel);
}

// ---------------------------------------------------------------------------------------------------------
// State

GuidedPhase GuidedRecordingPanel::phase() const
{
    return m_workbench.guidedPhase();
}

void GuidedRecordingPanel::setPhase(GuidedPhase phase)
{
    m_workbench.setGuidedPhase(phase);
}

bool GuidedRecordingPanel::isReady() const
{
    const ProjectSession &project = m_workbench.project();
    // Ready requires a saved project with no unsaved changes and at least one class.
    return project.isProjectSavedAndClean() && !project.saved().classes.isEmpty();
}

QString GuidedRecordingPanel::datasetDir() const
{
    return m_workbench.project().saved().path(QStringLiteral("dataset"));
}

bool GuidedRecordingPanel::recorderBusy() const
{
    return m_station.isClipRecording() || m_station.isPlaying();
}

void GuidedRecordingPanel::warn(const QString &title, const QString &text)
{
    m_prompter.warning(m_dialogParent, title, text);
}

ClassRecord GuidedRecordingPanel::selectedClass() const
{
    const QComboBox *box = m_view.classBox;
    // With no selection, an empty ClassRecord is returned.
    if (box->currentIndex() < 0)
        return {};
    return {box->currentData(ClassIdRole).toString(), box->currentData(ClassNameRole).toString(),
            static_cast<snx::ClassType>(box->currentData(ClassTypeRole).toInt())};
}

// ---------------------------------------------------------------------------------------------------------
// Counters, sessions and stages

void GuidedRecordingPanel::refreshCounters()
{
    // Outside Idle, counters are left unchanged so the pending sample's class and counts stay
    // fixed.
    if (phase() != GuidedPhase::Idle)
        return;
    const QString projectPath = m_workbench.project().filePath();
    const QString dataset = datasetDir();
    // The context is the project file path plus the dataset folder; the first call always counts
    // as a change.
    const bool contextChanged = !m_contextSeen || projectPath != m_contextProject || dataset != m_contextDataset;
    if (contextChanged) {
        m_contextSeen = true;
        m_contextProject = projectPath;
        m_contextDataset = dataset;
        resetForNewContext();
    }
    // Counts are cleared first, so a project that is not ready shows none. The session id returned
    // by counting replaces the current one; when it is empty, startSession below creates a new
    // one.
    m_counts = GuidedCounts();
    const bool ready = isReady();
    if (ready) {
        m_counts = countGuidedSamples(dataset, m_stage, m_sessionId);
        m_sessionId = m_counts.sessionId;
        showSession();
    }
    rebuildClasses();
    // Classes are rebuilt before startSession, because startSession selects row 0 of the rebuilt
    // box.
    if (ready && m_sessionId.isEmpty())
        startSession();
    if (contextChanged)
        selectFirstIncompleteClass();
    updatePanel();
}

void GuidedRecordingPanel::resetForNewContext()
{
    m_sessionId.clear();
    showSession();
    restoreRecordingSettings();
    m_stage = 0;
    // Signals are blocked so resetting these widgets does not re-enter onStageChanged,
    // onTargetChanged or refreshCounters.
    const QSignalBlocker roleBlocker(m_view.role);
    const QSignalBlocker targetBlocker(m_view.target);
    const QSignalBlocker perSessionBlocker(m_view.perSession);
    m_view.role->setCurrentIndex(0);
    m_view.target->setValue(m_targets[0]);
    m_view.perSession->setChecked(false);
}

void GuidedRecordingPanel::restoreRecordingSettings()
{
    // Targets, speaker and conditions are read for m_contextProject, falling back to
    // kDefaultStageTargets. The line edits are blocked so their textChanged handlers do not write
    // the values straight back.
    const settings::GuidedFields kept = settings::guidedFields(m_contextProject, kDefaultStageTargets);
    m_targets = kept.targets;
    const QSignalBlocker speakerBlocker(m_view.speaker);
    const QSignalBlocker conditionsBlocker(m_view.conditions);
    m_view.speaker->setText(kept.speaker);
    m_view.conditions->setText(kept.conditions);
    m_workbench.speakerFields() = {kept.speaker, kept.conditions};
}

void GuidedRecordingPanel::keepRecordingSettings()
{
    // Without a project path, nothing is kept.
    if (!m_contextProject.isEmpty())
        settings::setGuidedFields(m_contextProject, {m_targets, m_view.speaker->text(), m_view.conditions->text()});
}

void GuidedRecordingPanel::rebuildClasses()
{
    QComboBox *box = m_view.classBox;
    // The previous class id is remembered so the same class stays selected across rebuilds. If
    // that class is gone, the first row is taken, or none when the box is empty.
    const QString previous = box->currentData(ClassIdRole).toString();
    const QSignalBlocker blocker(box);
    box->clear();
    if (!isReady())
        return;
    const bool perSession = m_view.perSession->isChecked();
    for (const ClassRecord &entry : m_workbench.project().saved().classes) {
        // Each entry reads like "name [12]", with the count taken from the session tally or the
        // stage tally depending on Per session.
        box->addItem(QStringLiteral("%1 [%2]").arg(entry.name).arg(guidedClassCount(m_counts, perSession, entry.id)));
        const int row = box->count() - 1;
        box->setItemData(row, entry.id, ClassIdRole);
        box->setItemData(row, entry.name, ClassNameRole);
        box->setItemData(row, int(entry.type), ClassTypeRole);
    }
    const int index = box->findData(previous, ClassIdRole);
    box->setCurrentIndex(index >= 0 ? index : (box->count() > 0 ? 0 : -1));
}

void GuidedRecordingPanel::selectClass(int index)
{
    // Blocking avoids a redraw for each selection; the callers here redraw afterwards.
    const QSignalBlocker blocker(m_view.classBox);
    m_view.classBox->setCurrentIndex(index);
}

void GuidedRecordingPanel::selectFirstIncompleteClass()
{
    const GuidedView view = currentView();
    // The target is the current stage's target. Counts come from the session tally when Per
    // session is on, otherwise from the stage tally.
    selectClass(firstIncompleteClass(view.classes, view.perSession ? view.counts.sessionCounts : view.counts.stageCounts,
                                     m_targets[size_t(m_stage)]));
}

void GuidedRecordingPanel::startSession()
{
    // A new session is refused in the middle of a sample, while the recorder is busy, or when the
    // project is not ready.
    if (phase() != GuidedPhase::Idle || recorderBusy() || !isReady())
        return;
    // Session counts are cleared because the new id has no samples yet.
    m_counts.sessionCounts.clear();
    m_sessionId = newUuid();
    showSession();
    selectClass(0); // a new session records every class again, from the first
    m_workbench.log(QStringLiteral("Guided session: ") + m_sessionId);
}

void GuidedRecordingPanel::showSession()
{
    m_view.session->setText(m_sessionId.isEmpty() ? QStringLiteral("--") : m_sessionId.left(8));
    m_view.session->setToolTip(m_sessionId);
}

void GuidedRecordingPanel::onStageChanged(int index)
{
    // An invalid change snaps the combo back to m_stage without re-entering this handler.
    if (phase() != GuidedPhase::Idle || recorderBusy() || index < 0 || index > 2) {
        const QSignalBlocker blocker(m_view.role);
        m_view.role->setCurrentIndex(m_stage);
        return;
    }
    m_stage = index;
    {
        const QSignalBlocker targetBlocker(m_view.target);
        const QSignalBlocker perSessionBlocker(m_view.perSession);
        m_view.target->setValue(m_targets[size_t(index)]);
        m_view.perSession->setChecked(false);
    }
    // Clearing the session id lets refreshCounters pick up or start a session for the new stage.
    m_sessionId.clear();
    showSession();
    refreshCounters();
    selectFirstIncompleteClass();
    updatePanel();
}

void GuidedRecordingPanel::onTargetChanged(int value)
{
    // Only the current stage's target changes, and it is kept per project.
    m_targets[size_t(m_stage)] = value;
    keepRecordingSettings();
    rebuildClasses();
    updatePanel();
}

// ---------------------------------------------------------------------------------------------------------
// Record, capture, review

void GuidedRecordingPanel::recordSample()
{
    if (phase() != GuidedPhase::Idle || recorderBusy() || !isReady() || m_view.classBox->currentIndex() < 0)
        return;
    // Counts are refreshed first so a class already at its target is not recorded again; that
    // check applies only when session roles are valid.
    refreshCounters();
    if (m_counts.rolesValid && selectedClassComplete(currentView()))
        return;
    // clearClip below would drop an unsaved manual recording, so the user settles it first.
    if (!settleUnsavedClip(m_workbench, m_prompter, m_dialogParent))
        return;
    if (!m_station.isMonitorRunning())
        m_station.startMonitor();
    if (!m_station.isMonitorRunning() || m_station.captureError()) {
        warn(kGuidedTitle, QStringLiteral("Microphone unavailable or audio backend reports an error."));
        return;
    }
    // Only the preferred PCM16 format together with kGuidedDurationMs is accepted.
    if (m_station.negotiatedFormat() != preferredPcm16Format() || m_view.duration->value() != kGuidedDurationMs) {
        warn(kGuidedTitle, QStringLiteral("Automatic trainer requires PCM16 mono 16 kHz and 2000 ms. Select a "
                                          "compatible microphone."));
        return;
    }
    if (m_sessionId.isEmpty())
        startSession();
    const QString dataset = datasetDir();
    // The session is reserved for this stage in the dataset's session roles before recording. A
    // refusal stops here. A reservation that needs writing is saved first, and recording stops if
    // that write fails.
    const SessionReservation reservation = reserveSession(readSessionRoles(dataset), m_sessionId, m_stage);
    if (!reservation.refusal.isEmpty()) {
        warn(reservation.refusal.title, reservation.refusal.text);
        return;
    }
    if (reservation.write) {
        const DatasetFileWrite write = writeSessionRoles(reservation.roles, dataset);
        if (!write.warning.isEmpty())
            warn(QString::fromLatin1(kSessionRoleTitle), write.warning);
        if (!write.ok)
            return;
        m_workbench.log(write.log);
    }
    // The class and sidecar metadata are fixed now, from the current fields, microphone and a new
    // sample id.
    m_pendingClass = selectedClass();
    m_pending = pendingGuidedSidecar({m_pendingClass, m_sessionId, m_view.speaker->text(), m_view.conditions->text(),
                                      m_station.inputName(), m_view.duration->value()},
                                     newUuid());
    m_station.clearClip();
    m_captureComplete = false;
    // Expected bytes stay 0 until startCapture knows the format.
    m_expectedBytes = 0;
    setPhase(GuidedPhase::Countdown);
    m_countdown.start();
    updatePanel();
}

void GuidedRecordingPanel::startCapture()
{
    if (phase() != GuidedPhase::Countdown)
        return;
    // The microphone is checked again because it may have stopped during the countdown.
    if (!m_station.isMonitorRunning() || m_station.captureError()) {
        rejectSample();
        warn(kGuidedTitle, QStringLiteral("Microphone stopped before recording."));
        return;
    }
    const QAudioFormat format = m_station.microphoneFormat();
    const int requestedMs = m_pending.requestedMs.value_or(0);
    // The expected size comes from the requested milliseconds, rate and channel count. Zero means
    // a format without rate or channels, or a size guidedExpectedBytes refuses.
    m_expectedBytes = format.sampleRate() > 0 && format.channelCount() > 0
        ? guidedExpectedBytes(requestedMs, quint32(format.sampleRate()), quint32(format.channelCount()))
        : 0;
    if (m_expectedBytes == 0) {
        rejectSample();
        warn(kGuidedTitle, QStringLiteral("Invalid or oversized capture format."));
        return;
    }
    m_pending.utc = utcTimestamp();
    setPhase(GuidedPhase::Capture);
    // Capture stops at the expected length; the station's clipFinished signal then reaches
    // finishCapture.
    if (!m_station.startClipCapture(m_expectedBytes, AudioStation::Target::ClipLength)) {
        rejectSample();
        warn(kGuidedTitle, QStringLiteral("Microphone stopped before recording."));
        return;
    }
    updatePanel();
}

void GuidedRecordingPanel::finishCapture(const QString &reason)
{
    if (phase() != GuidedPhase::Capture)
        return;
    const QByteArray &pcm = m_station.clip().pcm;
    // A capture is complete only when the clip holds exactly the expected bytes and ended by
    // reaching its limit; anything else can only be rejected.
    m_captureComplete = !pcm.isEmpty() && pcm.size() == m_expectedBytes && reason == QLatin1String(AudioStation::kLimitReached);
    setPhase(GuidedPhase::Review);
    if (m_captureComplete) {
        const PcmLevels levels = addCaptureLevels(m_pending, pcm);
        m_captureStatus = QStringLiteral("Listen, then Accept or Reject. | RMS %1 | Peak %2 | Clipped %3")
                              .arg(dbfsText(levels.rms), dbfsText(levels.peak))
                              .arg(levels.clipped);
        // Edge activity warnings are skipped for Background classes.
        if (m_pendingClass.type != snx::ClassType::Background)
            for (const QString &warning : edgeActivityWarnings(pcmFrameActivity(pcm)))
                m_captureStatus += QStringLiteral(" | ") + warning + QStringLiteral(": reject and retry");
    } else {
        m_captureStatus = QStringLiteral("Incomplete capture: reject and retry.");
    }
    updatePanel();
}

void GuidedRecordingPanel::acceptSample()
{
    // Accepting is refused if the project path changed since the context was read, so the sample
    // is never written into a different project's dataset.
    if (phase() != GuidedPhase::Review || !m_captureComplete || m_station.isPlaying() || !isReady()
        || m_workbench.project().filePath() != m_contextProject)
        return;
    const QString dataset = datasetDir();
    const QString session = sidecarText(m_pending.sessionId);
    // Roles are read again from disk in case this session's stage changed after the reservation.
    const GuidedMessage roleRefusal = acceptRoleRefusal(readSessionRoles(dataset), session, m_stage);
    if (!roleRefusal.isEmpty()) {
        warn(roleRefusal.title, roleRefusal.text);
        return;
    }
    const PcmClip &clip = m_station.clip();
    const GuidedAccept accept = writeGuidedSample(dataset, m_pending, clip.pcm, clip.sampleRate, clip.channels);
    if (!accept.refusal.isEmpty()) {
        warn(accept.refusal.title, accept.refusal.text);
        return;
    }
    m_workbench.log(QStringLiteral("Guided sample accepted: ") + m_pendingClass.name + QStringLiteral(" | ")
                    + accept.wavPath);
    m_pending = Sidecar();
    m_captureComplete = false;
    // The phase returns to Idle before refreshCounters, which does nothing outside Idle.
    setPhase(GuidedPhase::Idle);
    m_station.clearClip();
    refreshCounters();
    // With Auto next on, once the selected class reaches its target, the selection moves to the
    // next incomplete class after the current index.
    if (m_view.autoNext->isChecked() && selectedClassComplete(currentView())) {
        const GuidedView view = currentView();
        selectClass(nextIncompleteClass(view.classes, view.perSession ? view.counts.sessionCounts : view.counts.stageCounts,
                                        m_targets[size_t(m_stage)], m_view.classBox->currentIndex()));
        updatePanel();
    }
    // The dataset index is refreshed without full verification.
    m_workbench.dataset().refresh(dataset, m_workbench.project().saved().classes, false);
}

void GuidedRecordingPanel::rejectSample()
{
    if (phase() == GuidedPhase::Idle)
        return;
    m_countdown.stop();
    // Idle is set before finishClip, so any clipFinished it causes is ignored by finishCapture.
    setPhase(GuidedPhase::Idle);
    m_station.finishClip(QString());
    // Only playback started by this panel is stopped.
    if (m_playing)
        m_station.stopPlayback(kGuidedPlaybackStopped);
    m_captureComplete = false;
    m_pending = Sidecar();
    m_station.clearClip();
    m_workbench.log(QStringLiteral("Guided sample rejected/cancelled (no dataset write)"));
    updatePanel();
}

void GuidedRecordingPanel::togglePlayback()
{
    if (m_playing) {
        m_station.stopPlayback(kGuidedPlaybackStopped);
        return;
    }
    if (phase() != GuidedPhase::Review || m_station.isPlaying() || m_station.clip().isEmpty())
        return;
    // m_playing is cleared only in this finish callback, which also redraws the panel.
    const PlaybackStart start = m_station.startPlayback(m_station.clip(), [this](const QString &) {
        m_playing = false;
        updatePanel();
    });
    if (!start.error.isEmpty())
        warn(QString::fromLatin1(kPlaybackTitle), start.error);
    m_playing = start.started;
    updatePanel();
}

// Full verification of the dataset behind a window-modal progress dialog that can cancel it.
bool GuidedRecordingPanel::verifyDataset()
{
    // A maximum of 0 shows a busy indicator until the first progress report. Auto reset and auto
    // close are off so the values set by the callback never close the dialog.
    QProgressDialog dialog(QStringLiteral("Verifying dataset WAV files..."), QStringLiteral("Cancel"), 0, 0,
                           m_dialogParent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // When another dataset operation is active, verification does not start and false is returned.
    const ActivityToken pass = m_workbench.activities().tryBegin(Activity::DatasetOperation);
    if (!pass)
        return false;
    DatasetIndex &index = m_workbench.dataset();
    const bool started = index.refresh(datasetDir(), m_workbench.project().saved().classes, true,
                                       [&dialog](int done, int total) {
                                           dialog.setMaximum(total);
                                           dialog.setValue(done);
                                           // Returning false once Cancel is pressed asks refresh
                                           // to stop. The result is true only when refresh started
                                           // and full verification finished.
                                           return !dialog.wasCanceled();
                                       });
    return started && index.fullVerificationDone();
}

void GuidedRecordingPanel::adoptExistingAsTrain()
{
    if (phase() != GuidedPhase::Idle || recorderBusy() || !isReady())
        return;
    const QString dataset = datasetDir();
    const QString planPath = splitPlanPath(dataset);
    // The first check covers only the split plan, treating the other conditions as met, so
    // verification runs only when no plan exists.
    QString refusal = adoptTrainPrecondition(QFileInfo::exists(planPath), true, true);
    if (refusal.isEmpty()) {
        // Verification must also have indexed this same dataset folder.
        const bool verified = verifyDataset() && m_workbench.dataset().indexDatasetDir() == dataset;
        refusal = adoptTrainPrecondition(false, verified, readSessionRoles(dataset).valid);
    }
    if (!refusal.isEmpty()) {
        warn(kExistingRecordingsTitle, refusal);
        return;
    }
    const SessionRoles roles = readSessionRoles(dataset);
    const UnassignedSessions unassigned = collectUnassignedSessions(m_workbench.dataset().records(), roles.roles);
    if (!unassigned.warning.isEmpty()) {
        warn(kExistingRecordingsTitle, unassigned.warning);
        return;
    }
    if (unassigned.sessions.isEmpty()) {
        refreshCounters();
        return;
    }
    if (!m_prompter.confirm(m_dialogParent, kExistingRecordingsTitle, adoptTrainQuestion(unassigned)))
        return;
    // Roles and the plan are checked again after the confirmation, because they may have changed
    // while the dialog was open.
    const QString conflict = adoptTrainConflict(readSessionRoles(dataset), roles.roles, QFileInfo::exists(planPath));
    if (!conflict.isEmpty()) {
        warn(kExistingRecordingsTitle, conflict);
        return;
    }
    // The unassigned sessions are added to the existing roles as TRAIN.
    const DatasetFileWrite write = writeSessionRoles(withTrainSessions(roles.roles, unassigned.sessions), dataset);
    if (!write.warning.isEmpty())
        warn(QString::fromLatin1(kSessionRoleTitle), write.warning);
    if (!write.ok)
        return;
    m_workbench.log(write.log);
    refreshCounters();
    selectFirstIncompleteClass();
    updatePanel();
}

// ---------------------------------------------------------------------------------------------------------
// Texts and enabling

GuidedView GuidedRecordingPanel::currentView() const
{
    // A snapshot of everything the texts and enabled states depend on; the classes stay empty when
    // the project is not ready.
    GuidedView view;
    view.ready = isReady();
    view.phase = phase();
    view.stage = m_stage;
    view.targets = m_targets;
    if (view.ready)
        view.classes = m_workbench.project().saved().classes;
    view.counts = m_counts;
    view.perSession = m_view.perSession->isChecked();
    view.selectedClass = m_view.classBox->currentIndex();
    view.pendingClass = m_pendingClass;
    view.capturedBytes = m_station.clip().pcm.size();
    view.expectedBytes = m_expectedBytes;
    view.playing = m_playing;
    view.captureStatus = m_captureStatus;
    view.datasetDir = QDir::toNativeSeparators(datasetDir());
    return view;
}

void GuidedRecordingPanel::updatePanel()
{
    const GuidedView view = currentView();
    const GuidedTexts texts = guidedTexts(view);
    m_view.roleProgress->setText(texts.roleProgress);
    m_view.nextRole->setText(texts.nextRole);
    m_view.prompt->setText(texts.prompt);
    m_view.status->setText(texts.status);
    m_view.progress->setValue(texts.progress);
    m_view.play->setText(m_playing ? QStringLiteral("Stop playback") : QStringLiteral("Play sample"));
    updateControls(view);
}

void GuidedRecordingPanel::updateControls(const GuidedView &view)
{
    const bool idle = view.phase == GuidedPhase::Idle;
    const bool review = view.phase == GuidedPhase::Review;
    // Settings can be edited only when idle, ready, and neither recording nor playing.
    const bool settings = idle && view.ready && !recorderBusy();
    m_view.setSettingsEnabled(settings);
    m_view.refresh->setEnabled(idle && !recorderBusy());
    // Record also needs valid roles, a usable format, a selected class, and that class still below
    // its target.
    m_view.record->setEnabled(settings && view.counts.rolesValid && m_station.hasUsableFormat()
                              && view.selectedClass >= 0 && !selectedClassComplete(view));
    // Play stays enabled while this panel plays, so it can stop. Otherwise it needs a clip, an
    // output device and no other playback.
    m_view.play->setEnabled((review && m_playing)
                            || (review && !m_station.clip().isEmpty() && !m_station.outputName().isEmpty()
                                && !m_station.isPlaying()));
    m_view.accept->setEnabled(review && m_captureComplete && !m_station.isPlaying());
    // Outside Idle, Reject also cancels a countdown or a running capture.
    m_view.reject->setEnabled(!idle);
    m_view.nextRole->setEnabled(nextStageAllowed(view) && !recorderBusy());
    // Adopting needs unassigned sessions, no missing session seen, and no split plan yet.
    m_view.adoptTrain->setEnabled(idle && view.ready && view.counts.rolesValid && view.counts.unassignedCount > 0
                                  && !view.counts.missingSessionSeen
                                  && !QFileInfo::exists(splitPlanPath(datasetDir())));
}
