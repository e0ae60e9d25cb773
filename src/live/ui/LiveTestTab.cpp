#include "live/ui/LiveTestTab.h"

#include "audio/AudioPort.h"
#include "audio/WavCodec.h"
#include "audio/ui/ClipSaving.h"
#include "common/BoundedRead.h"
#include "common/ui/Prompter.h"
#include "dataset/DatasetIndex.h"
#include "live/CorrectionUndo.h"
#include "live/LiveTexts.h"
#include "live/TestWavClip.h"
#include "live/TrialValidity.h"
#include "models/BuiltinModel.h"
#include "models/ModelFiles.h"
#include "models/ModelHolder.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

const char kNoError[] = "None";
const char kReviewPlaybackStopped[] = "Review playback stopped";
const char kReviewSampleLabel[] = "Live review sample";
const char kGuidedTitle[] = "Guided learning";
constexpr int kTrialWatchdogMs = 5000;
constexpr double kMinimumTrialRms = 0.00015;

const QString kFreshReviewText = QStringLiteral("Record a fresh microphone sample to review.");
const QString kReviewDecisionText =
    QStringLiteral("Review the decision. For an error, select the actual class and save it to TRAIN.");
const QString kCannotSaveText = QStringLiteral(
    "To save feedback, open/save the project and load its matching trained model. You can still listen or discard.");

LiveTestTab::Clock monotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

bool isMono16kPcm16(const QAudioFormat &format)
{
    return format.isValid() && format.codec() == QLatin1String("audio/pcm") && format.sampleRate() == snx::kSampleRate
        && format.channelCount() == 1 && format.sampleSize() == 16 && format.sampleType() == QAudioFormat::SignedInt
        && format.byteOrder() == QAudioFormat::LittleEndian;
}

} // namespace

LiveTestTab::LiveTestTab(Workbench &workbench, Prompter &prompter, QWidget *content, AudioPort &audio, Clock clock,
                         PromptQueue::SeedSource promptSeed)
    : m_workbench(workbench),
      m_prompter(prompter),
      m_dialogParent(content),
      m_models(workbench.models()),
      m_audio(audio),
      m_clock(clock ? std::move(clock) : monotonicClock()),
      m_view(content),
      m_prompts(std::move(promptSeed))
{
    connect(m_view.start, &QPushButton::clicked, this, &LiveTestTab::startSingleClip);
    connect(m_view.continuous, &QPushButton::clicked, this, &LiveTestTab::startContinuous);
    connect(m_view.stop, &QPushButton::clicked, this, &LiveTestTab::stopLiveTest);
    connect(m_view.wav, &QPushButton::clicked, this, &LiveTestTab::testWav);
    connect(m_view.load, &QPushButton::clicked, this, &LiveTestTab::loadModelFile);
    connect(m_view.builtin, &QPushButton::clicked, this, &LiveTestTab::useBuiltinModel);
    connect(m_view.reviewPlay, &QPushButton::clicked, this, &LiveTestTab::playReview);
    connect(m_view.reviewCorrect, &QPushButton::clicked, this, &LiveTestTab::markReviewCorrect);
    connect(m_view.reviewDiscard, &QPushButton::clicked, this, &LiveTestTab::discardReviewByUser);
    connect(m_view.reviewClass, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LiveTestTab::refreshReviewBox);
    connect(m_view.reviewSave, &QPushButton::clicked, this, &LiveTestTab::saveReviewCorrection);
    connect(m_view.guidedNext, &QPushButton::clicked, this, &LiveTestTab::guidedNext);
    connect(m_view.guidedSkip, &QPushButton::clicked, this, &LiveTestTab::skipPrompt);
    connect(m_view.guidedUndo, &QPushButton::clicked, this, &LiveTestTab::undoLastSaved);
    connect(m_view.guidedStop, &QPushButton::clicked, this, &LiveTestTab::endGuidedTest);

    connect(&m_models, &ModelHolder::summaryChanged, m_view.model, &QLabel::setText);
    connect(&m_models, &ModelHolder::modelLoaded, this, &LiveTestTab::onModelLoaded);
    connect(&m_models, &ModelHolder::modelCleared, this, &LiveTestTab::onModelCleared);
    connect(&m_models, &ModelHolder::modelChanged, this, &LiveTestTab::refreshReviewBox);
    connect(&m_models, &ModelHolder::projectModelSelectionStarting, this, &LiveTestTab::onProjectModelSelection);
    m_view.model->setText(m_models.summary());

    connect(&m_audio, &AudioPort::pcmBlock, this, &LiveTestTab::onAudioBlock);
    connect(&m_audio, &AudioPort::statusTick, this, &LiveTestTab::onStatusTick);
    connect(&m_audio, &AudioPort::monitorStopping, this, &LiveTestTab::onMicrophoneStopping);
    const ProjectSession &project = workbench.project();
    connect(&project, &ProjectSession::newProjectStarting, this, &LiveTestTab::stopLiveTest);
    connect(&workbench, &Workbench::liveTestInterrupted, this, &LiveTestTab::interruptForTraining);
    connect(&project, &ProjectSession::projectSaved, this, &LiveTestTab::refreshReviewBox);
    connect(&project, &ProjectSession::projectOpened, this, &LiveTestTab::refreshReviewBox);
    setRunControls();
}

