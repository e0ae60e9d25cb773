/*
 * Shows the project's training runs in a combo whose item data is each run's package folder, loads
 * the selected run's model through the workbench's model holder, deletes the folders of incomplete
 * runs after a confirmation, and evaluates TEST for the loaded model. refresh alone rebuilds the
 * list, the button states and the TEST label; it runs on construction, on each modelChanged, after
 * removals and from setTrainingRun. While a training run is set, all three actions are both
 * disabled and refused on entry.
 */
#include "training/ui/TrainedModelsPanel.h"

#include "common/ui/Prompter.h"
#include "dataset/ui/DatasetProgressDialog.h"
#include "models/TrainedRuns.h"
#include "training/TestSetEvaluation.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kTitle[] = "Trained models";

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

} // namespace

TrainedModelsPanel::TrainedModelsPanel(Workbench &workbench, Prompter &prompter, QWidget *parent)
    : QGroupBox(QString::fromLatin1(kTitle), parent), m_workbench(workbench), m_prompter(prompter)
{
    setObjectName(QStringLiteral("autoModelsGroup"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_runs = new QComboBox(this);
    m_runs->setObjectName(QStringLiteral("autoRuns"));
    m_runs->setToolTip(QStringLiteral("This project's TRAIN runs, newest first, with their validation result."));
    m_load = button(QStringLiteral("autoRunLoad"), QStringLiteral("Load"), this);
    m_removeFailed = button(QStringLiteral("autoRemoveFailedRuns"), QStringLiteral("Remove failed runs..."), this);
    m_evaluate = button(QStringLiteral("autoEvaluateTest"), QStringLiteral("Evaluate TEST"), this);
    m_evaluate->setToolTip(QStringLiteral("Decide every TEST clip of the saved dataset with the loaded model (held-out; "
                                          "the trainer never reads TEST). The result is stored beside the model."));
    row->addWidget(m_runs, 1);
    row->addWidget(m_load);
    row->addWidget(m_removeFailed);
    row->addWidget(m_evaluate);
    layout->addLayout(row);
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(QStringLiteral("autoTestResult"));
    m_testResult->setWordWrap(true);
    layout->addWidget(m_testResult);

    connect(m_load, &QPushButton::clicked, this, &TrainedModelsPanel::loadSelected);
    connect(m_removeFailed, &QPushButton::clicked, this, &TrainedModelsPanel::removeFailedRuns);
    connect(m_evaluate, &QPushButton::clicked, this, &TrainedModelsPanel::evaluateTest);
    // A newly loaded model changes which row is current and which stored TEST result is shown, so
    // the whole panel is rebuilt.
    connect(&m_workbench.models(), &ModelHolder::modelChanged, this, &TrainedModelsPanel::refresh);
    refresh();
}

QString TrainedModelsPanel::checkpointsDir() const
{
    // A project that has no file path has no checkpoints directory, so an empty path is passed on
    // to projectTrainingRuns.
    if (m_workbench.project().filePath().isEmpty())
        return QString();
    return QDir::fromNativeSeparators(m_workbench.project().saved().path(QStringLiteral("checkpoints")));
}

void TrainedModelsPanel::refresh()
{
    const QVector<TrainedRun> runs = projectTrainingRuns(checkpointsDir());
    m_runs->clear();
    int failed = 0;
    for (const TrainedRun &run : runs) {
        // m_trainingRun is stored cleaned, so both sides go through cleanPath before comparing;
        // that run is listed but marked in progress instead of failed.
        const bool inProgress = m_trainingActive && QDir::cleanPath(run.runFolder) == m_trainingRun;
        m_runs->addItem(trainedRunText(run, inProgress), run.packageFolder);
        if (inProgress)
            m_runs->setItemData(m_runs->count() - 1, false, Qt::UserRole - 1);
        else if (!run.complete) {
            ++failed;
            m_runs->setItemData(m_runs->count() - 1, false, Qt::UserRole - 1); // failed runs cannot be chosen
        }
    }
    const LoadedModel &model = m_workbench.models().model();
    // Only a run whose package folder matches the loaded model becomes current; otherwise the
    // first row added stays current.
    const int current = m_runs->findData(model.packageFolder);
    if (current >= 0)
        m_runs->setCurrentIndex(current);
    // The placeholder is added after the search and carries no data, so loadSelected ignores it.
    if (runs.isEmpty())
        m_runs->addItem(QStringLiteral("No trained models in this project yet"));
    // The count goes into the label, e.g. 3 incomplete runs give "Remove 3 failed runs...".
    m_removeFailed->setText(failed == 1   ? QStringLiteral("Remove 1 failed run...")
                            : failed > 1 ? QStringLiteral("Remove %1 failed runs...").arg(failed)
                                         : QStringLiteral("Remove failed runs..."));
    m_removeFailed->setEnabled(failed > 0 && !m_trainingActive);
    // Load needs at least one run that is not failed; with 4 runs of which 4 failed it stays
    // disabled. The in-progress run is not counted as failed, but an active training disables Load
    // anyway.
    m_load->setEnabled(runs.size() > failed && !m_trainingActive);
    m_evaluate->setEnabled(!model.packageFolder.isEmpty() && !m_trainingActive);
    TestEvaluation stored;
    // Without a stored result the label says why: no model loaded versus a model not yet
    // evaluated.
    if (readTestEvaluation(model.packageFolder, model.clipModelSha256(), &stored))
        m_testResult->setText(testEvaluationSummary(stored));
    else
        m_testResult->setText(model.packageFolder.isEmpty()
                                  ? QStringLiteral("TEST is evaluated for a model trained in this project.")
                                  : QStringLiteral("TEST not evaluated yet for the loaded model."));
}

void TrainedModelsPanel::setTrainingRun(const QString &runFolder)
{
    m_trainingActive = !runFolder.isEmpty();
    m_trainingRun = m_trainingActive ? QDir::cleanPath(runFolder) : QString();
    refresh();
}

void TrainedModelsPanel::loadSelected()
{
    const QString folder = m_runs->currentData().toString();
    // The placeholder row and a run without a package folder give an empty string here.
    if (folder.isEmpty() || m_trainingActive)
        return;
    if (!m_workbench.models().loadModelFolder(folder, false))
        warn(QStringLiteral("Cannot load the model of this run: ") + folder);
}

void TrainedModelsPanel::removeFailedRuns()
{
    const QString checkpoints = checkpointsDir();
    QStringList folders;
    // Runs are listed again from disk rather than taken from the combo, so the removal works on
    // what exists now.
    for (const TrainedRun &run : projectTrainingRuns(checkpoints))
        if (!run.complete)
            folders << run.runFolder;
    if (folders.isEmpty() || m_trainingActive)
        return;
    const QString question = folders.size() == 1
        ? QStringLiteral("Remove the folder of 1 failed run? It holds no model.")
        : QStringLiteral("Remove the folders of %1 failed runs? They hold no model.").arg(folders.size());
    // The question lists every folder to be removed, one per line, below the count.
    if (!m_prompter.confirm(this, QString::fromLatin1(kTitle),
                            question + QStringLiteral("\n\n") + folders.join(QLatin1Char('\n'))))
        return;
    QStringList errors;
    // A failed removal does not stop the others; all errors are shown together and the list is
    // refreshed in either case.
    for (const QString &folder : folders) {
        QString error;
        if (!removeFailedRun(checkpoints, folder, &error))
            errors << error;
    }
    if (!errors.isEmpty())
        warn(errors.join(QLatin1Char('\n')));
    refresh();
}

void TrainedModelsPanel::evaluateTest()
{
    if (m_trainingActive)
        return;
    const LoadedModel model = m_workbench.models().model();
    const QString datasetDir = m_workbench.project().saved().path(QStringLiteral("dataset"));
    // Evaluation needs both a loaded model and a project with a file path.
    if (model.packageFolder.isEmpty() || m_workbench.project().filePath().isEmpty()) {
        warn(QStringLiteral("Load a model trained in this project first."));
        return;
    }
    TestSetOutcome outcome;
    {
        // The inner block limits the activity token and the progress dialog to the evaluation
        // itself; both are gone before the result is saved or a warning appears. When another
        // activity is running, tryBegin refuses and its refusal text is shown.
        const ActivityToken pass = m_workbench.activities().tryBegin(Activity::DatasetOperation);
        if (!pass) {
            warn(pass.refusal());
            return;
        }
        DatasetProgressDialog progress(this, QStringLiteral("Evaluating TEST clips..."), 0);
        // The evaluation is stamped with the current UTC time in ISO form with milliseconds; the
        // progress callback hands back whatever the dialog's report returns.
        outcome = evaluateTestSet(model, datasetDir, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                  [&progress](int done, int total) { return progress.report(done, total); });
    }
    // A cancelled evaluation saves nothing and warns about nothing.
    if (outcome.cancelled)
        return;
    QString error = outcome.error;
    // The result is written only when the evaluation itself reported no error; a write failure
    // gets its own prefix.
    if (error.isEmpty() && !writeTestEvaluation(model.packageFolder, outcome.evaluation, &error))
        error = QStringLiteral("Cannot save the TEST result: ") + error;
    if (!error.isEmpty()) {
        warn(error);
        return;
    }
    m_workbench.models().reportUpdated();
}

void TrainedModelsPanel::warn(const QString &text)
{
    m_prompter.warning(this, QString::fromLatin1(kTitle), text);
}
