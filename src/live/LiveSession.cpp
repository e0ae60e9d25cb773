/*
 * Runs the live test as a state machine over LiveState. beginCapture checks the microphone and,
 * for a continuous run, installs the recognizer's handlers; microphone blocks then either feed the
 * streaming detector or fill a SingleClipCapture, and a completed clip is decided and kept as the
 * review. Each state change goes through setState, which holds the LiveTest activity token only in
 * the running states. Teardown that would fall inside a block notification is deferred to the
 * event loop with single-shot timers. A newly loaded model or project model selection discards the
 * review and resets the counters.
 */
#include "live/LiveSession.h"

#include "audio/AudioPort.h"
#include "audio/WavCodec.h"
#include "common/BoundedRead.h"
#include "live/LiveTexts.h"
#include "live/TestWavClip.h"
#include "models/ModelFiles.h"
#include "models/ModelHolder.h"
#include "workbench/Workbench.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace {

const char kLiveTestTitle[] = "Live Test";

// The shared_ptr keeps the timer alive inside the copied lambda, so the clock counts milliseconds
// from when the session was built.
LiveSession::Clock monotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

// Only this exact format is accepted; anything else makes microphoneReady refuse and stop the
// microphone.
bool isMono16kPcm16(const QAudioFormat &format)
{
    return format.isValid() && format.codec() == QLatin1String("audio/pcm") && format.sampleRate() == snx::kSampleRate
        && format.channelCount() == 1 && format.sampleSize() == 16 && format.sampleType() == QAudioFormat::SignedInt
        && format.byteOrder() == QAudioFormat::LittleEndian;
}

} // namespace

LiveSession::LiveSession(Workbench &workbench, AudioPort &audio, Confirm confirm, Clock clock,
                         PromptQueue::SeedSource promptSeed)
    : m_workbench(workbench),
      m_models(workbench.models()),
      m_audio(audio),
      m_confirm(std::move(confirm)),
      m_clock(clock ? std::move(clock) : monotonicClock()),
      m_prompts(std::move(promptSeed))
{
    connect(&m_audio, &AudioPort::pcmBlock, this, &LiveSession::onAudioBlock);
    connect(&m_audio, &AudioPort::statusTick, this, &LiveSession::onStatusTick);
    connect(&m_audio, &AudioPort::monitorStopping, this, &LiveSession::onMicrophoneStopping);
    connect(&m_models, &ModelHolder::modelLoaded, this, &LiveSession::onModelLoaded);
    connect(&m_models, &ModelHolder::projectModelSelectionStarting, this, &LiveSession::onProjectModelSelection);
    connect(&workbench.project(), &ProjectSession::newProjectStarting, this, &LiveSession::stop);
    ActivityCoordinator &activities = workbench.activities();
    connect(&activities, &ActivityCoordinator::endRequested, this, [this](Activity activity) {
        if (activity == Activity::LiveTest)
            stop();
    });
    // TRAIN changes the model under the review and the guided test: both end when it begins.
    connect(&activities, &ActivityCoordinator::changed, this, [this] {
        // In Idle there is no capture, review or guided test to end, so the activity change is
        // ignored there.
        if (m_state != LiveState::Idle && m_workbench.activities().isHeld(Activity::AutomaticTraining))
            interrupt();
    });
}

LiveSession::~LiveSession()
{
    // The recognizer's handlers capture this, so they are cleared before the session goes away.
    releaseStream();
}

bool LiveSession::isRunning() const
{
    // Only the three capturing states count; in Reviewing, PlayingReview and the waiting guided
    // states setState ends the activity token.
    return m_state == LiveState::Capturing || m_state == LiveState::Continuous
        || m_state == LiveState::GuidedCapturing;
}

bool LiveSession::isGuided() const
{
    return m_state == LiveState::Guided || m_state == LiveState::GuidedCapturing
        || m_state == LiveState::GuidedDeciding;
}

bool LiveSession::otherActivityRunning() const
{
    const BusyFlags &busy = m_workbench.busy();
    // A manual clip recording blocks the live test just as a training run does.
    return busy.trainingRun || busy.automaticTraining || busy.guidedRecording() || busy.voiceCapture
        || m_audio.isClipRecording();
}

bool LiveSession::nothingRuns() const
{
    // PlayingReview and GuidedDeciding are left out, so the guided controls wait for playback or a
    // trial decision to end.
    return (m_state == LiveState::Idle || m_state == LiveState::Reviewing || m_state == LiveState::Guided)
        && !otherActivityRunning();
}

void LiveSession::setState(LiveState state)
{
    if (m_state == state)
        return;
    m_state = state;
    // Entering a running state takes the token only when none is held, so moving between running
    // states keeps the same token.
    if (!isRunning())
        m_activity.end();
    else if (!m_activity)
        m_activity = m_workbench.activities().tryBegin(Activity::LiveTest);
    emit stateChanged(state);
}

