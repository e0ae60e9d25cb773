/*
 * Builds the scrollable "Validation / compare runs" page inside the given tab widget. It shows run
 * and comparison selectors, a learning-curve plot, a confusion matrix and a table of misclassified
 * samples. `discover` scans the saved project's checkpoints against the CNN panel's feature runs
 * and fills both selectors while keeping earlier choices; `showCurves` plots each run's metric
 * history. `evaluate` checks its preconditions and starts a validation evaluation through the
 * shared `DiagnosticsConsole`, and `onRunFinished` turns a received report into the two tables.
 * Playing or analysing an error re-reads that sample, but only while the report still belongs to
 * the selected run and the open project.
 */
#include "training/ui/ValidationPage.h"

#include "audio/ui/ClipSaving.h"
#include "common/ui/Prompter.h"
#include "training/InterpreterInvocation.h"
#include "training/TrainingScripts.h"
#include "training/ValidationReport.h"
#include "training/ValidationSample.h"
#include "training/ui/CnnTrainingPanel.h"
#include "training/ui/DiagnosticsConsole.h"
#include "training/ui/FeatureRunRefresh.h"
#include "training/ui/TrainingPlot.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char kInitialSummary[] = "Solid: selected run. Dashed: comparison. TEST is not loaded.";
// Fill colours for non-zero confusion cells: the first for the diagonal, the second for the rest.
// Both are used with white text.
const QColor kCorrectCell("#245f48");
const QColor kWrongCell("#833e36");

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

// An empty item, such as "No comparison", gives no metrics without touching the disk.
std::optional<RunMetrics> metricsOf(const QComboBox *runs)
{
    const QString path = runs->currentData().toString();
    return path.isEmpty() ? std::nullopt : readRunMetrics(path);
}

// No metrics gives an empty history, so that series is cleared in the plot.
QVector<MetricRow> historyOf(const std::optional<RunMetrics> &metrics)
{
    return metrics ? metrics->history : QVector<MetricRow>();
}

