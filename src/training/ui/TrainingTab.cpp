/*
 * Runs the automatic CNN training from this tab. It builds its configuration and run widgets onto
 * the given page and wires them to the Workbench's project session, model holder, dataset index
 * and shared trainer process. TRAIN passes a chain of guards in `start`, then `beginRun` launches
 * the interpreter with the auto-trainer arguments. `onLine` streams output while `m_running` is
 * set, and `onFinished` closes the run, loads the run's model folder and writes the summary.
 * Options go both ways: panel edits are written into the edited project, and `editedChanged`
 * brings the session's value back through `showEditedOptions`.
 */
#include "training/ui/TrainingTab.h"

#include "common/ui/PrimaryButton.h"
#include "common/Settings.h"
#include "common/ui/Prompter.h"
#include "dataset/ui/IndexRefresh.h"
#include "training/AutoTrainingRun.h"
#include "training/DatasetModelStatus.h"
#include "training/InterpreterInvocation.h"
#include "training/LineProtocol.h"
#include "training/ProjectModelStatus.h"
#include "training/TrainingReadiness.h"
#include "training/TrainingScripts.h"
#include "training/TrainingStartCheck.h"
#include "training/ui/FeatureRunRefresh.h"
#include "training/ui/ProcessLogView.h"
#include "training/ui/TrainedModelsPanel.h"
#include "training/ui/TrainingOptionsPanel.h"
#include "workbench/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char kIntro[] = "Automatic training: original WAVs \u2192 aligned relative Log-Mel \u2192 augmentation \u2192 CNN "
                      "\u2192 model. TEST audio is not read.";
// Read with `fromLatin1` in `onFinished`. It is passed to `failureSummary` together with the CUDA
// flag, so that summary can add a CUDA note.
const char kFailedSummary[] = "Training failed. See log; previous model retained.";

// Creates a word-wrapped label with an object name. The parent widget owns it.
QLabel *statusLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// Same naming helper for push buttons. The parent owns the button.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

// The --device argument of the selected item ("CUDA" or "CPU").
QString deviceArgument(const QComboBox *device)
{
    // Depends on the combo's item order CUDA, CPU. "CUDA" becomes "cuda".
    return device->currentText().toLower();
}

} // namespace

// Order matters: the widgets must exist before they are connected. `showEditedOptions` then loads
// the session's options into the panel and sets which controls are enabled.
// `followUnseenFeedback(false)` records a first baseline without announcing it.
TrainingTab::TrainingTab(Workbench &workbench, Prompter &prompter, QWidget *content)
    : m_workbench(workbench),
      m_prompter(prompter),
      m_process(workbench.trainerProcess()),
      m_page(content)
{
    buildControls(content);
    connectControls();
    showEditedOptions();
    followUnseenFeedback(false);
}

TrainingTab::~TrainingTab() = default;

void TrainingTab::buildControls(QWidget *content)
{
    // Precondition: `content` already has a `QVBoxLayout`. The static_cast does not check this.
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    auto *intro = statusLabel(QStringLiteral("autoIntro"), QString::fromUtf8(kIntro), content);
    // Inserted at index 0 so the intro sits above whatever the page layout already holds. The
    // groups below are appended after it.
    layout->insertWidget(0, intro);
    layout->addWidget(buildConfiguration(content));
    m_models = new TrainedModelsPanel(m_workbench, m_prompter, content);
    layout->addWidget(m_models);
    // Stretch factor 1 gives the spare height to the run group and its log.
    layout->addWidget(buildRun(content), 1);
}

