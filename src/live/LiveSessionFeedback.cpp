// The feedback half of the live session: the review of a decided microphone clip, the correction save that
// turns a wrong decision into a TRAIN sample, and the guided test that prompts commands and saves every error.

#include "live/LiveSession.h"

#include "audio/AudioPort.h"
#include "dataset/SampleRecord.h"
#include "live/CorrectionUndo.h"
#include "live/TrialValidity.h"
#include "models/ModelHolder.h"
#include "models/VocabularyMatch.h"
#include "workbench/Workbench.h"

#include <QTimer>

namespace {

const char kGuidedTitle[] = "Guided learning";
// How long a guided trial may stay in GuidedCapturing before onTrialWatchdog stops it; the timer
// is armed in startTrial.
constexpr int kTrialWatchdogMs = 5000;
// The lowest review RMS a guided trial may have and still count as valid; isValidTrial compares
// with >=, so 0.0001 fails and 0.00015 passes.
constexpr double kMinimumTrialRms = 0.00015;

} // namespace

// ---- Review

bool LiveSession::reviewActive() const
{
    // Both playReview and markReviewCorrect also require plain Reviewing, so a review that is
    // playing can be stopped but not judged or replayed.
    return (m_state == LiveState::Reviewing || m_state == LiveState::PlayingReview) && !otherActivityRunning();
}

// Builds a snapshot of the project and the model as they are now, and lets the free
// ::canSaveFeedback compare it with what the review recorded; without a model the SHA-256 stays at
// its default.
bool LiveSession::canSaveFeedback() const
{
    const ProjectSession &project = m_workbench.project();
    FeedbackContext now;
    now.projectSavedAndClean = project.isProjectSavedAndClean();
    now.projectFilePath = project.filePath();
    now.datasetPathText = project.editorDatasetPath();
    if (m_models.hasModel())
        now.modelSha256 = m_models.model().clipModelSha256();
    now.savedClasses = project.saved().classes;
    now.modelClasses = m_models.model().classRecords();
    return ::canSaveFeedback(m_review, now);
}

void LiveSession::playReview()
{
    if (m_state != LiveState::Reviewing || !reviewActive())
        return;
    PcmClip clip;
    clip.sampleRate = snx::kSampleRate;
    clip.channels = 1;
    clip.pcm = m_review.pcm;
    // The review clip becomes the Workbench's current clip, so the recorder shows what plays.
    m_workbench.audio().holdClip(clip, QStringLiteral("Live review sample"));
    // The stop callback returns to Reviewing only while still PlayingReview, so a review discarded
    // to Idle during playback is not revived.
    const PlaybackStart start = m_audio.startPlayback(clip, [this](const QString &) {
        if (m_state == LiveState::PlayingReview)
            setState(LiveState::Reviewing);
    });
    if (start.started)
        setState(LiveState::PlayingReview);
    // Start and error are checked separately, so an error notice is shown even when playback did
    // start.
    if (!start.error.isEmpty())
        notice(QString::fromLatin1(kPlaybackTitle), start.error);
}

void LiveSession::stopReviewPlayback()
{
    if (m_state == LiveState::PlayingReview)
        m_audio.stopPlayback(QStringLiteral("Review playback stopped"));
}

void LiveSession::markReviewCorrect()
{
    if (m_state != LiveState::Reviewing || !reviewActive())
        return;
    // Only the counter changes; nothing is written to the dataset.
    ++m_counters.reviewCorrect;
    discardReview(QStringLiteral("Marked correct. No sample added."));
    emitEvent(LiveEvent::Kind::Counters);
}

void LiveSession::discardReviewByUser()
{
    if (m_state == LiveState::Reviewing && reviewActive())
        discardReview(QStringLiteral("Sample discarded (no dataset write)."));
}

