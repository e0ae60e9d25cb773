/*
 * Exercises AdvancedTrainingTab's diagnostics runs against a fresh temporary project and Workbench
 * for each test, with settings isolated once for the whole case. Most tests replace Python with a
 * shell script from writeInterpreter that prints chosen output and records its arguments,
 * environment and working directory. That lets a test check both how the tab classifies output and
 * what it launched. The cases cover refusals before start, a real probe on the system Python,
 * output tags and exit codes, the watchdog and Stop, an interpreter that cannot start, a training
 * run that locks other pages while parsing SNX_ data lines, and browsing for an interpreter.
 */
#include "ProjectEdits.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "TrainingFixtures.h"
#include "common/Settings.h"
#include "training/ui/AdvancedTrainingTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace training_fixture;

// Declared so QSignalSpy and QVariant can carry DiagnosticsRunKind; the type is also registered at
// run time in initTestCase.
Q_DECLARE_METATYPE(DiagnosticsRunKind)

class AdvancedTrainingTabTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Held by pointer so init can create a new temporary directory for each test and cleanup can
    // remove it.
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QTabWidget> tabs;
    QWidget *content = nullptr;
    QGroupBox *cnnGroup = nullptr;
    std::unique_ptr<AdvancedTrainingTab> tab;

    template <typename T> T *widget(const char *name) { return content->findChild<T *>(QString::fromLatin1(name)); }
    QString root() const { return dir->path(); }
    QString status() { return widget<QLabel>("trainStatus")->text(); }
    QStringList logLines() { return widget<QPlainTextEdit>("trainLog")->toPlainText().split('\n'); }

    // An interpreter that prints `output` and exits with `exitCode`.
    QString useInterpreter(const QString &output, int exitCode = 0)
    {
        QDir().mkpath(root() + "/interpreter");
        const QString path =
            writeInterpreter(root() + "/interpreter", QStringLiteral("printf '%1'\nexit %2").arg(output).arg(exitCode));
        widget<QLineEdit>("trainPython")->setText(path);
        return path;
    }

    void probeAndWait()
    {
        widget<QPushButton>("trainProbe")->click();
        // Waits up to 60 s for the run to end, polling the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 60000);
    }

    // The tab on the second page of three (the third one disabled).
    void makeTab(int watchdogMs)
    {
        // The old tab is destroyed before the tab widget is replaced, because replacing the widget
        // deletes the content the old tab was built on.
        tab.reset();
        tabs = std::make_unique<QTabWidget>();
        tabs->addTab(new QWidget, "Project");
        content = new QWidget;
        new QVBoxLayout(content);
        tabs->addTab(content, "Advanced training (legacy)");
        tabs->addTab(new QWidget, "Training");
        tabs->setTabEnabled(2, false);
        tab = std::make_unique<AdvancedTrainingTab>(*workbench, prompter, content, watchdogMs);
        cnnGroup = widget<QGroupBox>("cnnGroup");
    }

