/*
 * Connects the Live Test widgets to a LiveSession and to the model holder. Button clicks call
 * session or model methods. The session answers through happened events, which render sends to the
 * result line, score table, review box or guided box, and through stateChanged. render and
 * stateChanged both end in refreshReviewBox, which calls setRunControls, which in turn calls
 * refreshGuidedControls, so every event brings every control's enabled state up to date. Dialogs
 * go through the Prompter with the content widget as parent.
 */
#include "live/ui/LiveTestTab.h"

#include "audio/AudioPort.h"
#include "audio/ui/ClipSaving.h"
#include "common/ui/Prompter.h"
#include "live/LiveTexts.h"
#include "common/BoundedRead.h"
#include "models/BuiltinModel.h"
#include "models/ModelFiles.h"
#include "models/ModelHolder.h"
#include "models/TrainedRuns.h"
#include "models/ValidationCurve.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>

namespace {

// Status line while a review is open and feedback can be saved; refreshReviewBox swaps it with
// kCannotSaveText as canSaveFeedback changes.
const QString kReviewDecisionText =
    QStringLiteral("Review the decision. For an error, select the actual class and save it to TRAIN.");
const QString kCannotSaveText = QStringLiteral(
    "To save feedback, open/save the project and load its matching trained model. You can still listen or discard.");

} // namespace

LiveTestTab::LiveTestTab(Workbench &workbench, Prompter &prompter, QWidget *content, AudioPort &audio,
                         LiveSession::Clock clock, PromptQueue::SeedSource promptSeed)
    : m_workbench(workbench),
      m_prompter(prompter),
      m_dialogParent(content),
      m_models(workbench.models()),
      m_audio(audio),
      m_view(content),
      m_session(
          workbench, audio,
          [this](const QString &title, const QString &question) {
              // The session asks its yes/no questions through this callback; any answer other than
              // Yes counts as no.
              return m_prompter.question(m_dialogParent, title, question) == QMessageBox::Yes;
          },
          std::move(clock), std::move(promptSeed))
{
    connect(m_view.start, &QPushButton::clicked, this, &LiveTestTab::startSingleClip);
    connect(m_view.continuous, &QPushButton::clicked, this, &LiveTestTab::startContinuous);
    connect(m_view.stop, &QPushButton::clicked, this, &LiveTestTab::stopLiveTest);
    connect(m_view.wav, &QPushButton::clicked, this, &LiveTestTab::testWav);
    connect(m_view.load, &QPushButton::clicked, this, &LiveTestTab::loadModelFile);
    connect(m_view.builtin, &QPushButton::clicked, this, &LiveTestTab::useBuiltinModel);
    // Each spin-box change reaches the session at once.
    connect(m_view.threshold, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double value) { m_session.setThreshold(float(value)); });
    // The view set its starting value before this connection existed, so that value is pushed by
    // hand.
    m_session.setThreshold(float(m_view.threshold->value()));
    connect(m_view.thresholdSuggestion, &QPushButton::clicked, this,
            [this] {
                // m_suggestedThreshold already has three decimals. For 0.995, lround(995.0) % 10
                // is 5, so the box switches to 3 decimals; 0.95 gives 950 % 10 = 0 and keeps the
                // current decimals.
                if (std::lround(m_suggestedThreshold * 1000.0) % 10 != 0)
                    m_view.threshold->setDecimals(3); // 0.995 and 0.999 would round to 1.00
                m_view.threshold->setValue(m_suggestedThreshold);
            });

    // Playback goes through the tab because starting it may first need a dialog about an unsaved
    // clip.
    connect(m_view.reviewPlay, &QPushButton::clicked, this, &LiveTestTab::togglePlayback);
    connect(m_view.reviewCorrect, &QPushButton::clicked, &m_session, &LiveSession::markReviewCorrect);
    connect(m_view.reviewDiscard, &QPushButton::clicked, &m_session, &LiveSession::discardReviewByUser);
    // Choosing a class only changes whether Save is enabled; the chosen id is read when Save is
    // clicked.
    connect(m_view.reviewClass, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LiveTestTab::refreshReviewBox);
    connect(m_view.reviewSave, &QPushButton::clicked, this,
            [this] { m_session.saveCorrection(m_view.reviewClass->currentData().toString()); });
    connect(m_view.guidedNext, &QPushButton::clicked, this, &LiveTestTab::guidedNext);
    connect(m_view.guidedSkip, &QPushButton::clicked, &m_session, &LiveSession::skipPrompt);
    connect(m_view.guidedUndo, &QPushButton::clicked, &m_session, &LiveSession::undoLastSaved);
    connect(m_view.guidedStop, &QPushButton::clicked, &m_session, &LiveSession::endGuidedTest);

    // Events update widgets through render; a state change only recomputes which controls are
    // enabled.
    connect(&m_session, &LiveSession::happened, this, &LiveTestTab::render);
    connect(&m_session, &LiveSession::stateChanged, this, &LiveTestTab::refreshReviewBox);

    connect(&m_models, &ModelHolder::summaryChanged, m_view.model, &QLabel::setText);
    // A loaded model rebuilds the score table; a cleared one empties it.
    connect(&m_models, &ModelHolder::modelLoaded, this, &LiveTestTab::onModelLoaded);
    connect(&m_models, &ModelHolder::modelCleared, this, &LiveTestTab::onModelCleared);
    connect(&m_models, &ModelHolder::modelChanged, this, &LiveTestTab::refreshReviewBox);
    // A model change can add or remove the validation curve behind the suggestion button.
    connect(&m_models, &ModelHolder::modelChanged, this, &LiveTestTab::showThresholdSuggestion);
    // Signals report only later changes, so the current summary and suggestion are shown here
    // once.
    m_view.model->setText(m_models.summary());
    showThresholdSuggestion();
    const ProjectSession &project = workbench.project();
    // Saving or opening a project can change whether feedback can be saved, which the review box
    // depends on.
    connect(&project, &ProjectSession::projectSaved, this, &LiveTestTab::refreshReviewBox);
    connect(&project, &ProjectSession::projectOpened, this, &LiveTestTab::refreshReviewBox);
    // The guided test waits while another activity runs (TRAIN ends it as it begins).
    connect(&workbench.activities(), &ActivityCoordinator::changed, this, &LiveTestTab::setRunControls);
    // Sets the initial enabled states before any signal arrives.
    setRunControls();
}

