#pragma once

// The Advanced training tab on a verified dataset with a saved split plan, inside a main-tab widget of
// three pages, with feature cache runs prepared through the features logic.

#include "FixedProjectEditor.h"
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

struct CnnTab {
    std::unique_ptr<fixture::SplitDataset> data;
    ScriptedPrompter prompter;
    FixedProjectEditor editor;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QTabWidget> tabs;
    QWidget *content = nullptr;
    std::unique_ptr<AdvancedTrainingTab> tab;

    // `sessions` sessions of one sample per class; the split plan is saved and the project opened.
    explicit CnnTab(int sessions, int watchdogMs = kWatchdogMs)
    {
        data = std::make_unique<fixture::SplitDataset>(sessions);
        data->prepareAndSave();
        Project project;
        project.name = "Fixture";
        project.classes = fixture::kVocabulary;
        project.paths.insert("dataset", data->dir());
        for (const char *key : {"cache", "temporary", "checkpoints", "reports"}) {
            QDir().mkpath(root() + "/" + key);
            project.paths.insert(key, root() + "/" + key);
        }
        editor.project = project;
        editor.dataset = data->dir();
        editor.workspace = root();
        workbench = std::make_unique<Workbench>(PackageBytes());
        workbench->project().setEditor(&editor);
        workbench->project().opened(projectFile(), project);
        tabs = std::make_unique<QTabWidget>();
        tabs->addTab(new QWidget, "Project");
        content = new QWidget;
        new QVBoxLayout(content);
        tabs->addTab(content, "Advanced training (legacy)");
        tabs->addTab(new QWidget, "Training");
        tab = std::make_unique<AdvancedTrainingTab>(*workbench, prompter, content, watchdogMs);
    }

    ~CnnTab()
    {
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
        return QDir(root() + "/checkpoints/cnn_v1").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    }

    // A published feature run of the current dataset state; returns its manifest path.
    QString prepare(const std::optional<AugmentationSettings> &augmentation = std::nullopt)
    {
        DatasetIndex &index = workbench->dataset();
        const Project &project = workbench->project().saved();
        index.refresh(data->dir(), project.classes, true);
        FeaturePreparationHooks hooks;
        hooks.exportEnded = [&] { return rescanFeatureDataset(index, projectFile(), project); };
        const FeaturePreparationOutcome outcome = prepareFeatureRun({projectFile(), project, augmentation}, index, hooks);
        if (outcome.stage != FeaturePreparationOutcome::Stage::Published)
            qFatal("feature run not published: %s", qPrintable(outcome.message));
        return outcome.manifestPath;
    }

    void useInterpreter(const QString &path) { widget<QLineEdit>("trainPython")->setText(path); }
};

} // namespace training_fixture