private slots:
    void initTestCase()
    {
        // Settings are redirected into settingsDir before any tab reads or stores them, so saved
        // interpreter and backend values stay in the test.
        isolateSettings(settingsDir);
        qRegisterMetaType<DiagnosticsRunKind>();
    }

    void init()
    {
        prompter.clear();
        dir = std::make_unique<QTemporaryDir>();
        workbench = std::make_unique<Workbench>(PackageBytes());
        openProject(*workbench, root());
        makeTab(kWatchdogMs);
    }

    void cleanup()
    {
        tab.reset();
        tabs.reset();
        workbench.reset();
        dir.reset();
    }

    void controls()
    {
        QCOMPARE(status(), QString("Not tested"));
        QCOMPARE(widget<QComboBox>("trainBackend")->itemText(0), QString("CPU"));
        QCOMPARE(widget<QComboBox>("trainBackend")->itemText(1), QString("CUDA"));
        // While no backend was ever chosen: CPU, or CUDA when the interpreter's torch reports it; a proposal
        // is not stored.
        QCOMPARE(widget<QComboBox>("trainBackend")->currentText(), QString("CPU"));
        // Emitting the signal directly stands in for the interpreter's torch reporting CUDA.
        emit workbench->trainingDeviceFound(true);
        QCOMPARE(widget<QComboBox>("trainBackend")->currentText(), QString("CUDA"));
        QVERIFY(!QSettings().contains("training/backend"));
        emit workbench->trainingDeviceFound(false);
        QCOMPARE(widget<QComboBox>("trainBackend")->currentText(), QString("CPU"));
        QVERIFY(!widget<QPushButton>("trainStop")->isEnabled());
        QCOMPARE(widget<QPushButton>("trainProbe")->toolTip(),
                 QString("Run a real CNN forward, backward and optimizer step on synthetic data."));
        // The log keeps at most 3000 blocks.
        QCOMPARE(widget<QPlainTextEdit>("trainLog")->maximumBlockCount(), 3000);
    }

    void refusedProbes_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Each row breaks one precondition; in the expected text, %1 is replaced by the temporary
        // root.
        QTest::newRow("relative interpreter") << "relative" << "Python" << "Select an existing absolute path to python.exe.";
        QTest::newRow("interpreter is a folder") << "folder" << "Python" << "Select an existing absolute path to python.exe.";
        QTest::newRow("changed project") << "changed" << "Training"
                                         << "Open or save the project before running the diagnostic. Its cache and "
                                            "temporary directories are required.";
        QTest::newRow("missing cache") << "cache" << "Training"
                                       << "Missing or unwritable project directory: %1/cache\nNo fallback will be used.";
    }

    void refusedProbes()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The interpreter itself would pass, so any refusal comes from the single spoiled setting.
        useInterpreter("SNX_PROBE_PASS\\n");
        if (spoil == "relative")
            widget<QLineEdit>("trainPython")->setText("python3");
        else if (spoil == "folder")
            widget<QLineEdit>("trainPython")->setText(root());
        else if (spoil == "changed")
            renameEdited(workbench->project(), "Changed");
        else if (spoil == "cache")
            QDir(root() + "/cache").removeRecursively();
        widget<QPushButton>("trainProbe")->click();
        QVERIFY(!tab->isRunning());
        QCOMPARE(prompter.titles(), QStringList{title});
        QCOMPARE(prompter.messageTexts(), QStringList{QString(text).replace("%1", root())});
        // A missing args.txt shows the script was never started.
        QVERIFY(!QFile::exists(root() + "/interpreter/args.txt"));
        QCOMPARE(status(), QString("Not tested"));
    }

    void realProbePasses()
    {
        widget<QLineEdit>("trainPython")->setText("/usr/bin/python3");
        widget<QComboBox>("trainBackend")->setCurrentIndex(0);
        QSignalSpy finished(tab.get(), &AdvancedTrainingTab::runFinished);
        widget<QPushButton>("trainProbe")->click();
        // Clicking starts the run at once; a progress maximum of 0 puts QProgressBar into its
        // busy, indeterminate mode.
        QVERIFY(tab->isRunning());
        QVERIFY(workbench->busy().diagnosticsProcess);
        QCOMPARE(status(), QString("Running..."));
        QCOMPARE(widget<QProgressBar>("trainProgress")->maximum(), 0);
        QVERIFY(!widget<QPushButton>("trainProbe")->isEnabled());
        QVERIFY(!cnnGroup->isEnabled());
        QVERIFY(widget<QPushButton>("trainStop")->isEnabled());
        QVERIFY(workbench->activities().pageEnabled(PageId::Project)); // a probe leaves the other pages alone
        // A real probe on CPU can take longer, so it gets up to 120 s.
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 120000);
        const QStringList log = logLines();
        // The log opens with the interpreter, backend, temporary directory and cache directory, in
        // that order, before any process output.
        QCOMPARE(log.mid(0, 4), (QStringList{"Interpreter: /usr/bin/python3", "Backend: cpu",
                                             "Temporary: " + root() + "/temporary", "Cache: " + root() + "/cache"}));
        QVERIFY(log.contains("SNX_PROBE_PASS"));
        QCOMPARE(log.mid(log.size() - 2), (QStringList{"Exit code: 0", "Result: PASS"}));
        QCOMPARE(status(), QString("PASS"));
        QCOMPARE(widget<QProgressBar>("trainProgress")->value(), 100);
        QVERIFY(!workbench->busy().diagnosticsProcess);
        QVERIFY(cnnGroup->isEnabled());
        QVERIFY(!widget<QPushButton>("trainStop")->isEnabled());
        QCOMPARE(finished.size(), 1);
        // The interpreter is stored after the run; changing the backend stores its index and marks
        // the PASS result stale.
        QCOMPARE(settings::trainingPython(), QString("/usr/bin/python3"));

        // A new backend makes the result stale.
        widget<QComboBox>("trainBackend")->setCurrentIndex(1);
        QCOMPARE(status(), QString("Not tested"));
        QCOMPARE(settings::trainingBackend(), 1);
    }

    void probeResults_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("result");
        // Only a line that is exactly the tag, ignoring surrounding blanks and CR, with a newline
        // and exit code 0 counts as PASS. Extra text on the line, a missing newline or exit code 1
        // each give FAIL.
        QTest::newRow("tag with blanks and CRLF") << "  SNX_PROBE_PASS \\r\\n" << 0 << "PASS";
        QTest::newRow("tag inside other text") << "ok SNX_PROBE_PASS\\n" << 0 << "FAIL - see log";
        QTest::newRow("tag without final newline") << "SNX_PROBE_PASS" << 0 << "FAIL - see log";
        QTest::newRow("exit 0 without tag") << "Loss: 1\\n" << 0 << "FAIL - see log";
        QTest::newRow("tag but exit code 1") << "SNX_PROBE_PASS\\n" << 1 << "FAIL - see log";
    }

    void probeResults()
    {
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(QString, result);
        const QString python = useInterpreter(output, exitCode);
        // Index 1 is CUDA, which is why the script's last argument is "cuda".
        widget<QComboBox>("trainBackend")->setCurrentIndex(1);
        probeAndWait();
        QCOMPARE(status(), result);
        QCOMPARE(logLines().last(), "Result: " + result);
        QCOMPARE(logLines().at(logLines().size() - 2), QString("Exit code: %1").arg(exitCode));
        const QStringList arguments = readLines(root() + "/interpreter/args.txt");
        QCOMPARE(arguments.mid(0, 3), (QStringList{"-B", "-u", "-c"}));
        QCOMPARE(arguments.last(), QString("cuda"));
        const QStringList env = readLines(root() + "/interpreter/env.txt");
        // TMPDIR and XDG_CACHE_HOME point at the project's temporary and cache directories, and
        // the process runs in the temporary directory.
        QVERIFY(env.contains("TMPDIR=" + root() + "/temporary"));
        QVERIFY(env.contains("XDG_CACHE_HOME=" + root() + "/cache"));
        QCOMPARE(readLines(root() + "/interpreter/cwd.txt"), QStringList{root() + "/temporary"});
        QCOMPARE(widget<QProgressBar>("trainProgress")->value(), result == "PASS" ? 100 : 0);
    }

    void unterminatedTailIsLogged()
    {
        // The unterminated last line still reaches the log, but as a tag without a newline it does
        // not pass.
        useInterpreter("first\\nSNX_PROBE_PASS");
        probeAndWait();
        QCOMPARE(logLines().mid(logLines().size() - 4),
                 (QStringList{"first", "SNX_PROBE_PASS", "Exit code: 0", "Result: FAIL - see log"}));
    }

    void watchdogAndStop()
    {
        // The watchdog fires after 300 ms, yet the status still names 180 s, so that text does not
        // follow watchdogMs.
        makeTab(300);
        // The embedded quote closes printf's format, so the script prints "waiting", sleeps 30 s
        // and then prints an empty string.
        useInterpreter("waiting\\n' ; sleep 30; printf '");
        probeAndWait();
        QCOMPARE(status(), QString("Timed out (180 s)"));
        QCOMPARE(logLines().last(), QString("Result: Timed out (180 s)"));

        widget<QPushButton>("trainProbe")->click();
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains("waiting"), 20000);
        // Stop disables itself at once; the status becomes Cancelled only after the process has
        // ended.
        widget<QPushButton>("trainStop")->click();
        QVERIFY(!widget<QPushButton>("trainStop")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);
        QCOMPARE(status(), QString("Cancelled"));
    }

    void interpreterThatCannotStart()
    {
        const QString python = useInterpreter("SNX_PROBE_PASS\\n");
        // Without execute permission the script cannot start. The log then has a Process line and
        // no Exit code line, and the probe button is enabled again.
        QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner);
        probeAndWait();
        QCOMPARE(status(), QString("Failed to start Python"));
        QVERIFY(logLines().indexOf(QRegularExpression("^Process: .+")) >= 0);
        QCOMPARE(logLines().last(), QString("Result: Failed to start Python"));
        QCOMPARE(logLines().indexOf(QRegularExpression("^Exit code")), -1);
        QVERIFY(widget<QPushButton>("trainProbe")->isEnabled());
    }

    void trainingRunLocksTabsAndReadsDataLines()
    {
        // "SNX_EPOCH 1 4" sets progress to 1 of 4. The three-number line leaves it there, and so
        // does the second metric whose JSON is broken, so exactly one metric is emitted. "plain"
        // reaches the log and no SNX_ line does. The trailing sleep keeps the run alive until
        // stop().
        const QString python = useInterpreter(
            "SNX_EPOCH 1 4\\nSNX_EPOCH 2 4 9\\nSNX_METRIC {\"epoch\": 1}\\nSNX_METRIC {bad\\nplain\\n' ; sleep 30; printf '");
        QSignalSpy metrics(tab.get(), &AdvancedTrainingTab::metricReceived);
        ProcessRun run;
        run.program = python;
        run.workingDirectory = root();
        run.environment = QProcessEnvironment::systemEnvironment();
        // The run is started directly with a hand-built ProcessRun, without any button.
        tab->startRun(DiagnosticsRunKind::CnnTraining, run);
        QVERIFY(workbench->busy().trainingRun);
        // Unlike a probe, a training run disables the Project page and leaves this tab's own page
        // enabled.
        QVERIFY(!workbench->activities().pageEnabled(PageId::Project));
        QVERIFY(workbench->activities().pageEnabled(PageId::AdvancedTraining));
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains("plain"), 20000);
        QCOMPARE(metrics.size(), 1);
        QCOMPARE(metrics[0][0].value<MetricRow>().epoch, 1);
        QCOMPARE(widget<QProgressBar>("trainProgress")->maximum(), 4);
        QCOMPARE(widget<QProgressBar>("trainProgress")->value(), 1);
        QVERIFY(!logLines().join('|').contains("SNX_"));
        tab->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);
        const QStringList log = logLines();
        // A stopped training run leaves a notice that the run is incomplete, and the page lock and
        // busy flag are cleared.
        QVERIFY(log.contains("Incomplete run: do not use as a finished model (metrics.json required)."));
        QCOMPARE(log.last(), QString("Result: Cancelled"));
        QVERIFY(workbench->activities().pageEnabled(PageId::Project));
        QVERIFY(!workbench->busy().trainingRun);
    }

    void browseStoresTheChosenInterpreter()
    {
        // The answer is queued before the click; the chosen path fills the field and is stored as
        // the training interpreter.
        prompter.answerText("/opt/python/bin/python3");
        widget<QPushButton>("trainBrowse")->click();
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown()[0].title, QString("Select Python"));
        QCOMPARE(widget<QLineEdit>("trainPython")->text(), QString("/opt/python/bin/python3"));
        QCOMPARE(settings::trainingPython(), QString("/opt/python/bin/python3"));
    }
};

QTEST_MAIN(AdvancedTrainingTabTest)
#include "tst_advancedtrainingtab.moc"