// ---- Rendering the session

void LiveTestTab::render(const LiveEvent &event)
{
    // Each kind writes only its own widgets. Kinds not handled here go to both renderReview and
    // renderGuided, and each ignores the kinds it does not know.
    switch (event.kind) {
    // An accepted decision goes into the continuous event list and the result line.
    case LiveEvent::Kind::Accepted:
        m_view.addEvent(event.text);
        m_view.result->setText(event.text);
        break;
    case LiveEvent::Kind::Started:
    case LiveEvent::Kind::Result:
        m_view.result->setText(event.text);
        break;
    // A decision fills the score column before the result text is shown.
    case LiveEvent::Kind::Decided:
        showProbabilities(event.probabilities);
        m_view.result->setText(event.text);
        break;
    case LiveEvent::Kind::Progress:
        m_view.showCaptured(event.bytes);
        break;
    case LiveEvent::Kind::StreamStatus:
        m_view.microphone->setText(event.text);
        break;
    // Stopped carries the microphone status in its own field, separate from the result text.
    case LiveEvent::Kind::Stopped:
        m_view.microphone->setText(event.microphone);
        m_view.result->setText(event.text);
        break;
    case LiveEvent::Kind::Notice:
        // A notice is shown as an information or a warning dialog, as the event asks.
        if (event.information)
            m_prompter.information(m_dialogParent, event.title, event.text);
        else
            m_prompter.warning(m_dialogParent, event.title, event.text);
        break;
    default:
        renderReview(event);
        renderGuided(event);
    }
    // Any event may open or close a review, run or trial, so the controls are recomputed after
    // each one.
    refreshReviewBox();
}