void LiveSession::emitEvent(LiveEvent::Kind kind, const QString &text)
{
    LiveEvent e{kind, text};
    emit happened(e);
}

void LiveSession::notice(const QString &title, const QString &text, bool information)
{
    LiveEvent e{LiveEvent::Kind::Notice, text};
    e.title = title;
    e.information = information;
    emit happened(e);
}

// ---- Starting and stopping

bool LiveSession::canStart() const
{
    // Reviewing counts as startable; beginCapture then asks before a pending review is dropped.
    return (m_state == LiveState::Idle || m_state == LiveState::Reviewing) && m_models.hasModel()
        && !otherActivityRunning();
}

bool LiveSession::startSingleClip()
{
    return canStart() && beginCapture(LiveState::Capturing);
}

bool LiveSession::startContinuous()
{
    return canStart() && beginCapture(LiveState::Continuous);
}

bool LiveSession::beginCapture(LiveState capture)
{
    // Declining leaves the state and the review untouched and starts nothing.
    if (m_review.isPending()) {
        if (!m_confirm(QStringLiteral("Live review"), QStringLiteral("Discard the unreviewed recording and start another?")))
            return false;
        discardReview();
    }
    if (!microphoneReady())
        return false;
    // Handlers are needed only for a continuous run; a single clip is decided directly by
    // decideClip.
    if (capture == LiveState::Continuous && !installStreamHandlers())
        return false;
    m_capture.start(m_clock());
    setState(capture);
    // A Progress event with bytes 0 marks the start of a clip.
    LiveEvent progress{LiveEvent::Kind::Progress};
    emit happened(progress);
    emitEvent(LiveEvent::Kind::Started, capture == LiveState::Continuous ? QStringLiteral("Waiting for first segment")
                                                                         : QStringLiteral("REC - speak now"));
    return true;
}

bool LiveSession::microphoneReady()
{
    // Every check must pass after startMicrophone; on any failure the microphone is stopped with
    // an empty reason and the user is told which format is needed.
    if (m_audio.startMicrophone() && m_audio.isMicrophoneRunning()
        && !m_audio.microphoneError() && isMono16kPcm16(m_audio.microphoneFormat()))
        return true;
    m_audio.stopMicrophone(QString());
    notice(QString::fromLatin1(kLiveTestTitle),
           QStringLiteral("Select a microphone supporting PCM16 mono 16 kHz in Recording."));
    return false;
}

bool LiveSession::installStreamHandlers()
{
    // The run summary counters start at zero and the run's threshold is fixed here, so
    // setThreshold during the run does not change it.
    m_counters.events = 0;
    m_counters.monitoredSamples = 0;
    // Stamping the clock now keeps streamTrouble from reading a long gap before the first block
    // arrives.
    m_lastStreamBlockMs = m_clock();
    m_counters.runThreshold = m_threshold;
    snx::Recognizer &recognizer = m_models.recognizer();
    try {
        snx::StreamConfig config = recognizer.streamConfig();
        config.threshold = m_counters.runThreshold;
        recognizer.setStreamConfig(config);
    } catch (const std::exception &error) {
        m_audio.stopMicrophone(QString());
        notice(QString::fromLatin1(kLiveTestTitle), QString::fromStdString(error.what()));
        return false;
    }
    // These lambdas capture this; releaseStream clears them, including from the destructor.
    recognizer.onDecision = [this](const snx::VoiceCommandResult &result) {
        LiveEvent decided{LiveEvent::Kind::Decided, livetext::streamDecision(result)};
        decided.probabilities = result.probabilities;
        emit happened(decided);
    };
    recognizer.onAccepted = [this](const snx::VoiceCommandResult &result) {
        ++m_counters.events;
        emitEvent(LiveEvent::Kind::Accepted, livetext::streamEvent(result));
    };
    return true;
}

void LiveSession::releaseStream()
{
    snx::Recognizer &recognizer = m_models.recognizer();
    recognizer.onDecision = nullptr;
    recognizer.onAccepted = nullptr;
    recognizer.resetStream();
    // Cleared so the next continuous run feeds the stream again.
    m_streamFailed = false;
}

void LiveSession::stop()
{
    if (endCapture(QString(), QString()) == LiveState::GuidedCapturing)
        trialInterrupted(QStringLiteral("Acquisition interrupted. Nothing saved; retry or Skip."));
    // Ended here too because endCapture returns before setState when nothing ran.
    m_activity.end();
}

