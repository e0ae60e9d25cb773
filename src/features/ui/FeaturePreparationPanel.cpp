/*
 * Owns the Prepare features button and runs one feature preparation per call, wiring
 * prepareFeatureRun's hooks to the page's log, its progress bar and a modal progress dialog.
 * prepare first refuses when the workbench is busy or the project is not saved and clean, then
 * rescans the saved dataset. The hooks clear the log when a run is created, hold the
 * dataset-operation activity while the export writes, and rescan the feature dataset when the
 * export ends. The outcome decides the status text, the warnings and whether the manifest is
 * published.
 */
#include "features/ui/FeaturePreparationPanel.h"

#include "common/ui/Prompter.h"
#include "features/FeaturePreparation.h"
#include "dataset/ui/IndexRefresh.h"
#include "workbench/Workbench.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The progress bar and the dialog count in int; a run never reaches that many rows (100,000 cap).
int progressValue(quint64 rows)
{
    // Clamps to int: a count of 3,000,000,000 becomes 2,147,483,647, and anything smaller passes
    // unchanged.
    return int(std::min<quint64>(rows, quint64(std::numeric_limits<int>::max())));
}

// The window-modal dialog of the tensor export: shown at once, never closing or resetting by itself.
class ExtractionDialog
{
public:
    ExtractionDialog(QWidget *parent, quint64 total)
        : m_dialog(kExtractingDialogText, QStringLiteral("Cancel"), 0, progressValue(total), parent)
    {
        m_dialog.setObjectName(QStringLiteral("featureProgress"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
        m_dialog.show();
    }

    bool report(quint64 done, const QString &text)
    {
        m_dialog.setLabelText(text);
        m_dialog.setValue(progressValue(done));
        // Returns false once Cancel has been pressed, and the progress hook passes that back to
        // the run.
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

FeaturePreparationPanel::FeaturePreparationPanel(Workbench &workbench, Prompter &prompter, QWidget *content,
                                                 const RunConsole &console)
    : m_workbench(workbench), m_prompter(prompter), m_content(content), m_console(console)
{
    auto *group = new QGroupBox(QStringLiteral("Feature cache"), content);
    group->setObjectName(QStringLiteral("trainFeatureGroup"));
    m_prepare = new QPushButton(QStringLiteral("Prepare features"), group);
    m_prepare->setObjectName(QStringLiteral("trainPrepare"));
    m_prepare->setToolTip(QStringLiteral("Verify the current split, then export centered native Log-Mel float32 "
                                         "tensors. Original WAV files are untouched."));
    m_status = new QLabel(kFeaturesNotPreparedText, group);
    m_status->setObjectName(QStringLiteral("featureStatus"));
    m_status->setWordWrap(true);
    auto *row = new QHBoxLayout(group);
    row->addWidget(m_prepare);
    row->addWidget(m_status, 1);

    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    // The group goes right after the console's environment widget in the content layout, which
    // must be a QVBoxLayout.
    layout->insertWidget(layout->indexOf(console.environment) + 1, group);
    // The button prepares a plain run; augmented runs reach prepare through its augmentation
    // argument.
    connect(m_prepare, &QPushButton::clicked, this, [this] { prepare(std::nullopt); });
}

bool FeaturePreparationPanel::preparationAllowed() const
{
    const BusyFlags &busy = m_workbench.busy();
    AudioStation &audio = m_workbench.audio();
    return !busy.diagnosticsProcess && !busy.datasetOperation && m_workbench.project().isProjectSavedAndClean()
        && !busy.guidedRecording() && !audio.isClipRecording() && !audio.isPlaying();
}

void FeaturePreparationPanel::consoleRunning(bool running)
{
    m_prepare->setEnabled(!running);
}

QString FeaturePreparationPanel::prepare(const std::optional<AugmentationSettings> &augmentation, QLabel *augStatus)
{
    if (!preparationAllowed()) {
        warn(kPreprocessingTitle, kPreparationRefusedText);
        return QString();
    }
    m_status->setText(kCheckingDatasetText);
    // The rescan must succeed; it fails while another scan is running.
    if (!verifySavedDataset(m_workbench, m_content)) {
        warn(kPreprocessingTitle, kPreparationRefusedText);
        return QString();
    }
    const ProjectSession &session = m_workbench.project();
    const FeaturePreparationRequest request{session.filePath(), session.saved(), augmentation};
    QPlainTextEdit *logView = m_console.log;
    QProgressBar *bar = m_console.progress;
    // dialog and pass are locals captured by reference in the hooks below, so the hooks are valid
    // only during prepareFeatureRun.
    std::unique_ptr<ExtractionDialog> dialog;
    ActivityToken pass; // held while the export writes
    FeaturePreparationHooks hooks;
    hooks.runCreated = [logView](const QString &) {
        if (logView)
            logView->clear();
    };
    hooks.log = [logView](const QString &line) {
        if (logView)
            logView->appendPlainText(line);
    };
    // exportStarting must come before progress, which dereferences the dialog created here.
    hooks.exportStarting = [&](quint64 total) {
        if (augStatus)
            augStatus->setText(QStringLiteral("Generating..."));
        if (bar) {
            bar->setRange(0, progressValue(total));
            bar->setValue(0);
        }
        m_status->setText(kExtractingFeaturesText);
        // pass holds the dataset-operation activity for the export, and its token is ended in
        // exportEnded.
        pass = m_workbench.activities().tryBegin(Activity::DatasetOperation);
        dialog = std::make_unique<ExtractionDialog>(m_content, total);
    };
    hooks.progress = [&](quint64 done, const QString &text) {
        if (bar)
            bar->setValue(progressValue(done));
        return dialog->report(done, text);
    };
    hooks.exportEnded = [&] {
        // The dialog closes and the activity ends before the feature dataset is rescanned, and the
        // rescan's result is returned to the run.
        dialog.reset();
        pass.end();
        return rescanFeatureDataset(m_workbench.dataset(), request.projectFile, request.project);
    };
    const FeaturePreparationOutcome outcome = prepareFeatureRun(request, m_workbench.dataset(), hooks);
    const QString statusText = featureStatusText(outcome);
    if (!statusText.isEmpty())
        m_status->setText(statusText);
    // A refusal only warns: it writes no result log line and no augmentation status.
    if (outcome.stage == FeaturePreparationOutcome::Stage::Refused) {
        warn(outcome.warningTitle, outcome.message);
        return QString();
    }
    hooks.log(preparationResultLog(outcome));
    if (augmentation && augStatus)
        augStatus->setText(augmentationStatusText(outcome));
    // Failures still get the result log line and the augmentation status above before the warning.
    if (outcome.stage == FeaturePreparationOutcome::Stage::Failed) {
        warn(kPreprocessingTitle, outcome.message);
        return QString();
    }
    // Only a run that was neither refused nor failed is announced, and its manifest path returned.
    m_workbench.featureRunPublished(outcome.manifestPath);
    return outcome.manifestPath;
}

void FeaturePreparationPanel::warn(const QString &title, const QString &text)
{
    m_prompter.warning(m_content, title, text);
}
