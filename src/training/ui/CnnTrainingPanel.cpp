/*
 * Builds the CNN configuration group and starts CNN training runs through the DiagnosticsConsole
 * it was given. refresh() refills the feature-run list from the workbench and keeps the user's
 * selection when it survives. start() checks, in order, other activities and the saved project,
 * the interpreter, the directories, a freshly verified split, the selection and its manifest. Only
 * then does it create the run folder and hand a training ProcessRun to the console. The console
 * owns the process, the log and the progress bar; this class builds the request and the run.
 */
#include "training/ui/CnnTrainingPanel.h"

#include "common/ui/Prompter.h"
#include "features/FeatureManifest.h"
#include "training/CnnTrainingRun.h"
#include "training/InterpreterInvocation.h"
#include "training/TrainingScripts.h"
#include "training/ui/DiagnosticsConsole.h"
#include "training/ui/FeatureRunRefresh.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

QSpinBox *spinBox(const QString &name, int minimum, int maximum, int value, const QString &toolTip, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setToolTip(toolTip);
    return box;
}

} // namespace

CnnTrainingPanel::CnnTrainingPanel(Workbench &workbench, Prompter &prompter, DiagnosticsConsole &console,
                                   QWidget *content)
    : m_workbench(workbench), m_prompter(prompter), m_console(console), m_page(content)
{
    build(content);
    // The button refreshes without full verification; only start() asks for one.
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(false); });
    connect(m_start, &QPushButton::clicked, this, &CnnTrainingPanel::start);
    // When features are prepared elsewhere, the list is refreshed and the new run is selected in
    // it.
    connect(&workbench, &Workbench::featureRunPrepared, this, &CnnTrainingPanel::selectRun);
}

void CnnTrainingPanel::build(QWidget *content)
{
    m_group = new QGroupBox(QStringLiteral("CNN configuration"), content);
    m_group->setObjectName(QStringLiteral("cnnGroup"));
    m_manifest = new QComboBox(m_group);
    m_manifest->setObjectName(QStringLiteral("cnnManifest"));
    m_manifest->setToolTip(QStringLiteral("Automatically lists compatible feature runs from the project cache."));
    m_manifest->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_refresh = new QPushButton(QStringLiteral("Refresh runs"), m_group);
    m_refresh->setObjectName(QStringLiteral("cnnRefresh"));
    m_epochs = spinBox(QStringLiteral("cnnEpochs"), 1, 1000, 50, QStringLiteral("Number of passes through TRAIN."), m_group);
    m_batch = spinBox(QStringLiteral("cnnBatch"), 1, 256, 32, QStringLiteral("Samples per optimizer step."), m_group);
    m_learningRate = new QDoubleSpinBox(m_group);
    m_learningRate->setObjectName(QStringLiteral("cnnLr"));
    m_learningRate->setDecimals(5);
    m_learningRate->setRange(0.00001, 0.1);
    m_learningRate->setSingleStep(0.0001);
    m_learningRate->setValue(0.001);
    m_learningRate->setToolTip(QStringLiteral("Adam learning rate."));
    // The seed may be any non-negative int; it defaults to 12345.
    m_seed = spinBox(QStringLiteral("cnnSeed"), 0, std::numeric_limits<int>::max(), 12345,
                     QStringLiteral("Seed for model initialization and training order."), m_group);
    m_architecture = new QComboBox(m_group);
    m_architecture->setObjectName(QStringLiteral("cnnArch"));
    for (const CnnArchitecture &architecture : kCnnArchitectures)
        m_architecture->addItem(QString::fromLatin1(architecture.label), QString::fromLatin1(architecture.id));
    m_architecture->setToolTip(
        QStringLiteral("Original CNN or reduced temporal-pooling CNN. Compare on validation only."));
    m_start = new QPushButton(QStringLiteral("Train CNN"), m_group);
    m_start->setObjectName(QStringLiteral("cnnStart"));
    m_start->setToolTip(QStringLiteral("Train on selected features, select best epoch by validation loss, save model "
                                       "and metrics. TEST not loaded."));

    auto *runRow = new QHBoxLayout;
    runRow->addWidget(m_manifest, 1);
    runRow->addWidget(m_refresh);
    auto *settingsRow = new QHBoxLayout;
    // Each setting gets its own small form, so its label sits next to its field in one row.
    for (const auto &[label, field] : {std::pair<const char *, QWidget *>{"Epochs", m_epochs}, {"Batch", m_batch},
                                       {"LR", m_learningRate}, {"Seed", m_seed}}) {
        auto *form = new QFormLayout;
        form->addRow(QString::fromLatin1(label), field);
        settingsRow->addLayout(form);
    }
    settingsRow->addWidget(m_architecture);
    settingsRow->addWidget(m_start);
    auto *form = new QFormLayout(m_group);
    form->addRow(QStringLiteral("Feature run"), runRow);
    form->addRow(settingsRow);
}