LiveTestTab::~LiveTestTab()
{
    snx::Recognizer &recognizer = m_models.recognizer();
    recognizer.onDecision = nullptr;
    recognizer.onAccepted = nullptr;
}

// ---- Starting and stopping

void LiveTestTab::startSingleClip()
{
    startLiveTest(Mode::SingleClip);
}

void LiveTestTab::startContinuous()
{
    startLiveTest(Mode::Continuous);
}

bool LiveTestTab::otherActivityRunning() const
{
    const BusyFlags &busy = m_workbench.busy();
    return busy.trainingRun || busy.automaticTraining || busy.guidedRecording() || busy.voiceCapture
        || m_audio.isClipRecording();
}

bool LiveTestTab::nothingRuns() const
{
    return !isRunning() && !m_trial && !otherActivityRunning() && !m_reviewPlaying;
}

bool LiveTestTab::startLiveTest(Mode mode)
{
    if (isRunning() || !m_models.hasModel() || otherActivityRunning() || m_reviewPlaying)
        return false;
    if (m_review.isPending()) {
        if (m_prompter.question(m_dialogParent, QStringLiteral("Live review"),
                                QStringLiteral("Discard the unreviewed recording and start another?"))
            != QMessageBox::Yes)
            return false;
        discardReview();
    }
    if (!microphoneReady())
        return false;
    if (mode == Mode::Continuous && !prepareContinuousRun())
        return false;
    m_capture.start(m_clock());
    m_mode = mode;
    m_capturing = true;
    m_workbench.busy().liveTest = true;
    setRunControls();
    m_view.showCaptured(0);
    m_view.result->setText(mode == Mode::SingleClip ? QStringLiteral("REC - speak now")
                                                    : QStringLiteral("Waiting for first segment"));
    refreshReviewBox();
    return true;
}

bool LiveTestTab::microphoneReady()
{
    if (m_audio.startMicrophone() && m_audio.isMicrophoneRunning()
        && m_audio.microphoneError() == QLatin1String(kNoError) && isMono16kPcm16(m_audio.microphoneFormat()))
        return true;
    m_audio.stopMicrophone(QString());
    m_prompter.warning(m_dialogParent, QStringLiteral("Live Test"),
                       QStringLiteral("Select a microphone supporting PCM16 mono 16 kHz in Recording."));
    return false;
}

bool LiveTestTab::prepareContinuousRun()
{
    m_counters.events = 0;
    m_counters.monitoredSamples = 0;
    m_lastStreamBlockMs = m_clock();
    m_counters.runThreshold = float(m_view.threshold->value());
    snx::Recognizer &recognizer = m_models.recognizer();
    try {
        snx::StreamConfig config = recognizer.streamConfig();
        config.threshold = m_counters.runThreshold;
        recognizer.setStreamConfig(config);
    } catch (const std::exception &error) {
        m_audio.stopMicrophone(QString());
        m_prompter.warning(m_dialogParent, QStringLiteral("Live Test"), QString::fromStdString(error.what()));
        return false;
    }
    recognizer.onDecision = [this](const snx::VoiceCommandResult &result) {
        showProbabilities(result.probabilities);
        m_view.result->setText(livetext::streamDecision(result));
    };
    recognizer.onAccepted = [this](const snx::VoiceCommandResult &result) {
        ++m_counters.events;
        m_view.result->setText(livetext::streamEvent(result));
    };
    return true;
}

