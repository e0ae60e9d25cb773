// The Advanced training tab inside the main window: its feature runs are listed when the tab becomes
// current, and Analyze error opens the sample in the Signal Analysis tab.
#include "CnnTabFixture.h"
#include "app/MainWindow.h"
#include "project/ui/ProjectTab.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace training_fixture;

class CnnWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase() { isolateSettings(settingsDir); }

    void analyzeErrorOpensSignalAnalysis()
    {
        ScriptedPrompter prompter;
        fixture::SplitDataset data(5);
        data.prepareAndSave();
        MainWindow window(&prompter);
        Project project;
        project.name = "Fixture";
        project.classes = fixture::kVocabulary;
        project.paths.insert("dataset", data.dir());
        // Each project path is created under the data root before the project refers to it.
        for (const char *key : {"cache", "temporary", "checkpoints", "reports"}) {
            QDir().mkpath(data.root() + "/" + key);
            project.paths.insert(key, data.root() + "/" + key);
        }
        window.project().loadProjectIntoEditor(project.toJson());
        // Recording the edited project as opened makes it the saved one, so the check below finds
        // the project saved and clean.
        window.workbench().project().opened(data.root() + "/Fixture.snx.json", window.workbench().project().edited());
        QVERIFY(window.workbench().project().isProjectSavedAndClean());
        const QString manifest = publishFeatureRun(window.workbench(), std::nullopt);
        // A finished run is written against the published manifest and listed under the
        // diagnostics.
        const QString run = writeFinishedRun(data.root(), "77777777-g", manifest, "snx-cnn-v1");

        window.findChild<QAction *>("actionAdvanced")->setChecked(true);
        auto *tabs = window.findChild<QTabWidget *>();
        QWidget *advanced = window.tabContent("tab4");
        auto *runs = advanced->findChild<QComboBox *>("cnnManifest");
        // The run list stays empty until the Advanced tab becomes current; switching to it fills
        // the list with the one run.
        QCOMPARE(runs->count(), 0);
        tabs->setCurrentIndex(tabs->indexOf(window.findChild<QWidget *>("tab4")));
        QCOMPARE(runs->count(), 1);

        advanced->findChild<QLineEdit *>("trainPython")->setText(reportingInterpreter(data.root(), manifest, run));
        advanced->findChild<QTabWidget *>("trainViews")->setCurrentIndex(1);
        QCOMPARE(advanced->findChild<QComboBox *>("diagRun")->count(), 1);
        advanced->findChild<QPushButton *>("diagEvaluate")->click();
        auto *errors = advanced->findChild<QTableWidget *>("diagErrors");
        // Evaluation runs in the background, so this waits up to 20 s for the error rows to
        // appear.
        QTRY_VERIFY_WITH_TIMEOUT(errors->rowCount() > 0, 20000);
        errors->selectRow(0);
        advanced->findChild<QPushButton *>("diagAnalyze")->click();
        QCOMPARE(tabs->currentWidget(), window.findChild<QWidget *>("tab2"));
        // section(" | ", 0, 1) keeps the first two fields of the source label; column 3 of the
        // first error row names the sample that data.wavPath resolves.
        QCOMPARE(window.tabContent("tab2")->findChild<QLabel *>("saSource")->text().section(" | ", 0, 1),
                 "Validation error | " + data.wavPath(errors->item(0, 3)->text()));
    }
};

QTEST_MAIN(CnnWindowTest)
#include "tst_cnnwindow.moc"