LiveState LiveSession::endCapture(const QString &microphoneReason, const QString &resultText)
{
    const LiveState was = m_state;
    // Read first: the handlers and capture buffer are cleared even when nothing ran, but only a
    // running capture gets the events and the microphone stop.
    const bool running = isRunning();
    releaseStream();
    m_capture.clear();
    if (!running)
        return was;
    // A continuous run has no clip progress to reset.
    if (was != LiveState::Continuous) {
        LiveEvent progress{LiveEvent::Kind::Progress}; // the clip was not completed
        emit happened(progress);
    }
    // A guided capture falls back to Guided so the test goes on; any other capture returns to
    // Idle.
    setState(was == LiveState::GuidedCapturing ? LiveState::Guided : LiveState::Idle);
    LiveEvent stopped{LiveEvent::Kind::Stopped, resultText};
    if (stopped.text.isEmpty())
        stopped.text = was == LiveState::Continuous ? m_counters.continuousRunSummary() : QStringLiteral("Stopped");
    // The microphone name is taken before the microphone is stopped.
    stopped.microphone = livetext::microphone(m_audio.microphoneName());
    m_audio.stopMicrophone(microphoneReason);
    emit happened(stopped);
    return was;
}

void LiveSession::leave()
{
    // Unlike interrupt, leaving does not discard the review.
    endGuidedTest();
    stop();
    stopReviewPlayback();
}

// Before TRAIN: a running capture ends without saving and the review starts afresh.
void LiveSession::interrupt()
{
    endGuidedTest();
    stop();
    discardReview(QStringLiteral("Record a fresh microphone sample to review."));
}

// ---- Audio from the microphone monitor

void LiveSession::onAudioBlock(const QByteArray &pcm)
{
    // After a stream failure blocks are ignored until the deferred endCapture runs.
    if (m_state == LiveState::Continuous && !m_streamFailed)
        feedStream(pcm);
    else if (m_state == LiveState::Capturing || m_state == LiveState::GuidedCapturing)
        captureClipBlock(pcm);
}

void LiveSession::feedStream(const QByteArray &pcm)
{
    // Stamped for every block, even one that fails, for streamTrouble's gap check.
    m_lastStreamBlockMs = m_clock();
    snx::Recognizer &recognizer = m_models.recognizer();
    try {
        const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
        recognizer.feedPcm16(samples.data(), samples.size());
    } catch (const std::exception &error) {
        // The capture device is not torn down inside its own block notification.
        m_streamFailed = true;
        const QString text = QString::fromStdString(error.what());
        QTimer::singleShot(0, this, [this, text] { endCapture(QString(), text); });
        return;
    }
    // Nothing counts as monitored during calibration; afterwards, e.g. 48000 samples fed with
    // calibration ending at 16000 gives 32000.
    m_counters.monitoredSamples = recognizer.phase() == snx::StreamPhase::Calibrating
        ? 0
        : recognizer.streamSampleCount() - recognizer.calibrationEndSample();
}

void LiveSession::captureClipBlock(const QByteArray &pcm)
{
    const bool complete = m_capture.append(pcm, m_audio.microphoneError(), m_clock());
    LiveEvent progress{LiveEvent::Kind::Progress};
    progress.bytes = m_capture.capturedBytes();
    emit happened(progress);
    if (!complete)
        return;
    // The capture ends here; the microphone is released from the event loop.
    setState(m_state == LiveState::GuidedCapturing ? LiveState::GuidedDeciding : LiveState::Idle);
    const QByteArray clip = m_capture.clip();
    // A device error at completion discards the clip: no review context is kept and nothing is
    // decided.
    if (!m_audio.microphoneError()) {
        keepReviewContext(clip);
        decideClip(clip, true);
    } else {
        emitEvent(LiveEvent::Kind::Result, QStringLiteral("Audio error: sample discarded"));
    }
    // Deferred so the microphone is not stopped inside its own block notification, as in
    // feedStream.
    QTimer::singleShot(0, this, &LiveSession::finishCompletedClip);
}

void LiveSession::finishCompletedClip()
{
    // A capture started again before this ran keeps its microphone.
    if (isRunning())
        return;
    releaseStream();
    m_capture.clear();
    m_audio.stopMicrophone(QString());
    // Only a guided trial goes on to evaluation; a single clip was already decided above.
    if (m_state == LiveState::GuidedDeciding)
        evaluateTrial();
}