void LiveTestTab::stopLiveTest()
{
    stopRun(QString(), false);
}

void LiveTestTab::stopRun(const QString &microphoneReason, bool microphoneLost)
{
    const Mode mode = std::exchange(m_mode, Mode::Idle);
    m_capturing = false;
    m_workbench.busy().liveTest = false;
    snx::Recognizer &recognizer = m_models.recognizer();
    recognizer.onDecision = nullptr;
    recognizer.onAccepted = nullptr;
    recognizer.resetStream();
    if (mode == Mode::SingleClip)
        m_view.showCaptured(0); // the clip was not completed
    m_capture.clear();
    setRunControls();
    if (mode != Mode::Idle) {
        m_view.microphone->setText(livetext::microphone(m_audio.microphoneName()));
        m_audio.stopMicrophone(microphoneReason);
        m_view.result->setText(mode == Mode::Continuous ? continuousRunSummary() : QStringLiteral("Stopped"));
        if (m_trial)
            trialInterrupted(microphoneLost ? QStringLiteral("Microphone interrupted; no sample saved. Retry or Skip.")
                                            : QStringLiteral("Acquisition interrupted. Nothing saved; retry or Skip."));
    }
    refreshReviewBox();
}

void LiveTestTab::setRunControls()
{
    const bool idle = m_mode == Mode::Idle;
    // Without a model there is nothing to recognize with: the tests wait for one. The guided test drives
    // the recognition itself.
    const bool ready = idle && !m_guided && m_models.hasModel();
    m_view.start->setEnabled(ready);
    m_view.continuous->setEnabled(ready);
    m_view.stop->setEnabled(!idle && !m_guided);
    m_view.load->setEnabled(idle && !m_guided);
    m_view.builtin->setEnabled(idle && !m_guided);
    m_view.wav->setEnabled(ready);
    m_view.threshold->setEnabled(m_mode != Mode::Continuous && !m_guided);
    refreshGuidedControls();
}

// ---- Audio from the microphone monitor

void LiveTestTab::onAudioBlock(const QByteArray &pcm)
{
    if (!m_capturing)
        return;
    if (m_mode == Mode::Continuous)
        feedStream(pcm);
    else
        captureClipBlock(pcm);
}

void LiveTestTab::feedStream(const QByteArray &pcm)
{
    m_lastStreamBlockMs = m_clock();
    snx::Recognizer &recognizer = m_models.recognizer();
    try {
        const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
        recognizer.feedPcm16(samples.data(), samples.size());
    } catch (const std::exception &error) {
        m_capturing = false;
        const QString text = QString::fromStdString(error.what());
        QTimer::singleShot(0, this, [this, text] {
            stopLiveTest();
            m_view.result->setText(text);
        });
        return;
    }
    m_counters.monitoredSamples = recognizer.phase() == snx::StreamPhase::Calibrating
        ? 0
        : recognizer.streamSampleCount() - recognizer.calibrationEndSample();
}

void LiveTestTab::captureClipBlock(const QByteArray &pcm)
{
    const bool complete = m_capture.append(pcm, m_audio.microphoneError(), m_clock());
    m_view.showCaptured(m_capture.capturedBytes());
    if (!complete)
        return;
    // The live test ends here; the microphone is released from the event loop.
    m_mode = Mode::Idle;
    m_capturing = false;
    m_workbench.busy().liveTest = false;
    const QByteArray clip = m_capture.clip();
    if (m_audio.microphoneError() == QLatin1String(kNoError)) {
        keepReviewContext(clip);
        decideClip(clip, true);
    } else {
        m_view.result->setText(QStringLiteral("Audio error: sample discarded"));
    }
    // The capture device is not torn down inside its own block notification.
    QTimer::singleShot(0, this, &LiveTestTab::finishCompletedClip);
}

void LiveTestTab::finishCompletedClip()
{
    if (isRunning())
        return;
    stopLiveTest();
    m_audio.stopMicrophone(QString());
    if (m_trial)
        evaluateTrial();
}