// The review ends; a playing review clip stops first.
void LiveSession::discardReview(const QString &status)
{
    stopReviewPlayback();
    // Taken before the reset: ReviewClosed is sent only if a clip was held or a status was given,
    // so discardReview() with no clip stays silent, as in startGuidedTest.
    const bool held = !m_review.pcm.isEmpty();
    m_review = LiveReview();
    // Guided states are left as they are; guided callers set Guided themselves afterwards.
    if (m_state == LiveState::Reviewing || m_state == LiveState::PlayingReview)
        setState(LiveState::Idle);
    if (held || !status.isEmpty())
        emitEvent(LiveEvent::Kind::ReviewClosed, status);
}

// ---- Correction save

CorrectionSave LiveSession::saveCorrection(const QString &classId)
{
    // Manual reviews save from Reviewing and guided trials from GuidedDeciding; any failed check
    // returns a default-constructed CorrectionSave without logging or notice.
    const bool decided = m_state == LiveState::Reviewing || m_state == LiveState::GuidedDeciding;
    if (!decided || !canSaveFeedback() || m_workbench.audio().isPlaying() || otherActivityRunning())
        return {};
    const Project &saved = m_workbench.project().saved();
    const SpeakerFields &fields = m_workbench.speakerFields();
    CorrectionRequest request;
    request.classId = classId;
    request.datasetDir = saved.path(QStringLiteral("dataset"));
    request.savedClasses = saved.classes;
    request.speaker = fields.speaker;
    request.conditions = fields.conditions;
    request.guidedPrompt = isGuided();
    const CorrectionSave save = ::saveCorrection(m_review, request);
    // Log lines are written whatever the outcome; only a Refused outcome also shows a notice.
    for (const QString &line : save.logLines)
        m_workbench.log(line);
    if (save.outcome == CorrectionSave::Outcome::Refused)
        notice(kFeedbackTitle, save.message, save.information);
    if (!save.saved())
        return save;
    // The sidecar and the project path are kept so that undoLastSaved acts only on this save and
    // only while the same project file is open.
    if (isGuided()) {
        m_lastSavedSidecar = save.sidecarPath;
        m_lastSavedProject = m_workbench.project().filePath();
    }
    ++m_counters.errorsAdded;
    // In GuidedDeciding this leaves the state alone; decideValidTrial then sets Guided.
    discardReview(QStringLiteral("Correction saved to TRAIN. Continue testing, then press TRAIN to regenerate the model."));
    rescanDataset();
    emitEvent(LiveEvent::Kind::Counters);
    return save;
}

void LiveSession::rescanDataset()
{
    const ProjectSession &project = m_workbench.project();
    DatasetIndex &index = m_workbench.dataset();
    // A rescan is skipped, not queued, while a refresh or a dataset operation runs.
    if (index.refreshing() || m_workbench.busy().datasetOperation)
        return;
    // An unsaved or modified project is refreshed with an empty dataset path.
    index.refresh(project.isProjectSavedAndClean() ? project.saved().path(QStringLiteral("dataset")) : QString(),
                  project.saved().classes, false);
}

// ---- Guided test

bool LiveSession::startGuidedTest()
{
    if (isGuided() || !nothingRuns())
        return false;
    const ProjectSession &project = m_workbench.project();
    // The saved class list must equal the model's exactly, in the same order and with the same
    // fields as the == of the records defines.
    if (!project.isProjectSavedAndClean() || !m_models.hasModel()
        || project.saved().classes != m_models.model().classRecords()) {
        QString text = QStringLiteral("Open/save a project and load its compatible trained model first.");
        // The mismatch detail is added only when both a model and a clean project exist; otherwise
        // the general text alone is shown.
        const QString mismatch = m_models.hasModel() && project.isProjectSavedAndClean()
            ? vocabularyMismatchText(m_models.model().classRecords(), project.saved().classes)
            : QString();
        if (!mismatch.isEmpty())
            text += QLatin1Char('\n') + mismatch;
        notice(QString::fromLatin1(kGuidedTitle), text, true);
        return false;
    }
    // Declining the confirmation leaves the pending review and all state untouched.
    if (m_review.isPending()
        && !m_confirm(QString::fromLatin1(kGuidedTitle), QStringLiteral("Discard the pending manual review?")))
        return false;
    discardReview();
    m_prompts.clear();
    // Only the per-session guided counters restart; errorsAdded and reviewCorrect keep counting
    // across sessions.
    m_counters.guided = GuidedCounters();
    m_lastSavedSidecar.clear();
    m_lastSavedProject.clear();
    setState(LiveState::Guided);
    emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Say only the proposed command after REC. Errors are "
                                                            "automatically added to TRAIN. Use Undo last saved if you "
                                                            "spoke a different word."));
    emitEvent(LiveEvent::Kind::Counters);
    // With no command class, drawPrompt ends the test at once, yet startGuidedTest still returns
    // true.
    drawPrompt();
    return true;
}