QWidget *TrainingTab::buildConfiguration(QWidget *content)
{
    auto *group = new QGroupBox(QStringLiteral("Training configuration"), content);
    group->setObjectName(QStringLiteral("autoConfigGroup"));
    auto *form = new QFormLayout(group);

    // Starts from the stored interpreter path. `beginRun` writes the path back once a run starts.
    m_python = new QLineEdit(settings::trainingPython(), group);
    m_python->setObjectName(QStringLiteral("autoPython"));
    m_browse = button(QStringLiteral("autoBrowse"), QStringLiteral("Browse..."), group);
    auto *pythonRow = new QHBoxLayout;
    pythonRow->addWidget(m_python, 1);
    pythonRow->addWidget(m_browse);
    form->addRow(QStringLiteral("Python"), pythonRow);

    m_device = new QComboBox(group);
    m_device->setObjectName(QStringLiteral("autoDevice"));
    m_device->addItems({QStringLiteral("CUDA"), QStringLiteral("CPU")});
    // `proposedSimpleDevice(false)` picks the index before any CUDA probe has answered.
    // `trainingDeviceFound` may change it later.
    m_device->setCurrentIndex(settings::proposedSimpleDevice(false));
    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(m_device);
    deviceRow->addStretch();
    form->addRow(QStringLiteral("Device"), deviceRow);

    auto *bandRow = new QHBoxLayout;
    m_options = new TrainingOptionsPanel(group);
    bandRow->addWidget(m_options, 1);
    m_bandDefault = button(QStringLiteral("autoBandDefault"), QStringLiteral("Default"), group);
    m_bandDefault->setToolTip(QStringLiteral("Restore 200\u20135000 Hz. Press TRAIN to create a model with the new settings."));
    bandRow->addWidget(m_bandDefault);
    form->addRow(QStringLiteral("Filter"), bandRow);

    // The text is replaced by `refreshBandStatus` as soon as `showEditedOptions` runs in the
    // constructor.
    m_bandStatus = statusLabel(QStringLiteral("autoBandStatus"), QStringLiteral("Training band and loaded model band."), group);
    form->addRow(m_bandStatus);
    m_datasetStatus = statusLabel(QStringLiteral("autoDatasetStatus"), QString(), group);
    form->addRow(m_datasetStatus);
    return group;
}

QWidget *TrainingTab::buildRun(QWidget *content)
{
    auto *group = new QGroupBox(QStringLiteral("Training run"), content);
    group->setObjectName(QStringLiteral("autoRunGroup"));
    auto *layout = new QVBoxLayout(group);
    auto *buttons = new QHBoxLayout;
    m_start = button(QStringLiteral("autoStart"), QStringLiteral("TRAIN"), group);
    markPrimary(m_start);
    m_stop = button(QStringLiteral("autoStop"), QStringLiteral("Stop"), group);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_summary = statusLabel(QStringLiteral("autoSummary"), QStringLiteral("Open your saved project, then press TRAIN."), group);
    layout->addWidget(m_summary);
    m_progress = new QProgressBar(group);
    m_progress->setObjectName(QStringLiteral("autoProgress"));
    // The range 0 to 100 is the idle state. `beginRun` switches to 0 to 0, a busy indicator, until
    // epoch lines give a real range.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_log = processLogView(QStringLiteral("autoLog"), 4000, QString(), group);
    m_log->setMinimumHeight(90);
    layout->addWidget(m_log, 1);
    return group;
}

void TrainingTab::connectControls()
{
    connect(m_start, &QPushButton::clicked, this, &TrainingTab::start);
    connect(m_stop, &QPushButton::clicked, this, &TrainingTab::stop);
    connect(m_browse, &QPushButton::clicked, this, &TrainingTab::browseInterpreter);
    connect(m_bandDefault, &QPushButton::clicked, this, &TrainingTab::restoreDefaultBand);
    // A panel change writes into the edited project. The session's `editedChanged` then comes back
    // through `showEditedOptions` on the next line.
    connect(m_options, &TrainingOptionsPanel::changed, this, [this] { editOptions(m_options->options()); });
    connect(&m_workbench.project(), &ProjectSession::editedChanged, this, &TrainingTab::showEditedOptions);
    ModelHolder &models = m_workbench.models();
    // A different model is a new baseline for unseen feedback, so it is recounted without an
    // announcement.
    connect(&models, &ModelHolder::modelChanged, this, [this] {
        refreshBandStatus();
        followUnseenFeedback(false);
    });
    connect(&models, &ModelHolder::projectModelSelected, this,
            [this](ProjectModelSource source) { m_summary->setText(projectModelStatusText(source)); });
    // Dataset record changes are announced, so a rise or fall in unseen feedback shows in the
    // summary.
    connect(&m_workbench.dataset(), &DatasetIndex::recordsChanged, this, [this] { followUnseenFeedback(true); });
    // Replaces the path only while idle and only if the field still holds the default interpreter.
    // A path the user typed or browsed to is kept.
    connect(&m_workbench, &Workbench::trainingInterpreterFound, this, [this](const QString &path) {
        if (!m_running && normalisedInterpreterPath(m_python->text()) == settings::defaultTrainingPython())
            m_python->setText(path);
    });
    // Ignored during a run, so the device shown stays the one whose argument the running process
    // got.
    connect(&m_workbench, &Workbench::trainingDeviceFound, this, [this](bool cuda) {
        if (!m_running)
            m_device->setCurrentIndex(settings::proposedSimpleDevice(cuda));
    });
    // The trainer process is shared through the Workbench. Its lines and errors are ignored unless
    // this tab started the run.
    connect(&m_process, &ProcessSlot::lineReceived, this, [this](const QByteArray &line) {
        if (m_running)
            onLine(line);
    });
    connect(&m_process, &ProcessSlot::errorOccurred, this, [this](const QString &text) {
        if (m_running)
            m_log->appendPlainText(QStringLiteral("Process: ") + text);
    });
    // `onFinished` checks `m_running` itself, so another user's finished run is ignored there.
    connect(&m_process, &ProcessSlot::finished, this, &TrainingTab::onFinished);
}