void LiveTestTab::onStatusTick()
{
    if (!m_capturing)
        return;
    if (m_mode == Mode::Continuous) {
        QString status = livetext::streamStatus(m_models.recognizer(), m_audio.microphoneName());
        // A silent or failing microphone shows where the user looks, not only in the log.
        const QString trouble = livetext::streamTrouble(m_audio.microphoneError(), m_clock() - m_lastStreamBlockMs);
        if (!trouble.isEmpty())
            status += QLatin1Char('\n') + trouble;
        m_view.microphone->setText(status);
        return;
    }
    const QString error = m_capture.checkError(m_audio.microphoneError(), m_clock());
    if (error.isEmpty())
        return;
    stopRun(error, true);
    m_view.result->setText(QStringLiteral("Microphone stopped: ") + error);
}

void LiveTestTab::onMicrophoneStopping()
{
    if (isRunning())
        stopRun(QString(), true);
}

// ---- Clip decisions

void LiveTestTab::keepReviewContext(const QByteArray &pcm)
{
    m_review = LiveReview();
    m_review.pcm = pcm;
    m_review.projectFilePath = m_workbench.project().filePath();
    m_review.datasetPath = m_workbench.project().editorDatasetPath();
    m_review.microphone = m_audio.microphoneName();
    m_review.capturedUtc = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_review.modelSha256 = m_models.model().clipModelSha256();
}

void LiveTestTab::decideClip(const QByteArray &pcm, bool forReview)
{
    if (pcm.size() != SingleClipCapture::kClipBytes || !m_models.hasModel())
        return;
    snx::Recognizer &recognizer = m_models.recognizer();
    const float threshold = float(m_view.threshold->value());
    snx::VoiceCommandResult result;
    double wallClockMs = 0.0;
    try {
        snx::StreamConfig config = recognizer.streamConfig();
        config.threshold = threshold;
        recognizer.setStreamConfig(config);
        QElapsedTimer wallClock;
        wallClock.start();
        const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
        result = recognizer.classifyPcm16(samples.data(), samples.size());
        wallClockMs = double(wallClock.nsecsElapsed()) / 1e6;
    } catch (const std::exception &error) {
        discardReview();
        m_view.result->setText(QString::fromStdString(error.what()));
        refreshReviewBox();
        return;
    }
    showProbabilities(result.probabilities);
    if (forReview) {
        m_review.predictedClassId = QString::fromStdString(result.classId);
        m_review.score = result.score;
        m_review.rms = result.rms;
        m_review.accepted = result.accepted;
        m_review.threshold = threshold;
        fillReviewClasses();
        m_view.reviewStatus->setText(kReviewDecisionText);
    }
    m_view.result->setText(livetext::clipDecision(result, wallClockMs));
    refreshReviewBox();
}

void LiveTestTab::showProbabilities(const std::vector<float> &probabilities)
{
    for (int row = 0; row < m_view.scores->rowCount() && row < int(probabilities.size()); ++row)
        if (QTableWidgetItem *item = m_view.scores->item(row, 1))
            item->setText(livetext::probability(probabilities[std::size_t(row)]));
}

void LiveTestTab::fillReviewClasses()
{
    QComboBox *box = m_view.reviewClass;
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(QStringLiteral("Select actual class..."), QString());
    for (const ClassRecord &record : m_workbench.project().saved().classes)
        box->addItem(record.name, record.id);
}

void LiveTestTab::testWav()
{
    stopLiveTest();
    const QString path =
        m_prompter.openFile(m_dialogParent, QStringLiteral("Test WAV"),
                            QDir::fromNativeSeparators(m_workbench.project().editorDatasetPath().trimmed()),
                            QStringLiteral("WAV (*.wav)"));
    if (path.isEmpty())
        return;
    discardReview();
    refreshReviewBox();
    const TestWavClip clip = testWavClip(readFileOrEmpty(path, modelfiles::kMaxBytes));
    if (!clip.problem.isEmpty()) {
        // The earlier result belongs to another clip.
        m_view.result->setText(QStringLiteral("Ready"));
        m_workbench.log(QStringLiteral("Test WAV refused: %1 | %2").arg(path, clip.problem));
        m_prompter.warning(m_dialogParent, QStringLiteral("WAV"),
                           QStringLiteral("Requires PCM16 mono 16 kHz, exactly 2 seconds."));
        return;
    }
    m_workbench.log(QStringLiteral("Test WAV: ") + path);
    decideClip(clip.pcm, false);
}