// If the data is no longer listed, the combo keeps its current item. After a refill that is the
// first entry.
void selectData(QComboBox *box, const QString &data)
{
    const int index = box->findData(data);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

ValidationPage::ValidationPage(Workbench &workbench, Prompter &prompter, DiagnosticsConsole &console,
                               CnnTrainingPanel &cnn, QTabWidget *views)
    : m_workbench(workbench), m_prompter(prompter), m_console(console), m_cnn(cnn), m_views(views)
{
    build();
    connectControls();
}

void ValidationPage::build()
{
    // The page scrolls inside its tab, so that the tabs ask no more height than the log does.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("trainDiagPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // `m_page` is the scroll area itself, the widget the tab switch compares against.
    m_page = scroll;
    m_run = new QComboBox(m_page);
    m_run->setObjectName(QStringLiteral("diagRun"));
    m_run->setToolTip(QStringLiteral("Primary completed run (solid curves). Existing B04 models supported."));
    m_compare = new QComboBox(m_page);
    m_compare->setObjectName(QStringLiteral("diagCompare"));
    m_compare->setToolTip(QStringLiteral("Optional second run (dashed curves)."));
    // The empty data on this item is what `metricsOf` treats as no comparison.
    m_compare->addItem(QStringLiteral("No comparison"), QString());
    for (QComboBox *box : {m_run, m_compare})
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_refresh = button(QStringLiteral("diagRefresh"), QStringLiteral("Refresh runs"), m_page);
    m_evaluate = button(QStringLiteral("diagEvaluate"), QStringLiteral("Evaluate VALIDATION"), m_page);
    m_play = button(QStringLiteral("diagPlay"), QStringLiteral("Play error"), m_page);
    m_stop = button(QStringLiteral("diagStop"), QStringLiteral("Stop playback"), m_page);
    m_analyze = button(QStringLiteral("diagAnalyze"), QStringLiteral("Analyze error"), m_page);
    m_summary = new QLabel(QString::fromLatin1(kInitialSummary), m_page);
    m_summary->setObjectName(QStringLiteral("diagSummary"));
    m_summary->setWordWrap(true);
    m_plot = new TrainingPlot(m_page);
    m_matrix = new QTableWidget(m_page);
    m_matrix->setObjectName(QStringLiteral("diagMatrix"));
    m_matrix->setToolTip(QStringLiteral("Confusion matrix: rows actual, columns predicted."));
    // Four columns. `selectedErrorSample` later reads the sample id from column 3 and the PCM hash
    // stored on column 0.
    m_errors = new QTableWidget(0, 4, m_page);
    m_errors->setObjectName(QStringLiteral("diagErrors"));
    m_errors->setToolTip(QStringLiteral("Misclassified validation samples. Confidence is softmax, not calibrated."));
    m_errors->setHorizontalHeaderLabels({QStringLiteral("Actual"), QStringLiteral("Predicted"),
                                         QStringLiteral("Confidence"), QStringLiteral("Sample ID")});
    m_errors->horizontalHeader()->setStretchLastSection(true);
    m_errors->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_errors->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both tables are read-only views of the report.
    for (QTableWidget *table : {m_matrix, m_errors}) {
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setMinimumHeight(150);
    }

    auto *runRow = new QHBoxLayout;
    runRow->addWidget(m_run, 1);
    runRow->addWidget(m_compare, 1);
    runRow->addWidget(m_refresh);
    runRow->addWidget(m_evaluate);
    auto *errorButtons = new QHBoxLayout;
    errorButtons->addWidget(m_play);
    errorButtons->addWidget(m_stop);
    errorButtons->addWidget(m_analyze);
    errorButtons->addStretch(1);
    auto *errorPane = new QWidget;
    auto *errorLayout = new QVBoxLayout(errorPane);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(m_errors, 1);
    errorLayout->addLayout(errorButtons);
    auto *tables = new QSplitter(Qt::Horizontal);
    tables->addWidget(m_matrix);
    tables->addWidget(errorPane);
    auto *results = new QSplitter(Qt::Vertical);
    results->addWidget(m_plot);
    results->addWidget(tables);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addLayout(runRow);
    layout->addWidget(m_summary);
    layout->addWidget(results, 1);
    scroll->setWidget(content);
    m_views->addTab(m_page, QStringLiteral("Validation / compare runs"));
}

void ValidationPage::connectControls()
{
    connect(m_refresh, &QPushButton::clicked, this, &ValidationPage::discover);
    connect(m_evaluate, &QPushButton::clicked, this, &ValidationPage::evaluate);
    connect(m_play, &QPushButton::clicked, this, &ValidationPage::playError);
    connect(m_analyze, &QPushButton::clicked, this, &ValidationPage::analyzeError);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_workbench.audio().isPlaying())
            m_workbench.audio().stopPlayback(QStringLiteral("Validation playback stopped"));
    });
    // A report belongs to one run, so changing the primary run drops it. A comparison change only
    // redraws.
    connect(m_run, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        clearReport();
        showCurves();
    });
    connect(m_compare, qOverload<int>(&QComboBox::currentIndexChanged), this, &ValidationPage::showCurves);
    // Fires for every tab change. Only showing this page triggers `pageShown`.
    connect(m_views, &QTabWidget::currentChanged, this, [this] {
        if (m_views->currentWidget() == m_page)
            pageShown();
    });
}

void ValidationPage::appendMetric(const MetricRow &row)
{
    // Live rows are plotted only while a training run is marked busy. `showCurves` stays idle
    // during that time so the live curve is not replaced.
    if (m_workbench.busy().trainingRun)
        m_plot->appendPrimary(row);
}

void ValidationPage::startNewRun()
{
    clearReport();
    m_plot->clear();
    // Switches to the first view as a new training run starts.
    m_views->setCurrentIndex(0);
}