// True when this tab's run, any busy flag, the diagnostics process, recording, playback or a
// dataset operation is active. The input monitor is not listed; `start` stops it instead.
bool TrainingTab::otherActivityRunning() const
{
    const BusyFlags &busy = m_workbench.busy();
    AudioStation &audio = m_workbench.audio();
    return m_running || busy.automaticTraining || busy.trainingRun || busy.diagnosticsProcess
        || m_workbench.diagnosticsProcess().isRunning() || busy.guidedRecording() || audio.isClipRecording()
        || audio.isPlaying() || busy.datasetOperation;
}

// Guards run cheapest first and each one stops at its first failure. Warnings are shown to the
// user except when another activity is running, which returns silently.
void TrainingTab::start()
{
    if (otherActivityRunning())
        return;
    // Checks the edited options. The saved copy is not updated until `ensureSavedProject` runs.
    if (isInvalidBand(editedOptions())) {
        warn(QStringLiteral("Low cut must be less than high cut."));
        return;
    }
    // `ensureSavedProject` saves pending edits first. This makes the saved training options, which
    // `beginRun` reads, equal what the panel shows. The short-circuit skips the dataset checks
    // when saving fails.
    if (!ensureSavedProject() || !datasetReadyForTraining() || !datasetCoversEveryClass())
        return;
    if (m_workbench.audio().isMonitorRunning())
        m_workbench.audio().stopMonitor();
    // Gives the interpreter and a run directory, or a warning when it cannot.
    const AutoRunPreparation run =
        prepareAutoRun(m_python->text(), m_workbench.project().saved(), autoTrainerScript());
    if (!run.ok()) {
        warn(run.warning);
        return;
    }
    beginRun(run.interpreter, run.runDirectory);
}

bool TrainingTab::ensureSavedProject()
{
    ProjectSession &project = m_workbench.project();
    // Saves when the project has no file yet or has unsaved edits. A failed save ends here without
    // an extra warning.
    if ((project.filePath().isEmpty() || project.isModified()) && !project.saveEdited())
        return false;
    // Even after a successful save, the project must report itself saved and clean before training
    // can go on.
    if (!project.isProjectSavedAndClean()) {
        warn(QStringLiteral("Open a project with an existing dataset first."));
        return false;
    }
    return true;
}

bool TrainingTab::datasetReadyForTraining()
{
    if (!hasSavedDataset(m_workbench))
        return true; // the run preparation names what is missing
    const Project &saved = m_workbench.project().saved();
    const QString datasetDir = saved.path(QStringLiteral("dataset"));
    // Rebuilds the dataset index first, so the refusal check sees the records now on disk.
    refreshDatasetIndex(m_workbench, m_page, datasetDir, saved.classes, true);
    const QString refusal = invalidRecordRefusal(m_workbench.dataset(), readSessionRoles(datasetDir), saved.classes);
    if (!refusal.isEmpty())
        warn(refusal);
    // An empty refusal text means no record blocks training.
    return refusal.isEmpty();
}

bool TrainingTab::datasetCoversEveryClass()
{
    const Project &saved = m_workbench.project().saved();
    // An empty message means every class of the saved project has the samples the check asks for.
    const QString message =
        missingCoverageMessage(missingTrainingCoverage(saved.path(QStringLiteral("dataset")), saved.classes));
    if (!message.isEmpty())
        warn(message);
    return message.isEmpty();
}

