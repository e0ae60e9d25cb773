/*
 * Drives TrainingTab as a standalone widget over a Workbench with a new temporary project for each
 * test. The Python interpreter is a generated shell script, so each test decides what the trainer
 * prints, whether it copies a finished package into the --out folder and which exit code it
 * returns. init builds the workbench, project, saver and tab in that order, and cleanup removes
 * them in reverse. Tests click the tab's buttons by object name and read its labels, log, progress
 * bar and run list, then check the files each run leaves under checkpoints/simple_v1.
 */
#include "ProjectEdits.h"
#include "IsolatedSettings.h"
#include "ModelPackageFixture.h"
#include "ScriptedPrompter.h"
#include "TrainingFixtures.h"
#include "common/Settings.h"
#include "training/TrainingScripts.h"
#include "training/ui/TrainingOptionsPanel.h"
#include "training/ui/TrainingTab.h"
#include "workbench/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace training_fixture;

namespace {

// Summary and log texts for endings that keep the previous model or that succeed without the
// trainer's pass line; endings compares the log and summary against them.
const QString kFailed = "Training failed. See log; previous model retained.";
const QString kCancelled = "Cancelled; previous model retained.";
const QString kNotVerified = "Training ended without a complete, verified checkpoint.";
const QString kVerifiedWithoutPass = "Training complete. Verified checkpoint and report on disk.";

} // namespace

class TrainingTabTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Recreated in init for every test so runs, packages and project files never carry over; as a
    // pointer it can be deleted in cleanup after everything that uses its files.
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedPrompter prompter;
    // Saves through the callback set in init, which counts calls in saves and succeeds or fails as
    // saveSucceeds says.
    ScriptedProjectSaver saver;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    // Found under content after the tab is built, so it belongs to that widget tree and is valid
    // only between init and cleanup.
    TrainingOptionsPanel *options = nullptr;
    std::unique_ptr<TrainingTab> tab;
    // The package the interpreter script copies into --out; a successful run must load exactly its
    // clip model.
    fixture::Package trained;
    int saves = 0;
    bool saveSucceeds = true;

    // findChild searches every level under content and returns nullptr when no widget has that
    // name and type.
    template <typename T> T *widget(const char *name) { return content->findChild<T *>(QString::fromLatin1(name)); }
    QString root() const { return dir->path(); }
    QString interpreterFolder() const { return root() + "/interpreter"; }
    QString summary() { return widget<QLabel>("autoSummary")->text(); }
    QStringList logLines() { return widget<QPlainTextEdit>("autoLog")->toPlainText().split('\n'); }
    // Every started run, whether it succeeds, fails or is cancelled, leaves one folder here;
    // refused starts leave none.
    QStringList runFolders() { return QDir(root() + "/checkpoints/simple_v1").entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // An interpreter that copies the trained package into --out (the 7th argument) when `writePackage`,
    // prints `output` and exits with `exitCode`.
    void useInterpreter(bool writePackage, const QString &output, int exitCode = 0)
    {
        QDir().mkpath(interpreterFolder());
        QString body;
        // $7 is the seventh argument, the folder after --out: -B, -u, train.py, --project, the
        // project file, --out, then run/model.
        if (writePackage)
            body += QStringLiteral("cp '%1'/* \"$7\"/\n").arg(root() + "/package");
        // The output becomes printf's format inside single quotes, so callers write \\n for a
        // newline and %% for a percent sign, and a quote in it ends the format, which two tests
        // use to splice a sleep into the script.
        body += QStringLiteral("printf '%1'\nexit %2").arg(output).arg(exitCode);
        // The generated script's path is typed into the Python field, as a user would enter it.
        widget<QLineEdit>("autoPython")->setText(writeInterpreter(interpreterFolder(), body));
    }

    void pressTrainAndWait()
    {
        widget<QPushButton>("autoStart")->click();
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while polling, so the tab can read the
        // process output and finish the run within the 20 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);
    }

    // The arguments the interpreter script recorded for its latest start, one per line.
    QStringList recordedArguments() { return readLines(interpreterFolder() + "/args.txt"); }

private slots:
    void initTestCase() { isolateSettings(settingsDir); }

    void init()
    {
        // The prompter is a member shared by all tests, so it is cleared before each one.
        prompter.clear();
        dir = std::make_unique<QTemporaryDir>();
        workbench = std::make_unique<Workbench>(PackageBytes());
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        openProject(*workbench, root());
        saves = 0;
        saveSucceeds = true;
        // Marks the project saved under root()/Fixture.snx.json only when saveSucceeds, so a
        // failed save leaves it modified; the return value tells the session whether saving
        // worked.
        saver.save = [this] {
            ++saves;
            if (saveSucceeds)
                workbench->project().saved(root() + "/Fixture.snx.json", workbench->project().edited());
            return saveSucceeds;
        };
        // Set before the tab exists, so any save that TRAIN triggers goes through this saver.
        workbench->project().setSaver(&saver);
        tab = std::make_unique<TrainingTab>(*workbench, prompter, content.get());
        options = content->findChild<TrainingOptionsPanel *>();
        const QJsonArray records = fixture::classRecords({"GO", "STOP"});
        trained = fixture::package(records, 7, 0.8125 + 0.0001, true);
        // The interpreter script copies from this folder, so it must exist before any run.
        QVERIFY(fixture::writePackage(root() + "/package", trained));
    }

    void cleanup()
    {
        // Reverse order of construction: the tab goes before the content widget and workbench it
        // was built on, and the folder holding their files goes last.
        tab.reset();
        content.reset();
        workbench.reset();
        dir.reset();
    }

    void controlsAndDefaults()
    {
        QCOMPARE(widget<QPushButton>("autoStart")->text(), QString("TRAIN"));
        QVERIFY(widget<QPushButton>("autoStart")->isEnabled());
        QVERIFY(!widget<QPushButton>("autoStop")->isEnabled());
        // Index 0 is CUDA and index 1 is CPU; successfulRun picks index 1 and the trainer receives
        // --device cpu.
        QCOMPARE(widget<QComboBox>("autoDevice")->count(), 2);
        QCOMPARE(widget<QComboBox>("autoDevice")->itemText(0), QString("CUDA"));
        QCOMPARE(widget<QComboBox>("autoDevice")->itemText(1), QString("CPU"));
        // While no device was ever chosen, the tab proposes what the interpreter's torch reports.
        QCOMPARE(widget<QComboBox>("autoDevice")->currentText(), QString("CPU"));
        // The signal is emitted by hand here, and the proposal follows it both ways: true gives
        // CUDA, false gives CPU again.
        emit workbench->trainingDeviceFound(true);
        QCOMPARE(widget<QComboBox>("autoDevice")->currentText(), QString("CUDA"));
        emit workbench->trainingDeviceFound(false);
        QCOMPARE(widget<QComboBox>("autoDevice")->currentText(), QString("CPU"));
        QCOMPARE(summary(), QString("Open your saved project, then press TRAIN."));
        QCOMPARE(widget<QLabel>("autoBandStatus")->text(),
                 QString("Next TRAIN: 200-5000 | Loaded model: no model | TRAIN required to change the model filter."));
        QCOMPARE(options->parentWidget(), widget<QWidget>("autoConfigGroup"));
        // maximumBlockCount drops the oldest lines once the log holds 4000.
        QCOMPARE(widget<QPlainTextEdit>("autoLog")->maximumBlockCount(), 4000);
    }

    void bandControls()
    {
        options->bandEnabled()->setChecked(false);
        // With the band off, the status shows off and both cut boxes are disabled until the band
        // is on again.
        QCOMPARE(widget<QLabel>("autoBandStatus")->text(),
                 QString("Next TRAIN: off | Loaded model: no model | TRAIN required to change the model filter."));
        QVERIFY(!options->bandLow()->isEnabled());
        QVERIFY(!options->bandHigh()->isEnabled());
        options->bandEnabled()->setChecked(true);
        // A low cut of 5000 equals the default high cut of 5000, so the status reports an invalid
        // band instead of the next TRAIN band.
        options->bandLow()->setValue(5000);
        QCOMPARE(widget<QLabel>("autoBandStatus")->text(), QString("Invalid band: low cut must be less than high cut."));
        // Checked first so the Default click can be shown to leave it on.
        options->microphoneVariants()->setChecked(true);
        widget<QPushButton>("autoBandDefault")->click();
        QCOMPARE(options->options().lowHz, 200);
        QCOMPARE(options->options().highHz, 5000);
        QVERIFY(options->options().bandEnabled);
        QVERIFY(options->options().simulateMicrophone); // Default restores only the band
        QVERIFY(options->bandLow()->isEnabled());
    }

    void optionControlsAndTheirDefaults()
    {
        QVERIFY(options->bandEnabled()->isChecked());
        QVERIFY(!options->microphoneVariants()->isChecked());
        QCOMPARE(options->microphoneVariants()->text(), QString("Simulate microphone and room"));
        QCOMPARE(options->bandEnabled()->text(), QString("Band-pass"));
        QCOMPARE(options->bandLow()->value(), 200);
        QCOMPARE(options->bandHigh()->value(), 5000);
        QCOMPARE(options->bandLow()->minimum(), 20);
        QCOMPARE(options->bandHigh()->maximum(), 7900);
        QCOMPARE(options->bandLow()->singleStep(), 10);
        QCOMPARE(options->bandHigh()->singleStep(), 100);
        QCOMPARE(options->bandLow()->suffix(), QString(" Hz"));
        // The panel found by type in init is also the one reachable by the object name
        // trainingOptions.
        QVERIFY(options == widget<TrainingOptionsPanel>("trainingOptions"));
    }

    // The panel is a view of the edited project: it shows what the session holds and writes the user's
    // changes into it, which marks the project modified until the value is back to the saved one.
    void optionsAreTheEditedProjectsValue()
    {
        ProjectSession &session = workbench->project();
        QSignalSpy modified(&session, &ProjectSession::modifiedChanged);
        Project edited = session.edited();
        // Field order, read from the assertions below: simulate microphone, band enabled, low Hz,
        // high Hz; this is microphone on, band off, 300-4000.
        edited.training = TrainingOptions{true, false, 300, 4000};
        session.edit(edited);
        QVERIFY(options->microphoneVariants()->isChecked());
        QVERIFY(!options->bandEnabled()->isChecked());
        QCOMPARE(options->bandLow()->value(), 300);
        QCOMPARE(options->bandHigh()->value(), 4000);
        // With the band off, the cut boxes are disabled even though they show 300 and 4000.
        QVERIFY(!options->bandLow()->isEnabled());
        QCOMPARE(widget<QLabel>("autoBandStatus")->text(),
                 QString("Next TRAIN: off | Loaded model: no model | TRAIN required to change the model filter."));
        QCOMPARE(session.edited().training, (TrainingOptions{true, false, 300, 4000})); // showing wrote nothing back
        // modifiedChanged fires only when the modified state flips: once for this edit, not for
        // the later edits, and a second time when Default brings the values back to the saved
        // ones.
        QCOMPARE(modified.count(), 1);

        options->bandEnabled()->setChecked(true);
        options->bandHigh()->setValue(4500);
        options->microphoneVariants()->setChecked(false);
        // The three clicks give band on, high 4500 and microphone off, all written into the edited
        // project.
        QCOMPARE(session.edited().training, (TrainingOptions{false, true, 300, 4500}));
        QVERIFY(session.isModified());
        // Typing a value goes into the session as it is typed, and the text stays as typed.
        options->bandLow()->selectAll();
        QTest::keyClicks(options->bandLow(), "450");
        QCOMPARE(session.edited().training.lowHz, 450);
        QCOMPARE(options->bandLow()->text(), QString("450 Hz"));
        widget<QPushButton>("autoBandDefault")->click();
        // The microphone was already off, so restoring the band alone yields the default
        // TrainingOptions, and the project equals the saved one again.
        QCOMPARE(session.edited().training, TrainingOptions());
        QCOMPARE(options->bandHigh()->value(), 5000);
        QVERIFY(!session.isModified()); // back to the saved defaults
        QCOMPARE(modified.count(), 2);

        // Opening a project shows its options.
        Project opened = session.saved();
        opened.training.lowHz = 250;
        // Opening makes this project the saved one, so the panel shows 250 and the session stays
        // unmodified.
        session.opened(session.filePath(), opened);
        QCOMPARE(options->bandLow()->value(), 250);
        QVERIFY(!session.isModified());
    }

    void refusedStarts_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("expectedSaves");
        // Low and high are both set to 5000.
        QTest::newRow("equal cuts") << "band" << "Low cut must be less than high cut." << 0;
        // The tab tries one save, which fails, and shows no message of its own.
        QTest::newRow("save cancelled") << "cancel save" << "" << 1;
        QTest::newRow("no dataset") << "dataset" << "Open a project with an existing dataset first." << 0;
        // The path is typed with spaces around it, and the warning shows it trimmed.
        QTest::newRow("missing interpreter") << "python" << "Python executable not found: /nonexistent/python3" << 0;
        // refusedStarts replaces %1 with root().
        QTest::newRow("missing checkpoints") << "checkpoints"
                                             << "Missing/unwritable project directory: %1/checkpoints" << 0;
        // The file repeats its schema key, and the warning names the record by its base name.
        QTest::newRow("invalid record") << "record"
                                        << "1 invalid record(s) would be trained. Repair, exclude or trash them in "
                                           "the Dataset tab first.\nbroken: Invalid metadata"
                                        << 0;
        // The roles file gives session T twice.
        QTest::newRow("repeated session in roles") << "roles" << "Invalid session role file." << 0;
        // The saved project lists only GO, and the warning reports it missing in both TRAIN and
        // VALIDATION.
        QTest::newRow("a class without samples")
            << "coverage"
            << "Before TRAIN, record every class in TRAIN and in VALIDATION sessions (independent sessions). Missing: "
               "GO in TRAIN and VALIDATION. Record them in the Recording tab with the session role set, then press TRAIN."
            << 0;
    }

    void refusedStarts()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, warning);
        QFETCH(int, expectedSaves);
        // A working interpreter is set first, so the spoil is the only thing that can refuse the
        // start.
        useInterpreter(true, "SNX_AUTO_PASS\\n");
        if (spoil == "band") {
            options->bandLow()->setValue(5000);
            options->bandHigh()->setValue(5000);
        } else if (spoil == "cancel save") {
            saveSucceeds = false;
            // Renaming makes the project modified, so TRAIN must save, and the saver then fails.
            renameEdited(workbench->project(), "Changed");
        } else if (spoil == "dataset") {
            QDir(root() + "/dataset").removeRecursively();
        } else if (spoil == "python") {
            widget<QLineEdit>("autoPython")->setText("  /nonexistent/python3 ");
        } else if (spoil == "checkpoints") {
            QDir(root() + "/checkpoints").removeRecursively();
        } else if (spoil == "record") {
            QDir().mkpath(root() + "/dataset/guided");
            QVERIFY(fixture::writeFile(root() + "/dataset/guided/broken.json", R"({"schema": 1, "schema": 1})"));
        } else if (spoil == "roles") {
            QVERIFY(fixture::writeFile(root() + "/dataset/session_roles.json",
                                       R"({"schema": 1, "roles": {"T": "test", "T": "train"}})"));
        } else if (spoil == "coverage") {
            Project project = workbench->project().saved();
            project.classes = {{"c-go", "GO", snx::ClassType::Command}};
            // Written as the saved project, so no save is needed and the coverage check sees the
            // single class.
            workbench->project().saved(root() + "/Fixture.snx.json", project);
        }
        widget<QPushButton>("autoStart")->click();
        // The refusal happens inside the click, so isRunning is already false without waiting.
        QVERIFY(!tab->isRunning());
        QCOMPARE(saves, expectedSaves);
        if (warning.isEmpty()) {
            QVERIFY(prompter.shown().isEmpty());
        } else {
            QCOMPARE(prompter.titles(), QStringList{"Training"});
            QCOMPARE(prompter.messageTexts(), QStringList{QString(warning).replace("%1", root())});
        }
        // A refused start creates no run folder, never launches the interpreter (no args.txt) and
        // leaves the busy flag clear.
        QVERIFY(runFolders().isEmpty());
        QVERIFY(!QFile::exists(interpreterFolder() + "/args.txt"));
        QVERIFY(!workbench->busy().automaticTraining);
    }

    void unsavedProjectIsSavedFirst()
    {
        useInterpreter(true, "SNX_AUTO_PASS\\n");
        renameEdited(workbench->project(), "Renamed");
        pressTrainAndWait();
        // Exactly one save happens before the run, and the run then goes ahead and leaves its
        // folder.
        QCOMPARE(saves, 1);
        QCOMPARE(runFolders().size(), 1);
    }

    void successfulRun()
    {
        // One line ends in \r\n; the log check below expects it without the \r.
        useInterpreter(true, "Preparing\\nEpoch 1/2 | validation 50.0%% | loss 0.50000\\r\\n"
                             "Epoch 2/2 | validation 81.3%% | loss 0.25000\\nSNX_AUTO_PASS\\n");
        widget<QComboBox>("autoDevice")->setCurrentIndex(1);
        // Microphone variants on makes the trainer receive --acoustic-variants 2.
        options->microphoneVariants()->setChecked(true);
        widget<QPushButton>("autoStart")->click();
        QVERIFY(tab->isRunning());
        QVERIFY(workbench->busy().automaticTraining);
        QVERIFY(workbench->busy().trainingRun);
        QVERIFY(!widget<QPushButton>("autoStart")->isEnabled());
        QVERIFY(!widget<QLineEdit>("autoPython")->isEnabled());
        QVERIFY(!options->bandEnabled()->isEnabled());
        QVERIFY(!options->bandLow()->isEnabled());
        QVERIFY(!options->microphoneVariants()->isEnabled());
        QVERIFY(widget<QPushButton>("autoStop")->isEnabled());
        QCOMPARE(summary(), QString("Preparing data and training..."));
        // A maximum of 0 shows a busy bar until an epoch line gives the total.
        QCOMPARE(widget<QProgressBar>("autoProgress")->maximum(), 0);
        widget<QPushButton>("autoStart")->click(); // ignored while running
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);

        const QStringList folders = runFolders();
        QCOMPARE(folders.size(), 1);
        const QString run = root() + "/checkpoints/simple_v1/" + folders[0];
        // Each run folder is named by a lowercase UUID.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(folders[0]).hasMatch());
        QFile script(run + "/train.py");
        QVERIFY(script.open(QIODevice::ReadOnly));
        QCOMPARE(script.readAll(), autoTrainerScript());
        QCOMPARE(recordedArguments(),
                 (QStringList{"-B", "-u", run + "/train.py", "--project", root() + "/Fixture.snx.json", "--out",
                              run + "/model", "--device", "cpu", "--band", "200-5000", "--acoustic-variants", "2"}));
        const QStringList env = readLines(interpreterFolder() + "/env.txt");
        for (const QString &entry : {"OMP_NUM_THREADS=3", "MKL_NUM_THREADS=3", "PYTHONIOENCODING=utf-8",
                                     "PYTHONDONTWRITEBYTECODE=1"})
            QVERIFY2(env.contains(entry), qPrintable(entry));
        QVERIFY(env.contains("TMPDIR=" + root() + "/temporary"));
        QVERIFY(env.contains("TORCH_HOME=" + root() + "/cache"));
        // The trainer starts in the project's temporary folder.
        QCOMPARE(readLines(interpreterFolder() + "/cwd.txt"), QStringList{root() + "/temporary"});

        QCOMPARE(summary(),
                 QString("Training complete | validation 81.3% | model loaded and ready in Live Test. TEST untouched."));
        QCOMPARE(workbench->models().model().clipModel, trained.clipModel);
        QCOMPARE(widget<QProgressBar>("autoProgress")->maximum(), 100);
        QCOMPARE(widget<QProgressBar>("autoProgress")->value(), 100);
        const QStringList log = logLines();
        QCOMPARE(log.mid(0, 4), (QStringList{"Preparing", "Epoch 1/2 | validation 50.0% | loss 0.50000",
                                             "Epoch 2/2 | validation 81.3% | loss 0.25000",
                                             "Trainer finished: all checks passed."}));
        // The pass line was printed, so the note for a checkpoint without a pass line is not
        // logged.
        QVERIFY(!log.contains(kVerifiedWithoutPass));
        QCOMPARE(log.last(), "Run: " + run);
        QCOMPARE(widget<QLabel>("autoBandStatus")->text(), QString("Next TRAIN: 200-5000 | Loaded model: 200-5000"));
        // This wording applies because the package written in init carries no dataset fingerprint.
        QCOMPARE(widget<QLabel>("autoDatasetStatus")->text(),
                 QString("This model has no saved dataset fingerprint. Only new feedback IDs can be compared."));
        QVERIFY(!workbench->busy().automaticTraining);
        QVERIFY(!workbench->busy().trainingRun);
        QVERIFY(widget<QPushButton>("autoStart")->isEnabled());
        QVERIFY(!widget<QPushButton>("autoStop")->isEnabled());
        QVERIFY(options->bandLow()->isEnabled());
        // The interpreter path and the device index 1 (CPU) are kept in the settings after the
        // run.
        QCOMPARE(settings::trainingPython(), interpreterFolder() + "/python");
        QCOMPARE(settings::simpleDevice(), 1);

        // The run is listed with its date and result; TEST waits for Evaluate TEST.
        auto *runs = widget<QComboBox>("autoRuns");
        QCOMPARE(runs->count(), 1);
        QVERIFY2(runs->currentText().endsWith(" UTC | validation 81.3%"), qPrintable(runs->currentText()));
        QCOMPARE(widget<QLabel>("autoTestResult")->text(), QString("TEST not evaluated yet for the loaded model."));
        QVERIFY(widget<QPushButton>("autoEvaluateTest")->isEnabled());
        // The only run succeeded, so there is no failed run to remove.
        QVERIFY(!widget<QPushButton>("autoRemoveFailedRuns")->isEnabled());
    }

    // While TRAIN runs, its own folder is listed as in progress, not as a failed run to remove.
    void runningRunIsNotAFailedRun()
    {
        QDir().mkpath(interpreterFolder());
        // The 1 s sleep keeps the run alive while the list is inspected; exit 1 without a package
        // then makes it a failed run.
        widget<QLineEdit>("autoPython")->setText(writeInterpreter(interpreterFolder(), "sleep 1\nexit 1"));
        widget<QPushButton>("autoStart")->click();
        QVERIFY(tab->isRunning());
        auto *runs = widget<QComboBox>("autoRuns");
        auto *remove = widget<QPushButton>("autoRemoveFailedRuns");
        // The new run's own folder is already listed while the process runs.
        QCOMPARE(runs->count(), 1);
        QVERIFY2(runs->itemText(0).endsWith(" UTC | training in progress"), qPrintable(runs->itemText(0)));
        QCOMPARE(remove->text(), QString("Remove failed runs..."));
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);
        QVERIFY2(runs->itemText(0).endsWith(" UTC | failed run (no complete model)"), qPrintable(runs->itemText(0)));
        QCOMPARE(remove->text(), QString("Remove 1 failed run..."));
        QVERIFY(remove->isEnabled());
    }

    // A trainer that finds no CUDA device: one line says how to switch; the failed run can be removed.
    void failedRunOnMissingCuda()
    {
        useInterpreter(false, "Traceback (most recent call last):\n__main__.TrainerError: CUDA requested but "
                              "unavailable\n", 1);
        pressTrainAndWait();
        // The log holds the CUDA error, so a hint on switching to CPU follows the usual failure
        // text.
        QCOMPARE(summary(), QString("Training failed. See log; previous model retained.\nCUDA is not available on this "
                                    "computer: set Device to CPU and press TRAIN again."));
        QCOMPARE(runFolders().size(), 1);
        auto *runs = widget<QComboBox>("autoRuns");
        QCOMPARE(runs->count(), 1);
        QVERIFY(runs->itemText(0).endsWith(" UTC | failed run (no complete model)"));
        auto *remove = widget<QPushButton>("autoRemoveFailedRuns");
        QCOMPARE(remove->text(), QString("Remove 1 failed run..."));
        // No keeps the folder; Yes removes it, and with no failed run left the button is disabled.
        prompter.answerButton(QMessageBox::No);
        remove->click();
        QCOMPARE(runFolders().size(), 1);
        prompter.answerButton(QMessageBox::Yes);
        remove->click();
        QVERIFY(runFolders().isEmpty());
        QVERIFY(!remove->isEnabled());
        QVERIFY(prompter.messageTexts().last().startsWith("Remove the folder of 1 failed run? It holds no model."));
    }

    void epochLineBecomesTheStatus()
    {
        // The quote after \\n ends printf's format, so the script prints the epoch line, sleeps 30
        // s and prints nothing more, keeping the run alive while the summary and bar are checked.
        useInterpreter(false, "Epoch 3/7 | validation 10.0%% | loss 1.00000\\n' ; sleep 30; printf '");
        widget<QPushButton>("autoStart")->click();
        QTRY_COMPARE_WITH_TIMEOUT(summary(), QString("Epoch 3/7 | validation 10.0% | loss 1.00000"), 20000);
        // "Epoch 3/7" sets the maximum to 7 and the value to 3.
        QCOMPARE(widget<QProgressBar>("autoProgress")->maximum(), 7);
        QCOMPARE(widget<QProgressBar>("autoProgress")->value(), 3);
        // Stopping ends the run instead of waiting out the 30 s sleep.
        tab->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);
    }

    void endings_data()
    {
        QTest::addColumn<bool>("writePackage");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("logLine");
        // Exit 0 and a pass line but no package in --out: the run fails and kNotVerified is
        // logged.
        QTest::newRow("pass without a package") << false << "SNX_AUTO_PASS\\n" << 0 << false << kNotVerified;
        // A package without the pass line still succeeds, but the log notes it with
        // kVerifiedWithoutPass.
        QTest::newRow("package without a pass line") << true << "done\\n" << 0 << true << kVerifiedWithoutPass;
        // The pass line has no trailing newline and is still recognised.
        QTest::newRow("pass as an unterminated tail")
            << true << "SNX_AUTO_PASS" << 0 << true << "Trainer finished: all checks passed.";
        // A nonzero exit fails the run even with a package and a pass line.
        QTest::newRow("script failure") << true << "Traceback\\nSNX_AUTO_PASS\\n" << 1 << false << "Traceback";
        QTest::newRow("missing package dependency") << false << "Missing Python dependency: torch\\n" << 2 << false
                                                    << "Missing Python dependency: torch";
    }

    void endings()
    {
        QFETCH(bool, writePackage);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(bool, success);
        QFETCH(QString, logLine);
        // A different model is loaded first, so a failure can be seen keeping it and a success
        // replacing it.
        const fixture::Package previous = fixture::package(fixture::classRecords({"OLD", "ONE"}), 3);
        QVERIFY(fixture::writePackage(root() + "/previous", previous));
        QVERIFY(workbench->models().loadModelFolder(root() + "/previous", true));
        useInterpreter(writePackage, output, exitCode);
        pressTrainAndWait();
        const QStringList log = logLines();
        QVERIFY2(log.contains(logLine), qPrintable(log.join('|')));
        // kVerifiedWithoutPass appears only in the row that expects it.
        QCOMPARE(log.contains(kVerifiedWithoutPass), logLine == kVerifiedWithoutPass);
        QVERIFY(log.last().startsWith("Run: " + root() + "/checkpoints/simple_v1/"));
        QCOMPARE(workbench->models().model().clipModel, success ? trained.clipModel : previous.clipModel);
        // The progress bar ends at 100 on success and is reset to 0 otherwise.
        QCOMPARE(widget<QProgressBar>("autoProgress")->value(), success ? 100 : 0);
        if (!success)
            QCOMPARE(summary(), kFailed);
        QCOMPARE(runFolders().size(), 1); // a failed run leaves its folder
    }

    void stopCancelsAndKeepsThePreviousModel()
    {
        // The script copies the package before printing, so --out already holds it when Stop is
        // pressed; the checks below show the cancelled run does not load it.
        useInterpreter(true, "started\\n' ; sleep 30; printf 'SNX_AUTO_PASS\\n");
        widget<QPushButton>("autoStart")->click();
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains("started"), 20000);
        widget<QPushButton>("autoStop")->click();
        // Stop is disabled at once, before the process has ended.
        QVERIFY(!widget<QPushButton>("autoStop")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 20000);
        QCOMPARE(summary(), kCancelled);
        // init gave this workbench no model, so none is loaded after the cancel.
        QVERIFY(!workbench->models().hasModel());
        QCOMPARE(widget<QProgressBar>("autoProgress")->value(), 0);
    }

    void browseReplacesTheInterpreterPath()
    {
        widget<QLineEdit>("autoPython")->setText("/usr/bin/python3");
        // An empty answer is a cancelled dialog and keeps the typed path.
        prompter.answerText(QString());
        widget<QPushButton>("autoBrowse")->click();
        QCOMPARE(widget<QLineEdit>("autoPython")->text(), QString("/usr/bin/python3")); // cancelled
        prompter.answerText("/opt/python/bin/python3");
        widget<QPushButton>("autoBrowse")->click();
        QCOMPARE(widget<QLineEdit>("autoPython")->text(), QString("/opt/python/bin/python3"));
        QCOMPARE(prompter.shown().size(), 2);
        QCOMPARE(prompter.shown()[0].title, QString("Python executable"));
        // The dialog proposed the current path.
        QCOMPARE(prompter.shown()[0].text, QString("/usr/bin/python3"));
    }

    void bandOffAndInterpreterThatCannotStart()
    {
        options->bandEnabled()->setChecked(false);
        useInterpreter(true, "SNX_AUTO_PASS\\n");
        pressTrainAndWait();
        const QStringList arguments = recordedArguments();
        // Positions 9 and 10 come after -B, -u, train.py, --project, the project file, --out, the
        // model folder, --device and the device.
        QCOMPARE(arguments.mid(9, 2), (QStringList{"--band", "off"}));

        // An existing file that is not executable cannot be started.
        QFile::setPermissions(interpreterFolder() + "/python", QFile::ReadOwner | QFile::WriteOwner);
        pressTrainAndWait();
        QCOMPARE(summary(), kFailed);
        // The log's first line reports the process error.
        QVERIFY(logLines().first().startsWith("Process: "));
        // A run folder is still created for the start that failed, making two.
        QCOMPARE(runFolders().size(), 2);
    }
};

QTEST_MAIN(TrainingTabTest)
#include "tst_trainingtab.moc"