void LiveTestTab::renderReview(const LiveEvent &event)
{
    switch (event.kind) {
    case LiveEvent::Kind::ReviewOpened:
        // The class list is rebuilt from the project's saved classes at each opened review, so
        // classes added since the last review appear.
        fillReviewClasses();
        m_view.reviewStatus->setText(kReviewDecisionText);
        break;
    case LiveEvent::Kind::ReviewClosed: {
        // Blocking the signal keeps clear() from starting a refresh in the middle of this update;
        // render refreshes once afterwards.
        const QSignalBlocker blocker(m_view.reviewClass);
        m_view.reviewClass->clear();
        // An empty text leaves the previous status line in place.
        if (!event.text.isEmpty())
            m_view.reviewStatus->setText(event.text);
        break;
    }
    case LiveEvent::Kind::ReviewClass:
        // findData returns -1 when no item has that id, which leaves the box with no selection.
        m_view.reviewClass->setCurrentIndex(m_view.reviewClass->findData(event.text));
        break;
    default:
        break;
    }
}

void LiveTestTab::renderGuided(const LiveEvent &event)
{
    switch (event.kind) {
    case LiveEvent::Kind::GuidedPrompt:
        m_view.guidedPrompt->setText(event.text);
        break;
    case LiveEvent::Kind::GuidedStatus:
        m_view.guidedStatus->setText(event.text);
        break;
    case LiveEvent::Kind::Counters:
        // The text comes from the session's counters, not from the event.
        m_view.guidedCounts->setText(m_session.counters().guided.text());
        break;
    default:
        break;
    }
}

void LiveTestTab::showProbabilities(const std::vector<float> &probabilities)
{
    // Rows follow the order of the model's class records from onModelLoaded. The loop stops at the
    // shorter of rows and probabilities, and rows without a value keep their old text.
    for (int row = 0; row < m_view.scores->rowCount() && row < int(probabilities.size()); ++row)
        if (QTableWidgetItem *item = m_view.scores->item(row, 1))
            item->setText(livetext::probability(probabilities[std::size_t(row)]));
}

void LiveTestTab::fillReviewClasses()
{
    QComboBox *box = m_view.reviewClass;
    // Blocking stops clear() and addItem() from emitting currentIndexChanged while the list is
    // half built.
    const QSignalBlocker blocker(box);
    box->clear();
    // The placeholder's empty id is what keeps Save disabled until a real class is chosen.
    box->addItem(QStringLiteral("Select actual class..."), QString());
    for (const ClassRecord &record : m_workbench.project().saved().classes)
        box->addItem(record.name, record.id);
}

// ---- Controls

void LiveTestTab::setRunControls()
{
    const bool running = m_session.isRunning();
    const bool guided = m_session.isGuided();
    // Without a model there is nothing to recognize with: the tests wait for one. The guided test drives
    // the recognition itself.
    const bool ready = !running && !guided && m_models.hasModel();
    m_view.start->setEnabled(ready);
    m_view.continuous->setEnabled(ready);
    // Only non-guided runs use Stop; the guided test has its own End button.
    m_view.stop->setEnabled(running && !guided);
    // The model cannot be swapped while a run or guided test uses it.
    m_view.load->setEnabled(!running && !guided);
    m_view.builtin->setEnabled(!running && !guided);
    m_view.wav->setEnabled(ready);
    // The threshold stays editable during a single clip but is locked during a continuous run and
    // the guided test.
    m_view.threshold->setEnabled(m_session.state() != LiveState::Continuous && !guided);
    // The suggestion button follows the spin box, so it never sets a locked threshold.
    m_view.thresholdSuggestion->setEnabled(m_view.threshold->isEnabled());
    refreshGuidedControls();
}