void TrainingTab::beginRun(const QString &interpreter, const QString &runDirectory)
{
    const Project &saved = m_workbench.project().saved();
    ProcessRun process;
    process.program = interpreter;
    process.workingDirectory = saved.path(QStringLiteral("temporary"));
    // The working directory is the project's temporary folder. The environment also gets the cache
    // folder.
    process.environment = interpreterEnvironment(QProcessEnvironment::systemEnvironment(), process.workingDirectory,
                                                 saved.path(QStringLiteral("cache")), true);
    const TrainingOptions options = m_workbench.project().saved().training;
    // The band and microphone values come from the saved project, and the device from the combo's
    // current text.
    process.arguments = autoTrainingArguments({runDirectory, m_workbench.project().filePath(),
                                               deviceArgument(m_device), bandArgument(options),
                                               options.simulateMicrophone});

    // Process arguments are built before the activity token. If `tryBegin` fails, no state has
    // changed and nothing is shown.
    m_activity = m_workbench.activities().tryBegin(Activity::AutomaticTraining);
    if (!m_activity)
        return;
    // Per-run flags are reset here. `onLine` and `appendRemainingOutput` only ever set them to
    // true during a run.
    m_runDirectory = runDirectory;
    m_running = true;
    m_cancelled = false;
    m_passSeen = false;
    m_cudaUnavailable = false;
    m_models->setTrainingRun(runDirectory);
    setRunControls(true);
    m_progress->setRange(0, 0);
    m_log->clear();
    m_summary->setText(QStringLiteral("Preparing data and training..."));
    // Interpreter and device index are stored before the directory check, so they persist even if
    // the run fails at once.
    settings::setTrainingPython(interpreter);
    settings::setValue(settings::key::simpleDevice, m_device->currentIndex());

    // A failure to create the model directory goes through `onFinished` with `started` false.
    // `m_running` is already true, so the usual cleanup, token release and failure summary all
    // run.
    if (!createModelDirectory(runDirectory)) {
        ProcessEnd failed;
        failed.started = false;
        onFinished(failed);
        return;
    }
    m_process.start(process);
}

void TrainingTab::setRunControls(bool running)
{
    // The low and high fields stay disabled while the band is switched off, even when idle.
    const bool bandEnabled = editedOptions().bandEnabled;
    for (QWidget *control : {static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_python),
                             static_cast<QWidget *>(m_browse), static_cast<QWidget *>(m_device),
                             static_cast<QWidget *>(m_bandDefault)})
        control->setEnabled(!running);
    m_stop->setEnabled(running);
    m_options->bandEnabled()->setEnabled(!running);
    m_options->microphoneVariants()->setEnabled(!running);
    m_options->bandLow()->setEnabled(bandEnabled && !running);
    m_options->bandHigh()->setEnabled(bandEnabled && !running);
}

void TrainingTab::stop()
{
    if (!m_running)
        return;
    // Set before stopping the process, so `onFinished` treats the exit as a cancel even if the
    // exit code is 0. Stop is disabled to avoid a second request.
    m_cancelled = true;
    m_stop->setEnabled(false);
    m_process.stop();
}

void TrainingTab::onLine(const QByteArray &line)
{
    const TrainerLine read = readTrainerLine(line);
    m_log->appendPlainText(autoLogLine(read.text));
    // Both flags are sticky: once any line sets them, they stay true until the next `beginRun`.
    m_passSeen = m_passSeen || read.pass;
    m_cudaUnavailable = m_cudaUnavailable || isCudaUnavailableLine(read.text);
    // Only epoch lines move the bar. For example, total 30 and value 12 shows 12 of 30, and the
    // line's text becomes the summary.
    if (read.epoch) {
        m_progress->setRange(0, read.total);
        m_progress->setValue(read.value);
        m_summary->setText(read.text);
    }
}

void TrainingTab::onFinished(const ProcessEnd &end)
{
    if (!m_running)
        return;
    m_running = false;
    // A run counts as successful only if it started, exited normally with code 0 and was not
    // cancelled.
    bool success = end.started && end.normalExit && end.exitCode == 0 && !m_cancelled;
    // Must run before `loadTrainedModel` and the summary, because the last output can still set
    // the pass and CUDA flags they read.
    appendRemainingOutput(end.remaining);
    // Releases the activity before the model loads, so other activities are no longer blocked by
    // this run.
    m_activity.end();
    setRunControls(false);
    // A process that exited cleanly still fails if its model folder does not load.
    if (success)
        success = loadTrainedModel();
    m_models->setTrainingRun(QString());
    refreshBandStatus();
    refreshDatasetStatus();
    m_progress->setRange(0, 100);
    m_progress->setValue(success ? 100 : 0);
    if (success)
        m_summary->setText(successSummary(m_workbench.models().model()));
    else
        m_summary->setText(m_cancelled ? QStringLiteral("Cancelled; previous model retained.")
                                       : failureSummary(QString::fromLatin1(kFailedSummary), m_cudaUnavailable));
    // Logged on every outcome, failure and cancel included, so the run folder can be found.
    m_log->appendPlainText(QStringLiteral("Run: ") + m_runDirectory);
}