void ValidationPage::pageShown()
{
    if (m_console.isRunning() || m_workbench.busy().trainingRun)
        return;
    // Rescans when there is no report yet or the report belongs to another project file.
    if (m_report.state == ReceivedValidation::State::None || m_reportProject != m_workbench.project().filePath())
        discover();
}

void ValidationPage::discover()
{
    if (m_console.isRunning() || m_workbench.busy().trainingRun)
        return;
    // The selected paths are remembered before clearing, so the same runs can be selected again
    // after the rescan.
    const QString primary = m_run->currentData().toString();
    const QString comparison = m_compare->currentData().toString();
    {
        // Blockers keep each clear and add from firing `clearReport` and `showCurves` once per
        // item. `showCurves` runs once after the block instead.
        const QSignalBlocker runBlocker(m_run);
        const QSignalBlocker compareBlocker(m_compare);
        m_run->clear();
        m_compare->clear();
        m_compare->addItem(QStringLiteral("No comparison"), QString());
        clearReport();
        TrainingRunScanInput input;
        // Without a saved dataset, the scan gets only `hasProject` false and the default values of
        // the other fields.
        input.hasProject = hasSavedDataset(m_workbench);
        if (input.hasProject) {
            const CnnFeatureRuns featureRuns = m_cnn.refresh(false);
            input.checkpointsDir = m_workbench.project().saved().path(QStringLiteral("checkpoints"));
            input.classes = m_workbench.project().saved().classes;
            input.featureRuns = featureRuns.runs;
            input.hasVerifiedSamples = featureRuns.hasVerifiedSamples();
            input.splitStatusText = featureRuns.split.text;
        }
        const TrainingRunScan scan = discoverTrainingRuns(input);
        for (const TrainingRunItem &item : scan.runs) {
            m_run->addItem(item.text, item.path);
            m_compare->addItem(item.text, item.path);
        }
        m_notes = scan.notes;
        const QString notes = m_notes.join(QLatin1Char('\n'));
        m_run->setToolTip(notes);
        m_summary->setToolTip(notes);
        // With no runs found, the scan notes go to the console log as well as the tooltips.
        if (scan.runs.isEmpty())
            m_console.appendLog(QStringLiteral("Run discovery:\n") + notes);
        selectData(m_run, primary);
        selectData(m_compare, comparison);
    }
    showCurves();
}

void ValidationPage::showCurves()
{
    // Does nothing during training, so the live primary curve stays.
    if (m_workbench.busy().trainingRun)
        return;
    const std::optional<RunMetrics> primary = metricsOf(m_run);
    const std::optional<RunMetrics> comparison = metricsOf(m_compare);
    m_plot->setHistories(historyOf(primary), historyOf(comparison));
    m_summary->setText(curvesSummary(primary, comparison));
}

void ValidationPage::clearReport()
{
    m_report = ReceivedValidation();
    m_reportRun.clear();
    m_reportProject.clear();
    // `clear` removes headers as well as items. The counts are then reset to 0 so no empty grid is
    // left.
    m_matrix->clear();
    m_matrix->setRowCount(0);
    m_matrix->setColumnCount(0);
    m_errors->setRowCount(0);
}

