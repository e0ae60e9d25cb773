/*
 * Builds and runs the process side of the advanced training tab: interpreter, backend, probe,
 * Stop, status, progress and log, plus the CNN panel and validation page it owns. Every run goes
 * through startRun(), which takes an activity from the workbench and starts the shared diagnostics
 * process. onLine() parses each output line and forwards metrics and validation reports as
 * signals. onFinished() drains the remaining output, then finishRun() releases the activity,
 * restores the controls and emits runFinished. The CNN panel and the validation page call back
 * through the DiagnosticsConsole methods, so their runs take this same path.
 */
#include "training/ui/AdvancedTrainingTab.h"

#include "common/Settings.h"
#include "common/ui/Prompter.h"
#include "training/AutoTrainingRun.h"
#include "training/CnnTrainingRun.h"
#include "training/InterpreterInvocation.h"
#include "training/TrainingScripts.h"
#include "training/ui/CnnTrainingPanel.h"
#include "training/ui/ProcessLogView.h"
#include "training/ui/ValidationPage.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Status text shown before any probe, and again whenever the interpreter or backend changes while
// no process runs.
const char kNotTested[] = "Not tested";

QPushButton *button(const QString &name, const QString &text, const QString &toolTip, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    result->setToolTip(toolTip);
    return result;
}

} // namespace

// The process is the workbench's diagnostics slot, held by reference, so the tab shares it rather
// than owning it.
AdvancedTrainingTab::AdvancedTrainingTab(Workbench &workbench, Prompter &prompter, QWidget *content, int watchdogMs)
    : m_workbench(workbench),
      m_prompter(prompter),
      m_process(workbench.diagnosticsProcess()),
      m_page(content),
      m_watchdogMs(watchdogMs)
{
    // Controls are built first because the CNN group is inserted just above m_views, which
    // buildControls() creates and adds to the layout.
    buildControls(content);
    m_cnn = std::make_unique<CnnTrainingPanel>(workbench, prompter, *this, content);
    // The content widget must already have a QVBoxLayout; buildControls() casts it in the same
    // way.
    static_cast<QVBoxLayout *>(content->layout())->insertWidget(content->layout()->indexOf(m_views), m_cnn->group());
    // The validation page takes the CNN panel and m_views, so it can only be created after both
    // exist.
    m_validation = std::make_unique<ValidationPage>(workbench, prompter, *this, *m_cnn, m_views);
    connect(m_validation.get(), &ValidationPage::analysisRequested, this, &AdvancedTrainingTab::analysisRequested);
    connect(this, &AdvancedTrainingTab::metricReceived, m_validation.get(), &ValidationPage::appendMetric);
    connect(this, &AdvancedTrainingTab::validationReceived, m_validation.get(), &ValidationPage::keepReport);
    connect(this, &AdvancedTrainingTab::runFinished, m_validation.get(), &ValidationPage::onRunFinished);
    // The validation page hears of a new CNN training before the panel resets the run display.
    connect(m_cnn.get(), &CnnTrainingPanel::trainingStarting, m_validation.get(), &ValidationPage::startNewRun);
    connectControls();
    // The tab starts idle: probe and configuration are enabled and Stop is disabled.
    setRunControls(false);
}

AdvancedTrainingTab::~AdvancedTrainingTab() = default;