void LiveSession::onStatusTick()
{
    if (m_state == LiveState::Continuous && !m_streamFailed) {
        QString status = livetext::streamStatus(m_models.recognizer(), m_audio.microphoneName());
        // A silent or failing microphone shows where the user looks, not only in the log.
        const QString trouble = livetext::streamTrouble(m_audio.microphoneError(), m_clock() - m_lastStreamBlockMs);
        if (!trouble.isEmpty())
            status += QLatin1Char('\n') + trouble;
        emitEvent(LiveEvent::Kind::StreamStatus, status);
        return;
    }
    if (m_state != LiveState::Capturing && m_state != LiveState::GuidedCapturing)
        return;
    const QString error = m_capture.checkError(m_audio.microphoneError(), m_clock());
    if (error.isEmpty())
        return;
    // The error is both the microphone stop reason and the result line.
    if (endCapture(error, QStringLiteral("Microphone stopped: ") + error) == LiveState::GuidedCapturing)
        trialInterrupted(QStringLiteral("Microphone interrupted; no sample saved. Retry or Skip."));
}

void LiveSession::onMicrophoneStopping()
{
    if (isRunning() && endCapture(QString(), QString()) == LiveState::GuidedCapturing)
        trialInterrupted(QStringLiteral("Microphone interrupted; no sample saved. Retry or Skip."));
}

// ---- Clip decisions

void LiveSession::keepReviewContext(const QByteArray &pcm)
{
    // Starting from an empty review clears the old prediction, so the clip is not pending until
    // decideClip sets predictedClassId.
    m_review = LiveReview();
    m_review.pcm = pcm;
    m_review.projectFilePath = m_workbench.project().filePath();
    m_review.datasetPath = m_workbench.project().editorDatasetPath();
    m_review.microphone = m_audio.microphoneName();
    m_review.capturedUtc = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The model hash ties the review to the model that decided it; canSaveFeedback compares it
    // with the model in force.
    m_review.modelSha256 = m_models.model().clipModelSha256();
}

void LiveSession::decideClip(const QByteArray &pcm, bool forReview)
{
    // Wrong length or no model: nothing is decided, no event is sent, and a kept review stays
    // without a prediction, so not pending.
    if (pcm.size() != SingleClipCapture::kClipBytes || !m_models.hasModel())
        return;
    snx::Recognizer &recognizer = m_models.recognizer();
    // Copied so the review records the threshold this decision used.
    const float threshold = m_threshold;
    snx::VoiceCommandResult result;
    double wallClockMs = 0.0;
    try {
        snx::StreamConfig config = recognizer.streamConfig();
        config.threshold = threshold;
        recognizer.setStreamConfig(config);
        QElapsedTimer wallClock;
        // Only decoding and classification are timed, not the configuration change.
        wallClock.start();
        const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
        result = recognizer.classifyPcm16(samples.data(), samples.size());
        wallClockMs = double(wallClock.nsecsElapsed()) / 1e6;
    } catch (const std::exception &error) {
        // A failed decision drops the review, so a clip without a result never waits for review.
        discardReview();
        emitEvent(LiveEvent::Kind::Result, QString::fromStdString(error.what()));
        return;
    }
    // WAV files pass false: their result is shown but no review opens.
    if (forReview) {
        m_review.predictedClassId = QString::fromStdString(result.classId);
        m_review.score = result.score;
        m_review.rms = result.rms;
        m_review.accepted = result.accepted;
        m_review.threshold = threshold;
        // Only from Idle does the clip become Reviewing; a guided clip stays in GuidedDeciding.
        if (m_state == LiveState::Idle)
            setState(LiveState::Reviewing);
        emitEvent(LiveEvent::Kind::ReviewOpened);
    }
    LiveEvent decided{LiveEvent::Kind::Decided, livetext::clipDecision(result, wallClockMs, pcm)};
    decided.probabilities = result.probabilities;
    emit happened(decided);
}

void LiveSession::decideWavFile(const QString &path)
{
    // Discarded first so a WAV result never sits beside an older microphone review.
    discardReview();
    const TestWavClip clip = testWavClip(readFileOrEmpty(path, modelfiles::kMaxBytes));
    if (!clip.problem.isEmpty()) {
        // The earlier result belongs to another clip.
        emitEvent(LiveEvent::Kind::Result, QStringLiteral("Ready"));
        m_workbench.log(QStringLiteral("Test WAV refused: %1 | %2").arg(path, clip.problem));
        notice(QStringLiteral("WAV"), QStringLiteral("Requires PCM16 mono 16 kHz, exactly 2 seconds."));
        return;
    }
    m_workbench.log(QStringLiteral("Test WAV: ") + path);
    decideClip(clip.pcm, false);
}

// ---- Models

void LiveSession::onModelLoaded()
{
    // A review decided by the old model cannot be saved against the new one, so it is dropped.
    discardReview();
    m_counters = LiveCounters();
    emitEvent(LiveEvent::Kind::Counters);
}

void LiveSession::onProjectModelSelection()
{
    // Unlike onModelLoaded, any running capture is stopped first, before the model changes.
    stop();
    discardReview();
    m_counters = LiveCounters();
    emitEvent(LiveEvent::Kind::Counters);
}