void LiveSession::skipPrompt()
{
    if (m_state == LiveState::Guided && nothingRuns())
        drawPrompt();
}

void LiveSession::drawPrompt()
{
    const QVector<ClassRecord> &vocabulary = m_workbench.project().saved().classes;
    const QString id = m_prompts.draw(vocabulary);
    // An empty id means the vocabulary has no command class, so there is nothing to ask for.
    if (id.isEmpty()) {
        endGuidedTest();
        return;
    }
    // The id was drawn from this same vocabulary, so the lookup finds it.
    emitEvent(LiveEvent::Kind::GuidedPrompt, QStringLiteral("Say: ") + findVocabularyClass(vocabulary, id)->name);
}

void LiveSession::startTrial()
{
    // beginCapture comes last, so capture starts only after every other check has passed.
    if (m_state != LiveState::Guided || m_prompts.current().isEmpty() || !nothingRuns() || !m_models.hasModel()
        || !beginCapture(LiveState::GuidedCapturing))
        return;
    emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("REC - say the displayed command now."));
    // Each trial gets a new serial; a timer left over from an earlier trial sees a different
    // serial and does nothing. Example: trial 3 ends, trial 4 starts, trial 3's timer fires and
    // returns because 3 != 4.
    const int serial = ++m_trialSerial;
    QTimer::singleShot(kTrialWatchdogMs, this, [this, serial] { onTrialWatchdog(serial); });
}

void LiveSession::onTrialWatchdog(int serial)
{
    if (m_state != LiveState::GuidedCapturing || serial != m_trialSerial)
        return;
    stop();
    emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Audio timeout. No sample saved; retry or Skip."));
}

void LiveSession::trialInterrupted(const QString &status)
{
    // Interrupted trials count as invalid, like trials that fail isValidTrial.
    ++m_counters.guided.invalid;
    emitEvent(LiveEvent::Kind::GuidedStatus, status);
    emitEvent(LiveEvent::Kind::Counters);
}

bool LiveSession::isValidTrial() const
{
    // Checked in order: feedback must be savable, the RMS high enough, then the clip must pass
    // checkTrialValidity with the model's filter.
    return canSaveFeedback() && m_review.rms >= kMinimumTrialRms
        && checkTrialValidity(m_review.pcm, m_models.model().filter).valid();
}

void LiveSession::evaluateTrial()
{
    if (isValidTrial()) {
        ++m_counters.guided.valid;
        decideValidTrial(m_prompts.current());
    } else {
        ++m_counters.guided.invalid;
        discardReview();
        setState(LiveState::Guided);
        emitEvent(LiveEvent::Kind::GuidedStatus,
                  QStringLiteral("Invalid, too quiet, clipped, or active at capture edge: not saved. Retry or Skip."));
    }
    emitEvent(LiveEvent::Kind::Counters);
}