// ---- Models

void LiveTestTab::loadModelFile()
{
    stopLiveTest();
    const QString projectFile = m_workbench.project().filePath();
    const QString start = projectFile.isEmpty() ? m_workbench.project().editorWorkspace().trimmed()
                                                : QFileInfo(projectFile).absolutePath();
    const QString file = m_prompter.openFile(m_dialogParent, QStringLiteral("Load model metadata"), start,
                                             QStringLiteral("Model metadata (model.json)"));
    if (!file.isEmpty())
        m_models.loadModelFolder(QFileInfo(file).absolutePath(), false);
}

void LiveTestTab::useBuiltinModel()
{
    stopLiveTest();
    m_models.loadBuiltinModel(QString::fromLatin1(builtinmodel::commandLabel));
}

void LiveTestTab::onModelLoaded()
{
    discardReview();
    m_counters = LiveCounters();
    const QVector<ClassRecord> records = m_models.model().classRecords();
    m_view.scores->setRowCount(records.size());
    for (int row = 0; row < records.size(); ++row) {
        m_view.scores->setItem(row, 0, new QTableWidgetItem(records[row].name));
        m_view.scores->setItem(row, 1, new QTableWidgetItem(QStringLiteral("--")));
    }
    m_view.result->setText(QStringLiteral("Ready"));
    setRunControls();
    refreshReviewBox();
    showGuidedCounts();
}

void LiveTestTab::onModelCleared(const QString &resultText)
{
    m_view.scores->setRowCount(0);
    if (!resultText.isEmpty())
        m_view.result->setText(resultText);
    setRunControls();
}

void LiveTestTab::onProjectModelSelection()
{
    stopLiveTest();
    stopReviewPlayback();
    discardReview();
    m_counters = LiveCounters();
    refreshReviewBox();
    showGuidedCounts();
}

// Before TRAIN: a running capture ends without saving and the review panel starts afresh.
void LiveTestTab::interruptForTraining()
{
    endGuidedTest();
    stopLiveTest();
    stopReviewPlayback();
    discardReview();
    m_view.reviewStatus->setText(kFreshReviewText);
    refreshReviewBox();
}

// ---- Tab changes

void LiveTestTab::enterTab()
{
    m_view.microphone->setText(livetext::microphone(m_audio.microphoneName()));
    refreshReviewBox();
}

void LiveTestTab::leaveTab()
{
    endGuidedTest();
    stopLiveTest();
    stopReviewPlayback();
}

// ---- Review

bool LiveTestTab::reviewActive() const
{
    return m_review.isPending() && !isRunning() && !m_trial && !otherActivityRunning();
}

FeedbackContext LiveTestTab::feedbackContext() const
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
    return now;
}

bool LiveTestTab::canSaveFeedback() const
{
    return ::canSaveFeedback(m_review, feedbackContext());
}

double LiveTestTab::confidenceThreshold() const
{
    return m_view.threshold->value();
}

void LiveTestTab::refreshReviewBox()
{
    // The guided test decides and saves by itself.
    m_view.review->setVisible(!m_guided);
    m_view.scores->setVisible(!m_guided);
    const bool active = reviewActive();
    m_view.reviewPlay->setEnabled(active);
    m_view.reviewPlay->setText(m_reviewPlaying ? QStringLiteral("Stop playback") : QStringLiteral("Play sample"));
    m_view.reviewCorrect->setEnabled(active && !m_reviewPlaying);
    m_view.reviewDiscard->setEnabled(active && !m_reviewPlaying);
    const bool canSave = canSaveFeedback();
    const bool canChoose = active && !m_reviewPlaying && canSave;
    m_view.reviewClass->setEnabled(canChoose);
    m_view.reviewSave->setEnabled(canChoose && !m_view.reviewClass->currentData().toString().isEmpty());
    if (active)
        m_view.reviewStatus->setText(canSave ? kReviewDecisionText : kCannotSaveText);
    m_view.reviewCounts->setText(m_counters.reviewText());
    refreshGuidedControls();
}

