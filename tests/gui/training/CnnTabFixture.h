/*
 * Builds fixtures for AdvancedTrainingTab tests around a fixture::SplitDataset whose split plan is
 * saved before a project pointing at it is opened in a fresh Workbench. CnnTab puts the tab on the
 * middle of three QTabWidget pages and gives tests named-widget lookup, log lines and checkpoint
 * run folders. Its prepare() goes through publishFeatureRun, which aborts the whole test binary
 * unless a feature run is published, and returns the manifest path. Tests can then pass that
 * manifest to writeFinishedRun to fake a finished run. They can also pass it to
 * reportingInterpreter, which turns the manifest's validation rows into an interpreter script that
 * prints a matching SNX_VALIDATION report.
 */
#pragma once

// The Advanced training tab on a verified dataset with a saved split plan, inside a main-tab widget of
// three pages, with feature cache runs prepared through the features logic.

#include "ProjectEdits.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "CnnRunFixture.h"
#include "TrainingFixtures.h"
#include "features/FeaturePreparation.h"
#include "training/ui/AdvancedTrainingTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace training_fixture {

// Prepares a feature run of the saved project through the features logic, after a full verification;
// returns its manifest path.
inline QString publishFeatureRun(Workbench &workbench, const std::optional<AugmentationSettings> &augmentation)
{
    DatasetIndex &index = workbench.dataset();
    const Project &project = workbench.project().saved();
    const QString projectFile = workbench.project().filePath();
    index.refresh(project.path("dataset"), project.classes, true);
    FeaturePreparationHooks hooks;
    // The hook captures index, projectFile and project by reference, so it must not be kept beyond
    // this call.
    hooks.exportEnded = [&] { return rescanFeatureDataset(index, projectFile, project); };
    const FeaturePreparationOutcome outcome = prepareFeatureRun({projectFile, project, augmentation}, index, hooks);
    // qFatal ends the test process with the outcome's message, so no test continues without a
    // manifest.
    if (outcome.stage != FeaturePreparationOutcome::Stage::Published)
        qFatal("feature run not published: %s", qPrintable(outcome.message));
    return outcome.manifestPath;
}

struct CnnTab {
    std::unique_ptr<fixture::SplitDataset> data;
    ScriptedPrompter prompter;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QTabWidget> tabs;
    QWidget *content = nullptr;
    std::unique_ptr<AdvancedTrainingTab> tab;

    // `sessions` sessions of one sample per class; the split plan is saved and the project opened.
    explicit CnnTab(int sessions, int watchdogMs = kWatchdogMs)
    {
        data = std::make_unique<fixture::SplitDataset>(sessions);
        // The split plan is saved before the project is opened, so the opened project sees a
        // dataset that already has its split.
        data->prepareAndSave();
        Project project;
        project.name = "Fixture";
        project.classes = fixture::kVocabulary;
        project.paths.insert("dataset", data->dir());
        // Only these four directories live under root; the dataset path points at the
        // SplitDataset's own directory.
        for (const char *key : {"cache", "temporary", "checkpoints", "reports"}) {
            QDir().mkpath(root() + "/" + key);
            project.paths.insert(key, root() + "/" + key);
        }
        workbench = std::make_unique<Workbench>(PackageBytes());
        workbench->project().setEditorWorkspace(root());
        workbench->project().opened(projectFile(), project);
        tabs = std::make_unique<QTabWidget>();
        tabs->addTab(new QWidget, "Project");
        content = new QWidget;
        new QVBoxLayout(content);
        // QTabWidget takes ownership of content, so content is never deleted directly.
        tabs->addTab(content, "Advanced training (legacy)");
        tabs->addTab(new QWidget, "Training");
        tab = std::make_unique<AdvancedTrainingTab>(*workbench, prompter, content, watchdogMs);
    }

    ~CnnTab()
    {
        // The tab goes first, then the tab widget (which deletes content), then the workbench the
        // tab referred to. data is declared first, so its directory is destroyed last.
        tab.reset();
        tabs.reset();
        workbench.reset();
    }

    QString root() const { return data->root(); }
    QString projectFile() const { return root() + "/Fixture.snx.json"; }
    template <typename T> T *widget(const char *name) const { return content->findChild<T *>(QString::fromLatin1(name)); }
    QStringList logLines() const { return widget<QPlainTextEdit>("trainLog")->toPlainText().split('\n'); }
    QStringList runFolders() const
    {
        // QDir::Time sorts the newest run folder first.
        return QDir(root() + "/checkpoints/cnn_v1").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    }