void ValidationPage::evaluate()
{
    if (m_console.isRunning() || recordingPlaybackOrProcessActive(m_workbench)) {
        warn(QStringLiteral("Finish recording/playback or current process first."));
        return;
    }
    if (!hasSavedDataset(m_workbench)) {
        warn(QStringLiteral("Open/save project first."));
        return;
    }
    // An empty selection triggers one rescan. The selection is then read again, since the rescan
    // may have found runs.
    if (m_run->currentData().toString().isEmpty())
        discover();
    const QString runDir = m_run->currentData().toString();
    if (runDir.isEmpty()) {
        warn(QStringLiteral("No compatible completed training run.\n") + m_notes.join(QLatin1Char('\n')));
        return;
    }
    const std::optional<RunMetrics> metrics = readRunMetrics(runDir);
    // A run without readable metrics gets an empty manifest.
    const QString manifest = metrics ? metrics->featureManifest : QString();
    const CnnFeatureRuns runs = m_cnn.refresh(true);
    // The run's feature manifest must be one of the refreshed feature runs, and the split must be
    // verified with verified samples. Otherwise the run is treated as stale.
    if (!runs.splitVerified || !runs.hasVerifiedSamples() || runs.indexOf(manifest) < 0) {
        warn(QStringLiteral("Run is stale or dataset not verified.\n") + runs.split.text + QStringLiteral("\nManifest: ")
             + manifest);
        return;
    }
    const QString python = m_console.interpreterPath();
    if (!isUsableInterpreterPath(python)) {
        warn(QStringLiteral("Select an existing Python executable."));
        return;
    }
    const Project &saved = m_workbench.project().saved();
    // Index 0 is the temporary folder and index 1 the cache. `diagnosticsRun` below takes them in
    // that order.
    const QStringList directories = {saved.path(QStringLiteral("temporary")), saved.path(QStringLiteral("cache"))};
    // A negative result means both folders can be used.
    const int unusable = firstUnusableDirectory(directories);
    if (unusable >= 0) {
        warn(QStringLiteral("Missing/unwritable directory: ") + directories[unusable]);
        return;
    }
    if (m_workbench.audio().isMonitorRunning())
        m_workbench.audio().stopMonitor(QStringLiteral("Stopped for validation"));
    clearReport();
    // The run and project tags are set before the evaluation starts, so `reportMatchesSelection`
    // can later spot a changed selection or project.
    m_reportRun = runDir;
    m_reportProject = m_workbench.project().filePath();

    ProcessRun run = diagnosticsRun(python, evaluationArguments(cnnTrainerScript(), runDir, manifest, m_console.backendArgument()),
                                    directories[0], directories[1]);
    run.watchdogMs = m_console.watchdogMs();
    m_console.beginRunDisplay(QStringLiteral("Evaluating validation..."), QStringLiteral("Validation only: ") + runDir, 0);
    m_views->setCurrentIndex(0);
    m_console.startRun(DiagnosticsRunKind::Evaluation, run);
}

void ValidationPage::onRunFinished(DiagnosticsRunKind kind, bool success)
{
    if (kind != DiagnosticsRunKind::Evaluation)
        return;
    // A successful process that delivered no report still counts as a failure, and any partial
    // state is reset.
    if (!success || m_report.state == ReceivedValidation::State::None) {
        m_report = ReceivedValidation();
        m_summary->setText(QString::fromLatin1(kValidationFailedSummary));
        return;
    }
    showReport();
}

void ValidationPage::showReport()
{
    // Only a readable report is drawn. Any other state leaves the tables as `clearReport` left
    // them.
    if (m_report.state != ReceivedValidation::State::Readable)
        return;
    const ValidationReport &report = m_report.report;
    const int classes = int(report.classNames.size());
    m_matrix->setRowCount(classes);
    m_matrix->setColumnCount(classes);
    m_matrix->setHorizontalHeaderLabels(report.classNames);
    QStringList rowHeaders;
    // Rows are actual classes and columns predicted ones. With 3 classes the grid is 3×3, and a
    // non-zero count at [1][2] gets the wrong-cell colour.
    for (int actual = 0; actual < classes; ++actual) {
        rowHeaders << report.rowHeader(actual);
        for (int predicted = 0; predicted < classes; ++predicted) {
            const int count = report.matrix[actual][predicted];
            auto *cell = new QTableWidgetItem(QString::number(count));
            cell->setTextAlignment(Qt::AlignCenter);
            // Zero cells keep the table's default colours, so only non-zero counts stand out.
            if (count != 0) {
                cell->setBackground(actual == predicted ? kCorrectCell : kWrongCell);
                cell->setForeground(Qt::white);
            }
            m_matrix->setItem(actual, predicted, cell);
        }
    }
    m_matrix->setVerticalHeaderLabels(rowHeaders);
    const QVector<ValidationRow> errors = report.errors();
    m_errors->setRowCount(int(errors.size()));
    for (int row = 0; row < errors.size(); ++row) {
        const ValidationRow &error = errors[row];
        const QStringList texts = {report.classNames[error.actual], report.classNames[error.predicted],
                                   confidenceText(error.confidence), error.sampleId};
        for (int column = 0; column < texts.size(); ++column)
            m_errors->setItem(row, column, new QTableWidgetItem(texts[column]));
        // The PCM hash is kept on column 0, hidden, for `selectedErrorSample` to find the sample
        // again.
        m_errors->item(row, 0)->setData(Qt::UserRole, error.pcmSha256);
    }
    m_matrix->resizeColumnsToContents();
    m_errors->resizeColumnsToContents();
    m_summary->setText(report.summary());
    m_views->setCurrentWidget(m_page);
}