void LiveTestTab::playReview()
{
    if (m_reviewPlaying) {
        stopReviewPlayback();
        return;
    }
    if (!reviewActive() || !settleUnsavedClip(m_workbench, m_prompter, m_dialogParent))
        return;
    PcmClip clip;
    clip.sampleRate = snx::kSampleRate;
    clip.channels = 1;
    clip.pcm = m_review.pcm;
    // The review clip becomes the Recording tab's clip, so the recorder shows what plays.
    m_workbench.audio().holdClip(clip, QString::fromLatin1(kReviewSampleLabel));
    const PlaybackStart start = m_audio.startPlayback(clip, [this](const QString &) {
        m_reviewPlaying = false;
        refreshReviewBox();
    });
    m_reviewPlaying = start.started;
    if (!start.error.isEmpty())
        m_prompter.warning(m_dialogParent, QString::fromLatin1(kPlaybackTitle), start.error);
    refreshReviewBox();
}

void LiveTestTab::stopReviewPlayback()
{
    if (m_reviewPlaying)
        m_audio.stopPlayback(QString::fromLatin1(kReviewPlaybackStopped));
}

void LiveTestTab::markReviewCorrect()
{
    if (!reviewActive() || m_reviewPlaying)
        return;
    ++m_counters.reviewCorrect;
    discardReview();
    m_view.reviewStatus->setText(QStringLiteral("Marked correct. No sample added."));
    refreshReviewBox();
}

void LiveTestTab::discardReviewByUser()
{
    if (!reviewActive() || m_reviewPlaying)
        return;
    discardReview();
    m_view.reviewStatus->setText(QStringLiteral("Sample discarded (no dataset write)."));
    refreshReviewBox();
}

void LiveTestTab::discardReview()
{
    m_review = LiveReview();
    const QSignalBlocker blocker(m_view.reviewClass);
    m_view.reviewClass->clear();
}

// ---- Correction save

void LiveTestTab::saveReviewCorrection()
{
    saveCorrection(m_view.reviewClass->currentData().toString());
}

CorrectionSave LiveTestTab::saveCorrection(const QString &classId)
{
    if (!canSaveFeedback() || isRunning() || m_reviewPlaying || m_workbench.audio().isPlaying() || otherActivityRunning())
        return {};
    const Project &saved = m_workbench.project().saved();
    const SpeakerFields &fields = m_workbench.speakerFields();
    CorrectionRequest request;
    request.classId = classId;
    request.datasetDir = saved.path(QStringLiteral("dataset"));
    request.savedClasses = saved.classes;
    request.speaker = fields.speaker;
    request.conditions = fields.conditions;
    request.guidedPrompt = m_guided;
    const CorrectionSave save = ::saveCorrection(m_review, request);
    for (const QString &line : save.logLines)
        m_workbench.log(line);
    if (save.outcome == CorrectionSave::Outcome::Refused) {
        if (save.information)
            m_prompter.information(m_dialogParent, kFeedbackTitle, save.message);
        else
            m_prompter.warning(m_dialogParent, kFeedbackTitle, save.message);
    }
    if (!save.saved()) {
        refreshReviewBox();
        return save;
    }
    if (m_guided) {
        m_lastSavedSidecar = save.sidecarPath;
        m_lastSavedProject = m_workbench.project().filePath();
    }
    ++m_counters.errorsAdded;
    discardReview();
    rescanDataset();
    m_view.reviewStatus->setText(
        QStringLiteral("Correction saved to TRAIN. Continue testing, then press TRAIN to regenerate the model."));
    m_workbench.showTrainingSummary(QStringLiteral("Training required: new human-confirmed samples added."));
    refreshReviewBox();
    return save;
}

void LiveTestTab::rescanDataset()
{
    const ProjectSession &project = m_workbench.project();
    DatasetIndex &index = m_workbench.dataset();
    if (index.refreshing() || m_workbench.busy().datasetOperation)
        return;
    index.refresh(project.isProjectSavedAndClean() ? project.saved().path(QStringLiteral("dataset")) : QString(),
                  project.saved().classes, false);
    m_workbench.datasetIndexRebuilt();
}