    // A published feature run of the current dataset state; returns its manifest path.
    QString prepare(const std::optional<AugmentationSettings> &augmentation = std::nullopt)
    {
        return publishFeatureRun(*workbench, augmentation);
    }

    void useInterpreter(const QString &path) { widget<QLineEdit>("trainPython")->setText(path); }
};

// metrics.json of a finished run on `manifest`; best_model.pt is a few bytes.
inline QString writeFinishedRun(const QString &root, const QString &name, const QString &manifest, const QString &architecture)
{
    // The run goes under checkpoints/cnn_v1, the folder runFolders lists.
    const QString run = root + "/checkpoints/cnn_v1/" + name;
    QDir().mkpath(run);
    // A single-epoch history whose only entry is also the best, matching best_epoch 1 in the
    // config.
    const QJsonArray history{QJsonObject{{"epoch", 1}, {"train_loss", 1.2}, {"train_accuracy", 0.4},
                                         {"validation_loss", 1.1}, {"validation_accuracy", 0.5}, {"elapsed_s", 0.2}}};
    const QJsonObject config{{"architecture", architecture}, {"classes", classRecordsToJson(fixture::kVocabulary)},
                             {"feature_manifest", manifest}, {"best_epoch", 1}, {"batch", 8}};
    fixture::writeBytes(run + "/metrics.json", QJsonDocument(QJsonObject{{"config", config}, {"history", history},
                                                                         {"best", history[0]}}).toJson());
    fixture::writeBytes(run + "/best_model.pt", "weights");
    return run;
}

inline QStringList validationIds(const QString &manifest)
{
    QJsonObject object;
    parseJsonObject(fixture::readBytes(manifest), &object);
    QStringList ids;
    // Each id is "sample_id pcm_sha256 class_index" joined by single spaces; reportingInterpreter
    // splits on those spaces. Keys missing from the manifest give empty strings or 0.
    for (const QJsonValue &row : object["splits"].toObject()["validation"].toObject()["rows"].toArray())
        ids << row.toObject()["sample_id"].toString() + " " + row.toObject()["pcm_sha256"].toString() + " "
                + QString::number(row.toObject()["class_index"].toInt());
    return ids;
}

// An interpreter that prints an SNX_VALIDATION report in which every row is predicted as class 0 with
// confidence 0.75, then the pass tag.
inline QString reportingInterpreter(const QString &root, const QString &manifest, const QString &run)
{
    QJsonArray rows;
    // A 3×3 matrix and three scores per row, one per class. Since every row is predicted as class
    // 0, only column 0 is filled: two validation rows of class 2 give matrix[2] = [2,0,0].
    QJsonArray matrix{QJsonArray{0, 0, 0}, QJsonArray{0, 0, 0}, QJsonArray{0, 0, 0}};
    for (const QString &entry : validationIds(manifest)) {
        const QStringList parts = entry.split(' ');
        const int actual = parts[2].toInt();
        rows.append(QJsonObject{{"sample_id", parts[0]}, {"pcm_sha256", parts[1]}, {"actual", actual},
                                {"predicted", 0}, {"confidence", 0.75}, {"scores", QJsonArray{0.75, 0.125, 0.125}}});
        // QJsonArray holds values, so the row is copied, incremented and written back into the
        // matrix.
        QJsonArray line = matrix[actual].toArray();
        line[0] = line[0].toInt() + 1;
        matrix[actual] = line;
    }
    const QJsonObject report{{"classes", classRecordsToJson(fixture::kVocabulary)}, {"matrix", matrix}, {"rows", rows},
                             {"loss", 1.0986}, {"accuracy", 1.0 / 3}, {"split", "validation"}, {"best_epoch", 1},
                             {"run", run}};
    // The report goes to a file that the script prints with cat, so the JSON never has to be
    // quoted inside the shell script.
    fixture::writeBytes(root + "/report.txt",
                        "SNX_VALIDATION " + QJsonDocument(report).toJson(QJsonDocument::Compact) + "\nSNX_EVAL_PASS\n");
    QDir().mkpath(root + "/interpreter");
    return writeInterpreter(root + "/interpreter", "cat '" + root + "/report.txt'");
}

} // namespace training_fixture