bool ValidationPage::reportMatchesSelection() const
{
    return m_report.state != ReceivedValidation::State::None && m_reportProject == m_workbench.project().filePath()
        && m_reportRun == m_run->currentData().toString();
}

bool ValidationPage::selectedErrorSample(PcmClip *clip, QString *sampleId, QString *wavPath)
{
    const BusyFlags &busy = m_workbench.busy();
    const AudioStation &audio = m_workbench.audio();
    // Returns false with no message when the report no longer matches the selection or something
    // is recording, playing or running.
    if (!reportMatchesSelection() || !hasSavedDataset(m_workbench) || busy.trainingRun || m_console.isRunning()
        || busy.guidedRecording() || audio.isClipRecording() || audio.isPlaying())
        return false;
    const int row = m_errors->currentRow();
    // Column 3 must hold a sample id. With no row selected, an information prompt is shown instead
    // of a warning.
    if (row < 0 || !m_errors->item(row, 3)) {
        m_prompter.information(m_page, QString::fromLatin1(kValidationTitle), QStringLiteral("Select an error row first."));
        return false;
    }
    // The lookup needs only the sample id and the PCM hash. The other fields are left at their
    // defaults.
    const ValidationRow error{m_errors->item(row, 3)->text(), m_errors->item(row, 0)->data(Qt::UserRole).toString()};
    const CnnFeatureRuns runs = refreshFeatureRuns(m_workbench, m_page, false);
    const ValidationSample sample = readValidationSample(m_workbench.dataset(), runs.splitView(), runs.context.classes, error);
    // A stale sample gets a fixed message; any other failure shows the reader's own error text.
    if (!sample.ok()) {
        warn(sample.stale ? QString::fromLatin1(kStaleValidationSample) : sample.error);
        return false;
    }
    *clip = sample.clip;
    *sampleId = error.sampleId;
    *wavPath = sample.wavPath;
    return true;
}

void ValidationPage::playError()
{
    PcmClip clip;
    QString sampleId;
    QString wavPath;
    // `settleUnsavedClip` runs only after a sample was found, so the user is not prompted for
    // nothing.
    if (!selectedErrorSample(&clip, &sampleId, &wavPath) || !settleUnsavedClip(m_workbench, m_prompter, m_page))
        return;
    AudioStation &audio = m_workbench.audio();
    // The clip is held under a review label before playback starts. A playback error is shown as a
    // warning.
    audio.holdClip(clip, QStringLiteral("Validation review: ") + sampleId);
    const PlaybackStart start = audio.startPlayback(clip);
    if (!start.error.isEmpty())
        warn(start.error);
}

void ValidationPage::analyzeError()
{
    PcmClip clip;
    QString sampleId;
    QString wavPath;
    // Emits the clip's PCM, rate and channels with the WAV path as the label. Nothing is played.
    if (selectedErrorSample(&clip, &sampleId, &wavPath))
        emit analysisRequested(clip.pcm, clip.sampleRate, clip.channels, QStringLiteral("Validation error | ") + wavPath);
}

void ValidationPage::warn(const QString &text)
{
    m_prompter.warning(m_page, QString::fromLatin1(kValidationTitle), text);
}