void AdvancedTrainingTab::buildControls(QWidget *content)
{
    auto *group = new QGroupBox(QStringLiteral("Python environment"), content);
    group->setObjectName(QStringLiteral("trainEnvironmentGroup"));
    m_environment = group;
    auto *rows = new QVBoxLayout(group);
    m_python = new QLineEdit(settings::trainingPython(), group);
    m_python->setObjectName(QStringLiteral("trainPython"));
    m_python->setToolTip(QStringLiteral("Absolute path to python.exe, not its containing directory."));
    m_browse = button(QStringLiteral("trainBrowse"), QStringLiteral("Browse..."),
                      QStringLiteral("Select the Python interpreter."), group);
    m_backend = new QComboBox(group);
    m_backend->setObjectName(QStringLiteral("trainBackend"));
    m_backend->addItems({QStringLiteral("CPU"), QStringLiteral("CUDA")});
    // Called with false because no CUDA device is known yet; trainingDeviceFound proposes again
    // once the device search reports.
    m_backend->setCurrentIndex(settings::proposedTrainingBackend(false));
    m_backend->setToolTip(QStringLiteral("Choose CPU or CUDA. No automatic fallback is allowed."));
    m_probe = button(QStringLiteral("trainProbe"), QStringLiteral("Check environment"),
                     QStringLiteral("Run a real CNN forward, backward and optimizer step on synthetic data."), group);
    m_stop = button(QStringLiteral("trainStop"), QStringLiteral("Stop"),
                    QStringLiteral("Cancel the active process. An interrupted run is not resumable."), group);
    m_status = new QLabel(QString::fromLatin1(kNotTested), group);
    m_status->setObjectName(QStringLiteral("trainStatus"));
    m_progress = new QProgressBar(group);
    m_progress->setObjectName(QStringLiteral("trainProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto *pythonRow = new QHBoxLayout;
    pythonRow->addWidget(new QLabel(QStringLiteral("Python"), group));
    pythonRow->addWidget(m_python, 1);
    pythonRow->addWidget(m_browse);
    auto *runRow = new QHBoxLayout;
    runRow->addWidget(new QLabel(QStringLiteral("Backend"), group));
    runRow->addWidget(m_backend);
    runRow->addWidget(m_probe);
    runRow->addWidget(m_stop);
    runRow->addWidget(m_status, 1);
    rows->addLayout(pythonRow);
    rows->addLayout(runRow);
    rows->addWidget(m_progress);

    m_log = processLogView(QStringLiteral("trainLog"), 3000,
                           QStringLiteral("Python output, dependency versions, device diagnostics and errors."), content);
    m_log->setMinimumHeight(100);
    m_views = new QTabWidget(content);
    m_views->setObjectName(QStringLiteral("trainViews"));
    // The log and the validation page take the height left under the settings (see processLogView).
    m_views->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_views->addTab(m_log, QStringLiteral("Log"));
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(group);
    layout->addWidget(m_views, 1);
}

void AdvancedTrainingTab::connectControls()
{
    connect(m_probe, &QPushButton::clicked, this, &AdvancedTrainingTab::runProbe);
    connect(m_stop, &QPushButton::clicked, this, &AdvancedTrainingTab::stop);
    connect(m_browse, &QPushButton::clicked, this, &AdvancedTrainingTab::browseInterpreter);
    // Finishing an edit stores the normalised path and resets the status, since a probe result
    // belongs to the previous interpreter.
    connect(m_python, &QLineEdit::editingFinished, this, [this] {
        saveInterpreter();
        resetStatus();
    });
    // A user change of backend is stored at once and makes the last probe result void.
    connect(m_backend, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        settings::setValue(settings::key::trainingBackend, index);
        resetStatus();
    });
    // A found interpreter is filled in only while idle and only while the field still holds the
    // default path, so a path the user chose is kept.
    connect(&m_workbench, &Workbench::trainingInterpreterFound, this, [this](const QString &path) {
        if (!isRunning() && normalisedInterpreterPath(m_python->text()) == settings::defaultTrainingPython())
            m_python->setText(path);
    });
    connect(&m_workbench, &Workbench::trainingDeviceFound, this, [this](bool cuda) {
        const QSignalBlocker proposalOnly(m_backend); // a proposal is not the user's choice: nothing is stored
        // During a run the shown backend stays the one the process was started with.
        if (!isRunning())
            m_backend->setCurrentIndex(settings::proposedTrainingBackend(cuda));
    });
    connect(&m_process, &ProcessSlot::lineReceived, this, &AdvancedTrainingTab::onLine);
    connect(&m_process, &ProcessSlot::errorOccurred, this,
            [this](const QString &text) { m_log->appendPlainText(QStringLiteral("Process: ") + text); });
    connect(&m_process, &ProcessSlot::finished, this, &AdvancedTrainingTab::onFinished);
}

void AdvancedTrainingTab::saveInterpreter()
{
    settings::setTrainingPython(interpreterPath());
}

QString AdvancedTrainingTab::interpreterPath() const
{
    return normalisedInterpreterPath(m_python->text());
}

QString AdvancedTrainingTab::backendArgument() const
{
    // Anything other than "CUDA" maps to cpu; the combo holds only the two items.
    return m_backend->currentText() == QLatin1String("CUDA") ? QStringLiteral("cuda") : QStringLiteral("cpu");
}

void AdvancedTrainingTab::appendLog(const QString &text)
{
    m_log->appendPlainText(text);
}

void AdvancedTrainingTab::enterTab()
{
    m_cnn->refresh(false);
    // The validation page is told only when it is the visible view; otherwise it is refreshed
    // later, when it is shown.
    if (m_views->currentWidget() == m_validation->page())
        m_validation->pageShown();
}

void AdvancedTrainingTab::beginRunDisplay(const QString &status, const QString &header, int progressMaximum)
{
    // The validation page stays disabled until finishRun() enables it again, so its actions wait
    // for the run.
    m_validation->page()->setEnabled(false);
    m_log->clear();
    m_log->appendPlainText(header);
    m_status->setText(status);
    // A maximum of 0 turns the bar into a busy indicator without text, as the probe uses; CNN
    // training passes its epoch count instead.
    m_progress->setTextVisible(progressMaximum > 0);
    m_progress->setRange(0, progressMaximum);
    m_progress->setValue(0);
}

void AdvancedTrainingTab::resetStatus()
{
    if (!isRunning())
        m_status->setText(QString::fromLatin1(kNotTested));
}

void AdvancedTrainingTab::runProbe()
{
    if (isRunning())
        return;
    const QString python = interpreterPath();
    if (!isUsableInterpreterPath(python)) {
        warn(QStringLiteral("Python"), QStringLiteral("Select an existing absolute path to python.exe."));
        return;
    }
    const ProjectSession &project = m_workbench.project();
    // An unsaved or modified project is refused because the temporary and cache paths come from
    // the saved project.
    if (project.filePath().isEmpty() || project.isModified()) {
        warn(QString::fromLatin1(kTrainingTitle),
             QStringLiteral("Open or save the project before running the diagnostic. Its cache and temporary "
                            "directories are required."));
        return;
    }
    const QStringList directories = {project.saved().path(QStringLiteral("temporary")),
                                     project.saved().path(QStringLiteral("cache"))};
    // The result is the index of the first missing or unwritable directory, or negative when both
    // can be used.
    const int unusable = firstUnusableDirectory(directories);
    if (unusable >= 0) {
        warn(QString::fromLatin1(kTrainingTitle), QStringLiteral("Missing or unwritable project directory: ")
                                                      + directories[unusable] + QStringLiteral("\nNo fallback will be used."));
        return;
    }
    // The interpreter is stored only after every check has passed.
    settings::setTrainingPython(python);
    const QString target = backendArgument();
    // directories[0] is the temporary directory and directories[1] the cache directory given to
    // the process.
    ProcessRun run = diagnosticsRun(python, probeArguments(probeScript(), target), directories[0], directories[1]);
    // The probe is bounded by the tab's watchdog time.
    run.watchdogMs = m_watchdogMs;
    beginRunDisplay(QStringLiteral("Running..."), QStringLiteral("Interpreter: %1\nBackend: %2\nTemporary: %3\nCache: %4\n")
                                                     .arg(python, target, directories[0], directories[1]),
                    0);
    startRun(DiagnosticsRunKind::Probe, run);
}

void AdvancedTrainingTab::startRun(DiagnosticsRunKind kind, ProcessRun run)
{
    // A second start while a process runs is ignored.
    if (isRunning())
        return;
    // Probe and the other kinds take different activities, so the coordinator decides per kind
    // what may run together. On refusal, the reason replaces the status text and no process is
    // started.
    m_activity = m_workbench.activities().tryBegin(kind == DiagnosticsRunKind::Probe ? Activity::Probe
                                                                                       : Activity::AdvancedRun);
    if (!m_activity) {
        m_status->setText(m_activity.refusal());
        return;
    }
    m_kind = kind;
    // m_passSeen collects whether any line of this run reported a pass; diagnosticsResult() needs
    // it at the end.
    m_passSeen = false;
    setRunControls(true);
    m_process.start(run);
}

void AdvancedTrainingTab::setRunControls(bool running)
{
    for (QWidget *control : {static_cast<QWidget *>(m_probe), static_cast<QWidget *>(m_browse),
                             static_cast<QWidget *>(m_python), static_cast<QWidget *>(m_backend)})
        control->setEnabled(!running);
    // The CNN group is locked as well, so no second run can be configured or started while one
    // runs.
    m_cnn->group()->setEnabled(!running);
    m_stop->setEnabled(running);
    emit runningChanged(running);
}

RunConsole AdvancedTrainingTab::console() const
{
    return {m_environment, m_log, m_progress};
}

void AdvancedTrainingTab::stop()
{
    if (!isRunning())
        return;
    // Stop is disabled at once; the finished signal later restores every control through
    // finishRun().
    m_stop->setEnabled(false);
    m_process.stop();
}

void AdvancedTrainingTab::onLine(const QByteArray &line)
{
    // Lines are interpreted according to the kind of the current run kept in m_kind.
    const DiagnosticsLine read = readDiagnosticsLine(line, m_kind);
    m_passSeen = m_passSeen || read.pass;
    switch (read.kind) {
    case DiagnosticsLine::Kind::Log:
        m_log->appendPlainText(read.text);
        // A line reporting CUDA as unavailable is followed by a hint to switch the Backend and run
        // again.
        if (isCudaUnavailableLine(read.text))
            m_log->appendPlainText(cudaSwitchLine(QStringLiteral("Backend"), QStringLiteral("run it")));
        break;
    case DiagnosticsLine::Kind::Metric:
        emit metricReceived(read.metric);
        break;
    case DiagnosticsLine::Kind::Validation:
        emit validationReceived(read.report);
        break;
    case DiagnosticsLine::Kind::Epoch:
        // An epoch line resets both range and value, so with 50 epochs the bar shows, for example,
        // 12 of 50.
        m_progress->setRange(0, read.total);
        m_progress->setValue(read.value);
        break;
    case DiagnosticsLine::Kind::Dropped:
        break;
    }
}

void AdvancedTrainingTab::onFinished(const ProcessEnd &end)
{
    // A process that never started has no output or exit code, so its failure reason alone makes
    // the result.
    if (!end.started) {
        finishRun(startFailureResult(end.failureReason));
        return;
    }
    // Output still buffered at the end is split into complete lines and handled like live lines,
    // so a final SNX line still counts. A trailing partial line is only logged.
    QByteArray remaining = end.remaining;
    for (const QByteArray &line : takeCompleteLines(remaining))
        onLine(line);
    if (!remaining.isEmpty())
        m_log->appendPlainText(QString::fromUtf8(remaining));
    m_log->appendPlainText(QStringLiteral("Exit code: %1").arg(end.exitCode));
    finishRun(diagnosticsResult(end.failureReason, end.normalExit, end.exitCode, m_passSeen));
}

void AdvancedTrainingTab::finishRun(const DiagnosticsResult &result)
{
    const DiagnosticsRunKind kind = m_kind;
    // The activity is released before runFinished is emitted, so its slots can begin another
    // activity.
    m_activity.end();
    // Only a failed CNN training run gets the incomplete-run line in the log.
    if (!result.success && kind == DiagnosticsRunKind::CnnTraining)
        m_log->appendPlainText(QString::fromLatin1(kIncompleteRunLine));
    m_validation->page()->setEnabled(true);
    m_status->setText(result.text);
    m_log->appendPlainText(QStringLiteral("Result: ") + result.text);
    m_progress->setTextVisible(true);
    m_progress->setRange(0, 100);
    // The range goes back to 0..100 after a busy or epoch range; the bar ends full on success and
    // empty on failure.
    m_progress->setValue(result.success ? 100 : 0);
    setRunControls(false);
    emit runFinished(kind, result.success);
}

void AdvancedTrainingTab::browseInterpreter()
{
    const QString file = m_prompter.openFile(m_page, QStringLiteral("Select Python"), m_python->text(),
                                             QStringLiteral("Python interpreter (*.exe);;All files (*)"));
    // A cancelled dialog leaves both the field and the stored setting unchanged.
    if (file.isEmpty())
        return;
    // Saved directly because setText() from code emits no editingFinished. The status is not reset
    // here.
    m_python->setText(QDir::toNativeSeparators(file));
    saveInterpreter();
}

void AdvancedTrainingTab::warn(const QString &title, const QString &text)
{
    m_prompter.warning(m_page, title, text);
}