void TrainingTab::appendRemainingOutput(const QByteArray &remaining)
{
    // Whitespace-only leftovers add nothing to the log.
    const QString text = QString::fromUtf8(remaining).trimmed();
    if (text.isEmpty())
        return;
    QStringList shown = text.split(QLatin1Char('\n'));
    for (QString &shownLine : shown)
        shownLine = autoLogLine(shownLine);
    m_log->appendPlainText(shown.join(QLatin1Char('\n')));
    // The flags are scanned on the raw byte lines, while the log shows each line in its
    // `autoLogLine` form.
    for (const QByteArray &line : remaining.split('\n')) {
        m_passSeen = m_passSeen || isPassLine(line, kAutoPassTag);
        m_cudaUnavailable = m_cudaUnavailable || isCudaUnavailableLine(QString::fromUtf8(line));
    }
}

bool TrainingTab::loadTrainedModel()
{
    // The model is read from the `model` subfolder of this run's directory.
    if (!m_workbench.models().loadModelFolder(m_runDirectory + QStringLiteral("/model"), true)) {
        m_log->appendPlainText(QStringLiteral("Training ended without a complete, verified checkpoint."));
        return false;
    }
    // Adds a completion line only when the trainer printed no pass line of its own.
    if (!m_passSeen)
        m_log->appendPlainText(QStringLiteral("Training complete. Verified checkpoint and report on disk."));
    return true;
}

void TrainingTab::restoreDefaultBand()
{
    if (m_running)
        return;
    TrainingOptions options = editedOptions();
    // A default-constructed `TrainingOptions` supplies the band defaults. Only the band fields are
    // replaced, so the microphone option is kept.
    const TrainingOptions defaults;
    options.bandEnabled = defaults.bandEnabled;
    options.lowHz = defaults.lowHz;
    options.highHz = defaults.highHz;
    editOptions(options);
}

void TrainingTab::browseInterpreter()
{
    const QString file = m_prompter.openFile(m_page, QStringLiteral("Python executable"), m_python->text(),
                                             QStringLiteral("Python (*.exe);;All files (*)"));
    // An empty result, as when the dialog is cancelled, leaves the field unchanged.
    if (!file.isEmpty())
        m_python->setText(file);
}

void TrainingTab::enterTab()
{
    refreshDatasetStatus();
    m_models->refresh();
}

TrainingOptions TrainingTab::editedOptions() const
{
    return m_workbench.project().edited().training;
}

void TrainingTab::editOptions(const TrainingOptions &options)
{
    // Copies the whole edited project, so only the training options change in the edit.
    Project edited = m_workbench.project().edited();
    edited.training = options;
    m_workbench.project().edit(edited);
}

void TrainingTab::showEditedOptions()
{
    // The user's own change comes back here: leave the controls alone while they already show it.
    if (!(m_options->options() == editedOptions()))
        m_options->setOptions(editedOptions());
    refreshBandStatus();
    // `bandEnabled` may have changed, and it decides whether the low and high fields are enabled.
    setRunControls(m_running);
}

void TrainingTab::refreshBandStatus()
{
    m_bandStatus->setText(bandStatusText(editedOptions(), m_workbench.models().model()));
}

void TrainingTab::refreshDatasetStatus()
{
    const ProjectSession &project = m_workbench.project();
    m_datasetStatus->setText(datasetModelStatus(project.filePath(), project.saved().path(QStringLiteral("dataset")),
                                                m_workbench.models().model())
                                 .text);
}

void TrainingTab::followUnseenFeedback(bool announce)
{
    const DatasetIndex &index = m_workbench.dataset();
    // Counts unseen feedback against the model that is loaded now.
    const int unseen = unseenFeedbackCount(index.records(), m_workbench.models().model());
    // Example: baseline 2 in the same folder. A new count of 3 shows "Training required", 1 shows
    // "Dataset changed", and 2 leaves the summary alone. A different folder gives no message.
    if (announce && index.indexDatasetDir() == m_unseenFeedback.datasetDir) {
        if (unseen > m_unseenFeedback.count)
            m_summary->setText(QStringLiteral("Training required: new human-confirmed samples added."));
        else if (unseen < m_unseenFeedback.count)
            m_summary->setText(QStringLiteral("Dataset changed. Review pending corrections before training."));
    }
    // Stored on every call, announced or not, so the next comparison starts from this count.
    m_unseenFeedback = {index.indexDatasetDir(), unseen};
}

void TrainingTab::warn(const QString &text)
{
    m_prompter.warning(m_page, QString::fromLatin1(kTrainingTitle), text);
}