// ---- Guided test

void LiveTestTab::guidedNext()
{
    if (m_guided)
        startTrial();
    else
        startGuidedTest();
}

bool LiveTestTab::startGuidedTest()
{
    if (!nothingRuns())
        return false;
    const ProjectSession &project = m_workbench.project();
    if (!project.isProjectSavedAndClean() || !m_models.hasModel()
        || project.saved().classes != m_models.model().classRecords()) {
        m_prompter.information(m_dialogParent, QString::fromLatin1(kGuidedTitle),
                               QStringLiteral("Open/save a project and load its compatible trained model first."));
        return false;
    }
    if (m_review.isPending()
        && m_prompter.question(m_dialogParent, QString::fromLatin1(kGuidedTitle),
                               QStringLiteral("Discard the pending manual review?"))
            != QMessageBox::Yes)
        return false;
    discardReview();
    m_guided = true;
    m_prompts.clear();
    m_counters.guided = GuidedCounters();
    m_lastSavedSidecar.clear();
    m_lastSavedProject.clear();
    m_view.guidedStatus->setText(QStringLiteral("Say only the proposed command after REC. Errors are automatically "
                                                "added to TRAIN. Use Undo last saved if you spoke a different word."));
    showGuidedCounts();
    setRunControls();
    refreshReviewBox();
    drawPrompt();
    return true;
}

void LiveTestTab::skipPrompt()
{
    if (m_guided && nothingRuns())
        drawPrompt();
}

void LiveTestTab::drawPrompt()
{
    const QVector<ClassRecord> &vocabulary = m_workbench.project().saved().classes;
    const QString id = m_prompts.draw(vocabulary);
    if (id.isEmpty()) {
        endGuidedTest();
        return;
    }
    m_view.guidedPrompt->setText(QStringLiteral("Say: ") + findVocabularyClass(vocabulary, id)->name);
}

void LiveTestTab::startTrial()
{
    if (!m_guided || m_prompts.current().isEmpty() || !nothingRuns())
        return;
    m_trial = true;
    if (!startLiveTest(Mode::SingleClip)) {
        m_trial = false;
        setRunControls();
        return;
    }
    m_view.guidedStatus->setText(QStringLiteral("REC - say the displayed command now."));
    const int serial = ++m_trialSerial;
    QTimer::singleShot(kTrialWatchdogMs, this, [this, serial] { onTrialWatchdog(serial); });
    setRunControls();
}

void LiveTestTab::onTrialWatchdog(int serial)
{
    if (!m_trial || serial != m_trialSerial || !isRunning())
        return;
    stopLiveTest();
    m_view.guidedStatus->setText(QStringLiteral("Audio timeout. No sample saved; retry or Skip."));
}

void LiveTestTab::trialInterrupted(const QString &status)
{
    m_trial = false;
    ++m_counters.guided.invalid;
    m_view.guidedStatus->setText(status);
    showGuidedCounts();
    setRunControls();
}

bool LiveTestTab::isValidTrial() const
{
    return canSaveFeedback() && m_review.rms >= kMinimumTrialRms
        && checkTrialValidity(m_review.pcm, m_models.model().filter).valid();
}

void LiveTestTab::evaluateTrial()
{
    m_trial = false;
    if (isValidTrial()) {
        ++m_counters.guided.valid;
        decideValidTrial(m_prompts.current());
    } else {
        ++m_counters.guided.invalid;
        discardReview();
        m_view.guidedStatus->setText(
            QStringLiteral("Invalid, too quiet, clipped, or active at capture edge: not saved. Retry or Skip."));
    }
    showGuidedCounts();
    setRunControls();
    refreshReviewBox();
}

