/*
 * Each test builds a real MainWindow with a ScriptedPrompter and finds the Dataset widgets by
 * object name, then checks the page layout, the splitter state saved to QSettings, rescans after
 * opening a project and after showing the tab, and the analysisRequested hand-off. Settings point
 * at a temporary directory for the whole run and are cleared before every test, so a splitter
 * state or window setting saved by one test does not reach the next.
 */
#include "DatasetFixture.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "dataset/ui/DatasetTab.h"

#include <QAction>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The Dataset tab inside the main window: its page, its splitter and its hand-over to Signal Analysis.
class DatasetWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

    // The tests that switch between tab1 and tab2 check this action first.
    static void showAdvancedTools(MainWindow &window)
    {
        window.findChild<QAction *>("actionAdvanced")->setChecked(true);
    }
    static QTabWidget *tabs(MainWindow &window) { return window.findChild<QTabWidget *>("tabs"); }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        // Settings are redirected once for the whole run, before any window can read or write
        // them.
        isolateSettings(settingsDir);
    }
    void init() { QSettings().clear(); }

    void datasetPageHoldsTheTab()
    {
        ScriptedPrompter prompter;
        MainWindow window(&prompter);
        // With no project open, the page shows the prompt to open or save one instead of a path.
        QWidget *content = window.tabContent("tab1");
        QVERIFY(content->findChild<QTableView *>("dsTable"));
        auto *splitter = content->findChild<QSplitter *>("datasetSplitter");
        QVERIFY(splitter);
        QCOMPARE(content->findChild<QLabel *>("dsPath")->text(),
                 QString("Open/save a project with an existing dataset directory."));
    }

    void splitterStateIsKept()
    {
        QByteArray saved;
        {
            ScriptedPrompter prompter;
            MainWindow window(&prompter);
            auto *splitter = window.findChild<QSplitter *>("datasetSplitter");
            splitter->setSizes({300, 230});
            saved = splitter->saveState();
        }
        QCOMPARE(QSettings().value("dataset/splitter").toByteArray(), saved);
    }

    void openedProjectAndShownTabRescan()
    {
        QTemporaryDir dir;
        const QString dataset = dir.path() + "/ds";
        QVERIFY(QDir().mkpath(dataset + "/guided"));
        Project project;
        project.name = "Window";
        // The dataset path maps to "ds" under the temporary directory, and every other path uses
        // its own key as the folder name.
        for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"})
            project.paths.insert(key, dir.path() + "/" + (QString(key) == "dataset" ? "ds" : key));
        project.classes = {{"3f1c1c4e-8a51-4d3c-9a8e-0c6c1b2f7a10", "GO", snx::ClassType::Command}};
        const QString file = dir.path() + "/window.snx.json";
        fixture::writeFile(file, QJsonDocument(project.toJson()).toJson());
        const auto sample = [&](const QString &stem) {
            fixture::writeSample(dataset + "/guided", {stem, project.classes[0].id, "GO", "s1", 16000, 1,
                                                       fixture::tone(16000, 1, 1.0, 300 + stem.size()), {}});
        };
        sample("a");

        ScriptedPrompter prompter;
        MainWindow window(&prompter);
        showAdvancedTools(window);
        // The prompter answers the open-file dialog with the project file written above.
        prompter.answerText(file);
        window.findChild<QPushButton *>("openProject")->click();
        auto *table = window.findChild<QTableView *>("dsTable");
        QCOMPARE(table->model()->rowCount(), 1);
        // The second sample appears only after showing tab1 triggers a rescan.
        sample("bb");
        tabs(window)->setCurrentWidget(window.findChild<QWidget *>("tab1"));
        QCOMPARE(table->model()->rowCount(), 2);
    }

    void analyzedSampleOpensSignalAnalysis()
    {
        ScriptedPrompter prompter;
        MainWindow window(&prompter);
        showAdvancedTools(window);
        QWidget *analysisPage = window.findChild<QWidget *>("tab2");
        QVERIFY(tabs(window)->currentWidget() != analysisPage);
        // Non-empty PCM switches the window to the Signal Analysis page without a prompt.
        emit window.dataset().analysisRequested(fixture::tone(16000, 1, 1.0, 440), 16000, 1, "GO | /data/a1.wav");
        QCOMPARE(tabs(window)->currentWidget(), analysisPage);
        QVERIFY(prompter.shown().isEmpty());
    }

    void refusedSampleKeepsTheCurrentTab()
    {
        ScriptedPrompter prompter;
        MainWindow window(&prompter);
        showAdvancedTools(window);
        QWidget *datasetPage = window.findChild<QWidget *>("tab1");
        tabs(window)->setCurrentWidget(datasetPage);
        // Empty PCM is refused with a single prompt, and the current tab stays where it was.
        emit window.dataset().analysisRequested(QByteArray(), 16000, 1, "empty");
        QCOMPARE(tabs(window)->currentWidget(), datasetPage);
        QCOMPARE(prompter.shown().size(), 1);
    }
};

QTEST_MAIN(DatasetWindowTest)
#include "tst_datasetwindow.moc"
