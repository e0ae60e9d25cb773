/*
 * Tests each training control inside a real MainWindow, one fresh window per test. Settings are
 * isolated once for the whole run. Each test gets a new temporary folder and a new window wired to
 * a ScriptedPrompter, which records the messages the window would show. Most tests open a saved,
 * unchanged project first and then start TRAIN with a shell script standing in for the
 * interpreter. That script prints its process id, which lets a test check the child process
 * directly. Cleanup destroys the window before the folder, so the trainer ends before its script
 * and paths are removed.
 */
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "TrainingFixtures.h"
#include "app/MainWindow.h"
#include "common/Settings.h"
#include "project/ui/ProjectTab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace training_fixture;

// The training tabs inside the main window: their pages, the tab lock and close guard during TRAIN, the
// child process ending with the window, and the interpreter found at start-up.
class TrainingWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Recreated in init and released in cleanup only after the window, so a running trainer never
    // outlives the folder that holds its script.
    std::unique_ptr<QTemporaryDir> dir;
    // Cleared in init so that messageTexts() holds only the current test's messages.
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;

    // Finds the page by its tab object name, then the child by object name; findChild yields null
    // when no child has that name, which is what the QVERIFY checks rely on.
    template <typename T> T *onPage(const char *page, const char *name)
    {
        return window->tabContent(QString::fromLatin1(page))->findChild<T *>(QString::fromLatin1(name));
    }

    // A saved project under the temporary folder, shown unchanged in the Project tab.
    void openProjectInWindow()
    {
        // The five project paths are each created on disk before being stored, so the project
        // refers to real folders.
        Project project;
        project.name = "Fixture";
        for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"}) {
            QDir().mkpath(dir->path() + "/" + key);
            project.paths.insert(key, dir->path() + "/" + key);
        }
        window->project().loadProjectIntoEditor(project.toJson());
        // Marks the project as opened from Fixture.snx.json with the editor's current content as
        // its saved state, which the check below expects to count as saved and clean.
        window->workbench().project().opened(dir->path() + "/Fixture.snx.json", window->workbench().project().edited());
        // A failing QVERIFY here returns from this helper only; the test is still marked failed,
        // and its later checks then fail as well.
        QVERIFY(window->workbench().project().isProjectSavedAndClean());
    }

    // TRAIN with an interpreter that prints its process id and waits; returns that id.
    qint64 startWaitingRun()
    {
        QDir().mkpath(dir->path() + "/interpreter");
        // The shell prints its own id, then exec replaces it with sleep, so the printed id stays
        // that of the still-running child.
        onPage<QLineEdit>("tab5", "autoPython")
            ->setText(writeInterpreter(dir->path() + "/interpreter", "echo $$; exec sleep 60"));
        onPage<QPushButton>("tab5", "autoStart")->click();
        auto *log = onPage<QPlainTextEdit>("tab5", "autoLog");
        // Waits up to 20 s for the first output; returning 0 makes every caller's pid > 0 check
        // fail.
        if (!QTest::qWaitFor([log] { return !log->toPlainText().isEmpty(); }, 20000))
            return 0;
        // Only the first log line is read; a non-numeric line gives 0.
        return log->toPlainText().split('\n').first().toLongLong();
    }

private slots:
    // Runs once, so every test shares the same isolated settings folder.
    void initTestCase() { isolateSettings(settingsDir); }

    void init()
    {
        prompter.clear();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<MainWindow>(&prompter);
    }

    void cleanup()
    {
        window.reset();
        dir.reset();
    }

    void controlsSitOnTheirPages()
    {
        QVERIFY(onPage<QPushButton>("tab5", "autoStart"));
        QVERIFY(onPage<QWidget>("tab5", "autoBandEnabled"));
        QVERIFY(onPage<QPushButton>("tab4", "trainProbe"));
        QVERIFY(onPage<QPlainTextEdit>("tab4", "trainLog"));
    }

    void trainLocksTheOtherTabsAndTheClose()
    {
        openProjectInWindow();
        auto *tabs = window->findChild<QTabWidget *>();
        QWidget *trainingPage = window->findChild<QWidget *>("tab5");
        QVERIFY(startWaitingRun() > 0);
        // While TRAIN runs, only the training page stays enabled.
        for (int i = 0; i < tabs->count(); ++i)
            QCOMPARE(tabs->isTabEnabled(i), tabs->widget(i) == trainingPage);
        QVERIFY(!window->close());
        // The refused close shows exactly one message.
        QCOMPARE(prompter.messageTexts(), QStringList{"Stop automatic training before closing."});
        onPage<QPushButton>("tab5", "autoStop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->workbench().busy().automaticTraining, 20000);
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->isTabEnabled(i));
    }

    void datasetStatusIsShownAnewWhenTrainStartsAndEnds()
    {
        openProjectInWindow();
        auto *split = onPage<QLabel>("tab1", "dsSplitStatus");
        // Captured before TRAIN so the end state can be compared with the state before the run.
        const QString unassigned = split->text();
        QVERIFY2(unassigned.startsWith("Split: not assigned."), qPrintable(unassigned));
        const QString plan = dir->path() + "/dataset/split_plan.json";
        QFile file(plan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The broken plan is written while idle; the label is expected to change only once TRAIN
        // starts and the status is read again.
        file.write("{ broken");
        file.close();
        QVERIFY(startWaitingRun() > 0);
        QCOMPARE(split->text(), QString("Split: stale or invalid plan. Review dataset and prepare a new split explicitly."));
        // Removing the plan during the run means the status read when TRAIN ends shows unassigned
        // again.
        QVERIFY(QFile::remove(plan));
        onPage<QPushButton>("tab5", "autoStop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->workbench().busy().automaticTraining, 20000);
        QCOMPARE(split->text(), unassigned);
    }

    void destroyingTheWindowKillsTheTrainer()
    {
        openProjectInWindow();
        const qint64 pid = startWaitingRun();
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and only checks that the process exists: 0 while it runs.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
        window.reset();
        // Returns -1 once no such process exists, so the trainer must be gone by the time the
        // window's destructor returns.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    void interpreterFoundAtStartUpFillsBothFields()
    {
        // Without a stored interpreter the first candidate that imports numpy, scipy and torch is proposed.
        window.reset();
        // With the stored interpreter removed, the new window has to search for one at start-up.
        QSettings().remove(settings::key::trainingPython);
        window = std::make_unique<MainWindow>(&prompter);
        // The spy is attached after construction, so it catches the signal only if the signal
        // comes later; wait allows up to 60 s.
        QSignalSpy found(&window->workbench(), &Workbench::trainingInterpreterFound);
        QVERIFY(found.wait(60000));
        const QString path = found[0][0].toString();
        // Exit code 0 means the proposed interpreter really imports all three modules.
        QCOMPARE(QProcess::execute(path, {"-c", "import numpy, scipy, torch"}), 0);
        QCOMPARE(onPage<QLineEdit>("tab5", "autoPython")->text(), path);
        QCOMPARE(onPage<QLineEdit>("tab4", "trainPython")->text(), path);
    }
};

QTEST_MAIN(TrainingWindowTest)
#include "tst_trainingwindow.moc"