void LiveTestTab::refreshReviewBox()
{
    // The guided test decides and saves by itself.
    const bool guided = m_session.isGuided();
    // The continuous event list takes the review box's place while it is visible.
    m_view.review->setVisible(!guided && m_view.eventsBox->isHidden());
    m_view.scores->setVisible(!guided);
    const bool active = m_session.reviewActive();
    const bool playing = m_session.state() == LiveState::PlayingReview;
    // Play stays enabled during playback because the same button stops it.
    m_view.reviewPlay->setEnabled(active);
    m_view.reviewPlay->setText(playing ? QStringLiteral("Stop playback") : QStringLiteral("Play sample"));
    m_view.reviewCorrect->setEnabled(active && !playing);
    m_view.reviewDiscard->setEnabled(active && !playing);
    const bool canSave = m_session.canSaveFeedback();
    const bool canChoose = active && !playing && canSave;
    m_view.reviewClass->setEnabled(canChoose);
    // Save also needs a real class, not the placeholder.
    m_view.reviewSave->setEnabled(canChoose && !m_view.reviewClass->currentData().toString().isEmpty());
    // The status is only overwritten while a review is active; otherwise the text from the last
    // ReviewClosed event stays.
    if (active)
        m_view.reviewStatus->setText(canSave ? kReviewDecisionText : kCannotSaveText);
    m_view.reviewCounts->setText(m_session.counters().reviewText());
    setRunControls();
}

void LiveTestTab::refreshGuidedControls()
{
    const bool guided = m_session.isGuided();
    // One button both starts the guided test and records each trial, so it needs an idle session
    // and a model.
    const bool idle = m_session.nothingRuns();
    m_view.guidedNext->setText(guided ? QStringLiteral("Record prompted command") : QStringLiteral("Start guided test"));
    m_view.guidedNext->setEnabled(idle && m_models.hasModel());
    // Skip works only between trials of a running guided test.
    m_view.guidedSkip->setEnabled(guided && idle);
    m_view.guidedStop->setEnabled(guided);
    m_view.guidedUndo->setEnabled(m_session.undoAvailable());
}

// ---- Buttons with dialogs

void LiveTestTab::togglePlayback()
{
    // A second click stops playback. Before playing, settleUnsavedClip must return true; otherwise
    // nothing plays.
    if (m_session.state() == LiveState::PlayingReview)
        m_session.stopReviewPlayback();
    else if (m_session.reviewActive() && settleUnsavedClip(m_workbench, m_prompter, m_dialogParent))
        m_session.playReview();
}

// A continuous run shows its events where the review of a single clip is: it has none to review, and a
// start ends a pending review. A single clip brings the review back.
void LiveTestTab::startSingleClip()
{
    m_view.eventsBox->hide();
    m_session.startSingleClip();
    // Hiding the event list lets refreshReviewBox show the review box again.
    refreshReviewBox();
}

void LiveTestTab::startContinuous()
{
    m_session.startContinuous();
    // The event list opens only if the session really entered continuous mode; otherwise the page
    // keeps its layout.
    if (m_session.state() == LiveState::Continuous)
        m_view.startEvents();
    refreshReviewBox();
}

void LiveTestTab::guidedNext()
{
    // The same button starts the guided test, then each trial.
    if (m_session.isGuided())
        m_session.startTrial();
    else
        m_session.startGuidedTest();
}

void LiveTestTab::testWav()
{
    // Any run is stopped before the file dialog, and the event list gives way to the review box.
    m_session.stop();
    m_view.eventsBox->hide();
    // The dialog starts in the project's dataset folder, with separators turned into forward
    // slashes.
    const QString path =
        m_prompter.openFile(m_dialogParent, QStringLiteral("Test WAV"),
                            QDir::fromNativeSeparators(m_workbench.project().editorDatasetPath().trimmed()),
                            QStringLiteral("WAV (*.wav)"));
    // A cancelled dialog gives an empty path; the session stays stopped and nothing is tested.
    if (!path.isEmpty())
        m_session.decideWavFile(path);
}