CnnFeatureRuns CnnTrainingPanel::refresh(bool fullVerification)
{
    const BusyFlags &busy = m_workbench.busy();
    // While a dataset operation, a training run or a console process is busy, the list is left as
    // it is and an empty result is returned.
    if (busy.datasetOperation || busy.trainingRun || m_console.isRunning())
        return CnnFeatureRuns();
    // The selection is remembered by manifest path before the list is cleared, so it can be
    // restored if the refreshed list still holds it.
    const QString selected = m_manifest->currentData().toString();
    m_manifest->clear();
    const CnnFeatureRuns runs = refreshFeatureRuns(m_workbench, m_page, fullVerification);
    for (const FeatureRunItem &item : runs.runs)
        m_manifest->addItem(item.text, item.manifestPath);
    // An empty selection never matches, so the first refreshed item stays current.
    const int again = selected.isEmpty() ? -1 : runs.indexOf(selected);
    if (again >= 0)
        m_manifest->setCurrentIndex(again);
    m_manifest->setToolTip(runs.toolTip);
    return runs;
}

void CnnTrainingPanel::selectRun(const QString &manifestPath)
{
    // If the path is not in the refreshed list, the current item stays as refresh() left it.
    const int index = refresh(false).indexOf(manifestPath);
    if (index >= 0)
        m_manifest->setCurrentIndex(index);
}

// Step 1 of the start: other activities and the saved project.
bool CnnTrainingPanel::refuseStart()
{
    if (m_console.isRunning() || recordingPlaybackOrProcessActive(m_workbench)) {
        warn(QStringLiteral("Finish recording, playback or the current process first."));
        return true;
    }
    if (!hasSavedDataset(m_workbench)) {
        warn(QStringLiteral("Open/save the project first."));
        return true;
    }
    return false;
}

void CnnTrainingPanel::start()
{
    if (refuseStart())
        return;
    const QString python = m_console.interpreterPath();
    if (!isUsableInterpreterPath(python)) {
        warn(QStringLiteral("Select an existing absolute Python executable."));
        return;
    }
    const Project &saved = m_workbench.project().saved();
    // directories[2], the checkpoints directory, receives the new run folder.
    const QStringList directories = {saved.path(QStringLiteral("temporary")), saved.path(QStringLiteral("cache")),
                                     saved.path(QStringLiteral("checkpoints"))};
    const int unusable = firstUnusableDirectory(directories);
    if (unusable >= 0) {
        warn(QStringLiteral("Missing or unwritable directory: ") + directories[unusable] + QStringLiteral(". No fallback."));
        return;
    }
    // The selection from before the refresh is kept to detect whether the full refresh moved or
    // lost it.
    const QString remembered = m_manifest->currentData().toString();
    // Full verification runs here, so training only starts on a dataset checked just now.
    const CnnFeatureRuns runs = refresh(true);
    if (!runs.splitVerified || !runs.hasVerifiedSamples()) {
        warn(QStringLiteral("Dataset or split not verified: ") + runs.split.text);
        return;
    }
    if (runs.runs.isEmpty()) {
        warn(QStringLiteral("No compatible feature cache. Prepare features first."));
        return;
    }
    const QString manifestPath = m_manifest->currentData().toString();
    // If the remembered run disappeared, indexOf gives -1 and differs from the current index. The
    // user must then review the new selection and press again. An empty remembered selection skips
    // this check.
    if (!remembered.isEmpty() && runs.indexOf(remembered) != m_manifest->currentIndex()) {
        warn(QStringLiteral("Previously selected cache is stale. Review the refreshed selection and start again."));
        return;
    }
    // The manifest is read again and checked against the refreshed context, so a file changed
    // since listing is refused.
    const std::optional<QJsonObject> manifest = readFeatureManifest(manifestPath);
    if (!manifest || !isCompatibleFeatureRun(*manifest, runs.context)) {
        warn(QStringLiteral("Feature manifest invalid or changed."));
        return;
    }
    QString runDir;
    QString error;
    // The folder is created only after every check has passed, so a refused start leaves no folder
    // behind.
    if (!createCnnRunFolder(directories[2], &runDir, &error)) {
        warn(error);
        return;
    }
    // A running audio monitor is stopped, with a reason text, before training begins.
    if (m_workbench.audio().isMonitorRunning())
        m_workbench.audio().stopMonitor(QStringLiteral("Stopped for CNN training"));

    // The request takes the console's backend, the settings as shown and the architecture id from
    // the combo data.
    CnnTrainingRequest request{manifestPath, runDir, m_console.backendArgument(), m_epochs->value(), m_batch->value(),
                               m_learningRate->value(), m_seed->value(), m_architecture->currentData().toString()};
    const ProcessRun run =
        diagnosticsRun(python, cnnTrainingArguments(cnnTrainerScript(), request), directories[0], directories[1]);
    // The interpreter is saved only now, when the run is about to start.
    m_console.saveInterpreter();
    // trainingStarting goes out before the run display clears the log and disables the validation
    // page.
    emit trainingStarting();
    m_console.beginRunDisplay(QStringLiteral("Training CNN..."), cnnRunLogHeader(manifestPath, runDir, request.target),
                          request.epochs);
    // startRun() takes the activity and starts the process; a refusal shows in the console's
    // status line.
    m_console.startRun(DiagnosticsRunKind::CnnTraining, run);
}

void CnnTrainingPanel::warn(const QString &text)
{
    // All of the panel's warnings share the CNN training title and appear over the page.
    m_prompter.warning(m_page, QString::fromLatin1(kCnnTrainingTitle), text);
}