void LiveTestTab::decideValidTrial(const QString &prompt)
{
    GuidedCounters &counts = m_counters.guided;
    if (m_review.accepted && m_review.predictedClassId == prompt) {
        ++counts.correct;
        ++m_counters.reviewCorrect;
        discardReview();
        m_view.reviewStatus->setText(QStringLiteral("Marked correct. No sample added."));
        m_view.guidedStatus->setText(QStringLiteral("Correct. No sample saved."));
        drawPrompt();
        return;
    }
    const int promptIndex = m_view.reviewClass->findData(prompt);
    if (promptIndex < 0) {
        ++counts.invalid;
        --counts.valid;
        discardReview();
        m_view.guidedStatus->setText(QStringLiteral("Expected class missing. No sample saved."));
        return;
    }
    m_view.reviewClass->setCurrentIndex(promptIndex);
    if (saveCorrection(prompt).saved()) {
        ++counts.saved;
        m_view.guidedStatus->setText(QStringLiteral("Error / rejection: original WAV saved to TRAIN."));
        drawPrompt();
        return;
    }
    m_view.guidedStatus->setText(
        QStringLiteral("Error detected but not saved. Review or discard the sample manually; then restart guided test."));
    pauseGuidedTest();
}

void LiveTestTab::undoLastSaved()
{
    const ProjectSession &project = m_workbench.project();
    if (!m_guided || isRunning() || m_trial || otherActivityRunning() || m_lastSavedSidecar.isEmpty()
        || m_lastSavedProject != project.filePath() || !project.isProjectSavedAndClean())
        return;
    const std::optional<SampleRecord> correction =
        readUndoableCorrection(m_lastSavedSidecar, project.saved().path(QStringLiteral("dataset")));
    if (!correction) {
        m_prompter.warning(m_dialogParent, kUndoTitle, kUndoFailed);
        return;
    }
    if (m_prompter.question(m_dialogParent, kUndoTitle,
                            QStringLiteral("Exclude the last automatic correction from TRAIN? Its original WAV will "
                                           "be preserved."))
        != QMessageBox::Yes)
        return;
    QString error;
    if (!excludeCorrection(*correction, &error)) {
        m_workbench.log(QStringLiteral("Undo correction failed: ") + error);
        m_prompter.warning(m_dialogParent, kUndoTitle, kUndoFailed);
        return;
    }
    m_lastSavedSidecar.clear();
    m_lastSavedProject.clear();
    m_counters.undoGuidedSave();
    rescanDataset();
    m_view.guidedStatus->setText(QStringLiteral("Last automatic correction excluded. Original WAV preserved."));
    m_workbench.showTrainingSummary(QStringLiteral("Dataset changed. Review pending corrections before training."));
    showGuidedCounts();
    refreshReviewBox();
    setRunControls();
}

void LiveTestTab::endGuidedTest()
{
    if (!m_guided)
        return;
    const bool trial = std::exchange(m_trial, false);
    leaveGuidedMode();
    stopLiveTest();
    if (trial)
        discardReview();
    m_view.guidedPrompt->setText(QStringLiteral("Guided test ended"));
    m_view.guidedStatus->setText(QStringLiteral("Session ended. %1 corrections saved. Press TRAIN when ready.")
                                     .arg(m_counters.guided.saved));
    setRunControls();
    refreshReviewBox();
}

// A correction that could not be saved stays for the manual review.
void LiveTestTab::pauseGuidedTest()
{
    leaveGuidedMode();
    stopLiveTest();
    m_view.guidedPrompt->setText(QStringLiteral("Guided test paused"));
}

void LiveTestTab::leaveGuidedMode()
{
    m_guided = false;
    m_trial = false;
    m_prompts.clear();
    // The review box shows again; what it said about the guided trials is over.
    if (!m_review.isPending())
        m_view.reviewStatus->setText(kFreshReviewText);
}

void LiveTestTab::refreshGuidedControls()
{
    const bool idle = nothingRuns();
    const ProjectSession &project = m_workbench.project();
    m_view.guidedNext->setText(m_guided ? QStringLiteral("Record prompted command") : QStringLiteral("Start guided test"));
    m_view.guidedNext->setEnabled(idle && m_models.hasModel());
    m_view.guidedSkip->setEnabled(m_guided && idle);
    m_view.guidedStop->setEnabled(m_guided);
    m_view.guidedUndo->setEnabled(m_guided && idle && !m_lastSavedSidecar.isEmpty()
                                  && m_lastSavedProject == project.filePath());
}

void LiveTestTab::showGuidedCounts()
{
    m_view.guidedCounts->setText(m_counters.guided.text());
}