void LiveTestTab::loadModelFile()
{
    m_session.stop();
    const QString projectFile = m_workbench.project().filePath();
    // The dialog starts beside the project file, or in the workspace when the project has never
    // been saved.
    const QString start = projectFile.isEmpty() ? m_workbench.project().editorWorkspace().trimmed()
                                                : QFileInfo(projectFile).absolutePath();
    const QString file = m_prompter.openFile(m_dialogParent, QStringLiteral("Load model metadata"), start,
                                             QStringLiteral("Model metadata (model.json);;VCM model (*.vcm)"));
    if (file.isEmpty())
        return;
    // A model.json selection loads the folder that contains it.
    if (!file.endsWith(QLatin1String(".vcm"), Qt::CaseInsensitive)) {
        m_models.loadModelFolder(QFileInfo(file).absolutePath(), false);
        return;
    }
    // A VCM file carries no training report: the project's run it was exported from is loaded instead.
    const QString checkpoints = m_workbench.project().saved().path(QStringLiteral("checkpoints"));
    // Without a saved project, an empty checkpoints path is passed. The .vcm file is read with a
    // size bound before its run package is looked up.
    const QString package = runPackageOfVcm(projectFile.isEmpty() ? QString() : checkpoints,
                                            readFileOrEmpty(file, modelfiles::kMaxBytes));
    // The same warning covers both a package that was not found and one that failed to load.
    if (package.isEmpty() || !m_models.loadModelFolder(package, false))
        m_prompter.warning(m_dialogParent, QStringLiteral("Model"),
                           QStringLiteral("This VCM file is not the export of a model trained in the open project. "
                                          "Open its project, or load the model.json of its run."));
}

void LiveTestTab::useBuiltinModel()
{
    m_session.stop();
    // The question is asked only when the current model has a package folder; otherwise the
    // built-in model replaces it without asking.
    if (!m_models.model().packageFolder.isEmpty()
        && m_prompter.question(m_dialogParent, QStringLiteral("Model"),
                               QStringLiteral("Replace the trained model in use (%1) with the supplied KOVA demo model? "
                                              "The trained model stays on disk; the Training tab lists it.")
                                   .arg(m_models.summary()))
            != QMessageBox::Yes)
        return;
    m_models.loadBuiltinModel(QString::fromLatin1(builtinmodel::commandLabel));
}

// ---- Models and tab changes

void LiveTestTab::onModelLoaded()
{
    // One row per class record, each with "--" until the first decision fills the score column.
    const QVector<ClassRecord> records = m_models.model().classRecords();
    m_view.scores->setRowCount(records.size());
    for (int row = 0; row < records.size(); ++row) {
        m_view.scores->setItem(row, 0, new QTableWidgetItem(records[row].name));
        m_view.scores->setItem(row, 1, new QTableWidgetItem(QStringLiteral("--")));
    }
    m_view.result->setText(QStringLiteral("Ready"));
    refreshReviewBox();
}

void LiveTestTab::onModelCleared(const QString &resultText)
{
    m_view.scores->setRowCount(0);
    // An empty text keeps the current result line.
    if (!resultText.isEmpty())
        m_view.result->setText(resultText);
    setRunControls();
}

void LiveTestTab::showThresholdSuggestion()
{
    // With no model there is no curve, so the button is hidden.
    const std::optional<ValidationCurve> curve =
        m_models.hasModel() ? validationCurve(m_models.model()) : std::optional<ValidationCurve>();
    const bool shown = curve && curve->suggested;
    m_view.thresholdSuggestion->setVisible(shown);
    if (!shown)
        return;
    // Rounded to three decimals, as the spin box may show: 0.9951 → 995.1 → 995 → 0.995. The label
    // is built from the unrounded value.
    m_suggestedThreshold = std::round(curve->suggested->threshold * 1000.0) / 1000.0;
    m_view.thresholdSuggestion->setText(QStringLiteral("Use suggested %1").arg(thresholdText(curve->suggested->threshold)));
}

void LiveTestTab::enterTab()
{
    // The microphone name is refreshed on every entry because the microphone is chosen on another
    // page.
    m_view.microphone->setText(livetext::microphone(m_audio.microphoneName()));
    // The speaker fields change in Recording only, never while this page is shown.
    const SpeakerFields &fields = m_workbench.speakerFields();
    m_view.speaker->setText(livetext::feedbackSpeaker(fields.speaker, fields.conditions));
    refreshReviewBox();
}