void LiveSession::decideValidTrial(const QString &prompt)
{
    GuidedCounters &counts = m_counters.guided;
    // Correct only if the clip was accepted and its predicted class is the prompt; a rejected clip
    // whose top class matches is still treated as an error and saved.
    if (m_review.accepted && m_review.predictedClassId == prompt) {
        ++counts.correct;
        ++m_counters.reviewCorrect;
        discardReview(QStringLiteral("Marked correct. No sample added."));
        setState(LiveState::Guided);
        emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Correct. No sample saved."));
        drawPrompt();
        return;
    }
    // The prompt's class is gone from the saved vocabulary; the trial already counted as valid is
    // moved to invalid.
    if (!findVocabularyClass(m_workbench.project().saved().classes, prompt)) {
        ++counts.invalid;
        --counts.valid;
        discardReview();
        setState(LiveState::Guided);
        emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Expected class missing. No sample saved."));
        return;
    }
    emitEvent(LiveEvent::Kind::ReviewClass, prompt);
    // saveCorrection accepts this call because the state is GuidedDeciding.
    if (saveCorrection(prompt).saved()) {
        ++counts.saved;
        setState(LiveState::Guided);
        emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Error / rejection: original WAV saved to TRAIN."));
        drawPrompt();
        return;
    }
    emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Error detected but not saved. Review or discard the "
                                                            "sample manually; then restart guided test."));
    // The correction that could not be saved stays for the manual review.
    leaveGuidedMode(LiveState::Reviewing);
    // The test stays out of guided mode until startGuidedTest runs again.
    emitEvent(LiveEvent::Kind::GuidedPrompt, QStringLiteral("Guided test paused"));
}

bool LiveSession::undoAvailable() const
{
    // Undo needs an earlier guided save and the same project file still open; it is cleared when a
    // new test starts.
    return m_state == LiveState::Guided && nothingRuns() && !m_lastSavedSidecar.isEmpty()
        && m_lastSavedProject == m_workbench.project().filePath();
}

void LiveSession::undoLastSaved()
{
    const ProjectSession &project = m_workbench.project();
    if (!undoAvailable() || !project.isProjectSavedAndClean())
        return;
    // Returns nothing when the sidecar cannot be read back as an undoable correction under this
    // project's dataset directory.
    const std::optional<SampleRecord> correction =
        readUndoableCorrection(m_lastSavedSidecar, project.saved().path(QStringLiteral("dataset")));
    if (!correction) {
        notice(kUndoTitle, kUndoFailed);
        return;
    }
    // The user is asked only after the correction is known to be undoable.
    if (!m_confirm(kUndoTitle, QStringLiteral("Exclude the last automatic correction from TRAIN? Its original WAV "
                                              "will be preserved.")))
        return;
    QString error;
    if (!excludeCorrection(*correction, &error)) {
        m_workbench.log(QStringLiteral("Undo correction failed: ") + error);
        notice(kUndoTitle, kUndoFailed);
        return;
    }
    // Clearing both paths limits undo to the single last save.
    m_lastSavedSidecar.clear();
    m_lastSavedProject.clear();
    m_counters.undoGuidedSave();
    rescanDataset();
    emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Last automatic correction excluded. Original WAV preserved."));
    emitEvent(LiveEvent::Kind::Counters);
}

void LiveSession::endGuidedTest()
{
    if (!isGuided())
        return;
    if (m_state == LiveState::GuidedCapturing)
        endCapture(QString(), QString());
    // An unfinished trial is discarded.
    discardReview();
    leaveGuidedMode(LiveState::Idle);
    emitEvent(LiveEvent::Kind::GuidedPrompt, QStringLiteral("Guided test ended"));
    emitEvent(LiveEvent::Kind::GuidedStatus, QStringLiteral("Session ended. %1 corrections saved. Press TRAIN when ready.")
                                                 .arg(m_counters.guided.saved));
}

void LiveSession::leaveGuidedMode(LiveState next)
{
    // With no current prompt, startTrial refuses until a new test draws one.
    m_prompts.clear();
    setState(next);
    // The review box shows again; what it said about the guided trials is over.
    if (!m_review.isPending())
        emitEvent(LiveEvent::Kind::ReviewClosed, QStringLiteral("Record a fresh microphone sample to review."));
}
