// The CNN configuration group, the start checks in order, the validation page's discovery, evaluation
// refusals, report display and error checks (with interpreters that print what a test says), and the
// training plot's painting.
#include "CnnTabFixture.h"
#include "common/AtomicFile.h"
#include "training/CnnTrainingRun.h"
#include "training/ui/TrainingPlot.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using namespace training_fixture;

namespace {

// Equal up to the blending of an antialiased edge.
bool near(const QColor &a, const QColor &b)
{
    // The three channel differences are summed and must stay under 40. For example, (218,105,30)
    // against (200,110,40) gives 18+5+10 = 33, which counts as near.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

// Most slots use interpreters written by the fixture, whose bodies echo chosen tags or sleep, so
// the tab's parsing and refusals can be driven without real training.
class CnnTrainingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

private slots:
    void initTestCase() { isolateSettings(settingsDir); }

    void controls()
    {
        CnnTab t(5);
        auto *group = t.widget<QGroupBox>("cnnGroup");
        QCOMPARE(group->title(), QString("CNN configuration"));
        // Exactly one group carries this object name, so the lookups by name below cannot hit a
        // duplicate.
        QCOMPARE(t.content->findChildren<QGroupBox *>("cnnGroup").size(), 1);
        // The table drives the spin box checks: each row gives the name, range, default and
        // tooltip, and the loop compares all four.
        const struct {
            const char *name;
            int minimum, maximum, value;
            const char *toolTip;
        } spins[] = {{"cnnEpochs", 1, 1000, 50, "Number of passes through TRAIN."},
                     {"cnnBatch", 1, 256, 32, "Samples per optimizer step."},
                     {"cnnSeed", 0, 2147483647, 12345, "Seed for model initialization and training order."}};
        for (const auto &spin : spins) {
            auto *box = t.widget<QSpinBox>(spin.name);
            QCOMPARE(box->minimum(), spin.minimum);
            QCOMPARE(box->maximum(), spin.maximum);
            QCOMPARE(box->value(), spin.value);
            QCOMPARE(box->toolTip(), QString(spin.toolTip));
        }
        auto *lr = t.widget<QDoubleSpinBox>("cnnLr");
        // Five decimals are needed to show the minimum 0.00001. The step is 0.0001 and the default
        // is 0.001.
        QCOMPARE(lr->decimals(), 5);
        QCOMPARE(lr->minimum(), 0.00001);
        QCOMPARE(lr->maximum(), 0.1);
        QCOMPARE(lr->singleStep(), 0.0001);
        QCOMPARE(lr->value(), 0.001);
        auto *arch = t.widget<QComboBox>("cnnArch");
        QCOMPARE(arch->count(), 2);
        QCOMPARE(arch->itemText(0), QString("CNN v1 (original)"));
        // The data of item 1 is the architecture id that the start passes as the interpreter's
        // last argument, as startArgumentsAndDisplay checks.
        QCOMPARE(arch->itemData(1).toString(), QString("snx-cnn-pool-v2"));
        QCOMPARE(t.widget<QPushButton>("cnnStart")->text(), QString("Train CNN"));
        QCOMPARE(t.widget<QPushButton>("cnnRefresh")->text(), QString("Refresh runs"));
        auto *views = t.widget<QTabWidget>("trainViews");
        QCOMPARE(views->tabText(0), QString("Log"));
        QCOMPARE(views->tabText(1), QString("Validation / compare runs"));
        QCOMPARE(views->widget(1)->objectName(), QString("trainDiagPage"));
        QCOMPARE(t.widget<QLabel>("diagSummary")->text(),
                 QString("Solid: selected run. Dashed: comparison. TEST is not loaded."));
        QCOMPARE(t.widget<QComboBox>("diagCompare")->itemText(0), QString("No comparison"));
        // Four error columns. Column 2 is the confidence, and other slots read the sample id from
        // column 3.
        QCOMPARE(t.widget<QTableWidget>("diagErrors")->columnCount(), 4);
        QCOMPARE(t.widget<QTableWidget>("diagErrors")->horizontalHeaderItem(2)->text(), QString("Confidence"));
        QVERIFY(t.widget<TrainingPlot>("trainPlot"));
    }

    void featureRunsListedOnEnteringTheTab()
    {
        CnnTab t(5);
        auto *runs = t.widget<QComboBox>("cnnManifest");
        QCOMPARE(runs->toolTip(), QString("Automatically lists compatible feature runs from the project cache."));
        t.tab->enterTab();
        // With no prepared feature run the list is empty, and the tooltip changes from its
        // description to a hint.
        QCOMPARE(runs->count(), 0);
        QCOMPARE(runs->toolTip(), QString("No matching cache. Prepare features or Prepare augmented features."));
        const QString original = t.prepare();
        QTest::qWait(1100); // the newer run gets a later modification time
        const QString augmented = t.prepare(AugmentationSettings());
        t.tab->enterTab();
        QCOMPARE(runs->count(), 2);
        // The newer, augmented run lists first, and its label names it Augmented.
        QCOMPARE(runs->itemData(0).toString(), augmented);
        QVERIFY(runs->itemText(0).contains(" | Augmented | TRAIN "));
        // Refresh keeps the chosen entry by its data, so the older run stays selected.
        runs->setCurrentIndex(1);
        t.widget<QPushButton>("cnnRefresh")->click();
        QCOMPARE(runs->currentData().toString(), original);
        t.workbench->featureRunPublished(augmented); // a run just prepared is selected
        QCOMPARE(runs->currentData().toString(), augmented);

        renameEdited(t.workbench->project(), "Changed"); // an unsaved project lists nothing
        t.tab->enterTab();
        QCOMPARE(runs->count(), 0);
        QCOMPARE(runs->toolTip(), QString("Open/save project first."));
    }

    void startRefusals_data()
    {
        // Each row names one precondition to break in "spoil" and the single message expected.
        // "%1" stands for the fixture root and is replaced before comparing.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("text");
        QTest::newRow("dataset operation") << "busy" << "Finish recording, playback or the current process first.";
        QTest::newRow("changed project") << "changed" << "Open/save the project first.";
        QTest::newRow("relative interpreter") << "relative" << "Select an existing absolute Python executable.";
        QTest::newRow("missing checkpoints")
            << "checkpoints" << "Missing or unwritable directory: %1/checkpoints. No fallback.";
        QTest::newRow("no split plan") << "plan" << "Dataset or split not verified: Split: not assigned. Use Quality report, then Prepare split.";
        QTest::newRow("no feature run") << "features" << "No compatible feature cache. Prepare features first.";
        QTest::newRow("stale selection")
            << "stale" << "Previously selected cache is stale. Review the refreshed selection and start again.";
        QTest::newRow("linked cnn_v1") << "link" << "Cannot create CNN checkpoint directory.";
    }

    // The interpreter would echo SNX_CNN_PASS if it were started. Each refusal must come before
    // that, which the missing args.txt below shows.
    void startRefusals()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, text);
        CnnTab t(5);
        QDir().mkpath(t.root() + "/interpreter");
        t.useInterpreter(writeInterpreter(t.root() + "/interpreter", "echo SNX_CNN_PASS"));
        // The "features" row prepares nothing, so no compatible feature run exists.
        if (spoil != "features") {
            const QString older = t.prepare();
            t.tab->enterTab();
            // For "stale", a newer run is prepared, the older one (index 1) is selected, and then
            // its folder is deleted, so the selection points at a cache that is gone.
            if (spoil == "stale") {
                QTest::qWait(1100);
                t.prepare();
                t.tab->enterTab();
                t.widget<QComboBox>("cnnManifest")->setCurrentIndex(1);
                QDir(QFileInfo(older).path()).removeRecursively();
            }
        }
        // The token is kept in this variable until the slot ends, so the dataset operation stays
        // active during the click.
        ActivityToken running;
        if (spoil == "busy")
            running = t.workbench->activities().tryBegin(Activity::DatasetOperation);
        else if (spoil == "changed")
            renameEdited(t.workbench->project(), "Changed");
        else if (spoil == "relative")
            t.useInterpreter("python3");
        else if (spoil == "checkpoints")
            QDir(t.root() + "/checkpoints").removeRecursively();
        else if (spoil == "plan")
            QFile::remove(t.data->dir() + "/split_plan.json");
        else if (spoil == "link")
            QFile::link(t.root() + "/reports", t.root() + "/checkpoints/cnn_v1");
        t.widget<QPushButton>("cnnStart")->click();
        QVERIFY(!t.tab->isRunning());
        // Exactly one prompt, titled "CNN training".
        QCOMPARE(t.prompter.titles(), QStringList{"CNN training"});
        QCOMPARE(t.prompter.messageTexts(), QStringList{QString(text).replace("%1", t.root())});
        // The recording interpreter writes args.txt, so its absence shows the interpreter never
        // ran.
        QVERIFY(!QFile::exists(t.root() + "/interpreter/args.txt"));
        QVERIFY(QDir(t.root() + "/reports").isEmpty());
        // For the link row, cnn_v1 points into reports, and that folder is already checked empty
        // above.
        if (spoil != "link")
            QVERIFY(t.runFolders().isEmpty());
    }

    // The start with an interpreter that only records how it was started.
    void startArgumentsAndDisplay()
    {
        CnnTab t(5);
        QDir().mkpath(t.root() + "/interpreter");
        // The body prints one epoch line, "SNX_EPOCH 1 7", then sleeps 30 s, so progress reaches 1
        // and the run is still going when Stop is clicked.
        t.useInterpreter(writeInterpreter(t.root() + "/interpreter", "echo SNX_EPOCH 1 7; sleep 30"));
        t.widget<QComboBox>("trainBackend")->setCurrentIndex(0);
        const QString manifest = t.prepare();
        t.tab->enterTab();
        // Each value set here appears among the last eight interpreter arguments checked below.
        t.widget<QSpinBox>("cnnEpochs")->setValue(7);
        t.widget<QSpinBox>("cnnBatch")->setValue(16);
        t.widget<QDoubleSpinBox>("cnnLr")->setValue(0.0025);
        t.widget<QSpinBox>("cnnSeed")->setValue(99);
        t.widget<QComboBox>("cnnArch")->setCurrentIndex(1);
        t.widget<QPushButton>("cnnStart")->click();
        QVERIFY(t.tab->isRunning());
        QCOMPARE(t.prompter.shown().size(), 0);
        QCOMPARE(t.runFolders().size(), 1);
        const QString run = t.root() + "/checkpoints/cnn_v1/" + t.runFolders()[0];
        // The first four log lines name the manifest, the new run folder, the backend and the TEST
        // exclusion.
        QCOMPARE(t.logLines().mid(0, 4), (QStringList{"Manifest: " + manifest, "Run: " + run, "Backend: cpu",
                                                      "TEST excluded from training/evaluation."}));
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("Training CNN..."));
        // The progress maximum equals the epoch count, 7.
        QCOMPARE(t.widget<QProgressBar>("trainProgress")->maximum(), 7);
        // While training, the configuration group, the validation page and the Project page are
        // disabled. After Stop all three must be enabled again.
        QVERIFY(!t.widget<QGroupBox>("cnnGroup")->isEnabled());
        QVERIFY(!t.widget<QWidget>("trainDiagPage")->isEnabled());
        QVERIFY(!t.workbench->activities().pageEnabled(PageId::Project));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(t.root() + "/interpreter/args.txt"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(t.widget<QProgressBar>("trainProgress")->value(), 1, 10000);
        const QStringList arguments = readLines(t.root() + "/interpreter/args.txt");
        // Python's -B keeps it from writing bytecode files, -u makes its output unbuffered so the
        // tab sees each line as it is printed, and -c runs the script passed as the next argument.
        QCOMPARE(arguments.mid(0, 3), (QStringList{"-B", "-u", "-c"}));
        QVERIFY(arguments.join('\n').contains("def train(args):"));
        // The argument order is manifest, run folder, backend, epochs, batch, learning rate, seed,
        // architecture id.
        QCOMPARE(arguments.mid(arguments.size() - 8),
                 (QStringList{manifest, run, "cpu", "7", "16", "0.0025", "99", "snx-cnn-pool-v2"}));
        // The interpreter runs with the project's temporary folder as its working directory.
        QCOMPARE(readLines(t.root() + "/interpreter/cwd.txt"), QStringList{t.root() + "/temporary"});
        t.widget<QPushButton>("trainStop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 10000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("Cancelled"));
        // A stopped training run logs the incomplete-run line.
        QVERIFY(t.logLines().contains(QString::fromLatin1(kIncompleteRunLine)));
        QVERIFY(t.widget<QGroupBox>("cnnGroup")->isEnabled());
        QVERIFY(t.widget<QWidget>("trainDiagPage")->isEnabled());
    }

    void discoveryAndComparison()
    {
        CnnTab t(5);
        const QString original = t.prepare();
        QTest::qWait(1100);
        const QString augmented = t.prepare(AugmentationSettings());
        // The finished runs are written directly, each tied to one feature manifest and one
        // architecture, so discovery can be tested without training.
        const QString first = writeFinishedRun(t.root(), "11111111-a", original, "snx-cnn-v1");
        const QString second = writeFinishedRun(t.root(), "22222222-b", augmented, "snx-cnn-pool-v2");
        // Moving the first run's modification time back makes the second run list first.
        fixture::setModified(first, -100);
        auto *views = t.widget<QTabWidget>("trainViews");
        views->setCurrentIndex(1); // showing the page runs discovery
        auto *runs = t.widget<QComboBox>("diagRun");
        auto *compare = t.widget<QComboBox>("diagCompare");
        QCOMPARE(runs->count(), 2);
        // The compare list has "No comparison" plus the two runs, so index 2 below is the first
        // run.
        QCOMPARE(compare->count(), 3);
        QCOMPARE(runs->itemData(0).toString(), second);
        // Run labels start with the first 8 characters of the folder name, then the architecture.
        QVERIFY(runs->itemText(0).startsWith("22222222 | snx-cnn-pool-v2 | TRAIN "));
        // The tooltip lists the scan notes one per line, from the checkpoint folder to the count
        // of compatible runs.
        const QStringList notes = runs->toolTip().split('\n');
        QCOMPARE(notes.first(), "Checkpoint directory: " + t.root() + "/checkpoints/cnn_v1");
        QCOMPARE(notes.last(), QString("Completed compatible runs: 2"));
        QCOMPARE(t.widget<QLabel>("diagSummary")->toolTip(), runs->toolTip());
        QCOMPARE(t.widget<TrainingPlot>("trainPlot")->primary().size(), 1);
        compare->setCurrentIndex(2);
        // Both written runs have one epoch with loss 1.1 and accuracy 50%. They share the
        // validation data, which the summary states.
        QCOMPARE(t.widget<QLabel>("diagSummary")->text(),
                 QString("Solid: epoch 1, loss 1.1000, accuracy 50.0% | Dashed: epoch 1, loss 1.1000, accuracy 50.0% | "
                         "Same validation tensors and rows. | Best by validation loss. TEST reserved."));
        QCOMPARE(t.widget<TrainingPlot>("trainPlot")->comparison().size(), 1);

        // Refresh keeps both selections; a run whose feature run is gone disappears.
        runs->setCurrentIndex(1);
        t.widget<QPushButton>("diagRefresh")->click();
        // Refresh restores both selections by run path.
        QCOMPARE(runs->currentData().toString(), first);
        QCOMPARE(compare->currentData().toString(), first);
        // Deleting the augmented feature run makes the second run incompatible. Discovery drops it
        // and notes why under its 8-character prefix.
        QDir(QFileInfo(augmented).path()).removeRecursively();
        t.widget<QPushButton>("diagRefresh")->click();
        QCOMPARE(runs->count(), 1);
        QVERIFY(runs->toolTip().contains("22222222 | Feature manifest not compatible or missing: " + augmented));

        // Without any run the notes go to the log too.
        QDir(QFileInfo(original).path()).removeRecursively();
        t.widget<QPushButton>("diagRefresh")->click();
        QCOMPARE(runs->count(), 0);
        // With no runs left, the summary points to the log, where the scan notes are also written.
        QCOMPARE(t.widget<QLabel>("diagSummary")->text(), QString("No compatible completed runs. See Log for scan details."));
        QVERIFY(t.logLines().contains("Run discovery:"));
        QVERIFY(t.logLines().contains("Completed compatible runs: 0"));
    }

    void evaluationRefusals()
    {
        CnnTab t(5);
        auto *evaluate = t.widget<QPushButton>("diagEvaluate");
        t.useInterpreter("/usr/bin/python3");
        evaluate->click();
        QCOMPARE(t.prompter.titles(), QStringList{"Validation"});
        // With no run, the message carries the discovery notes, from the checkpoint folder to a
        // count of 0.
        QVERIFY(t.prompter.messageTexts()[0].startsWith("No compatible completed training run.\nCheckpoint directory: "));
        QVERIFY(t.prompter.messageTexts()[0].endsWith("\nCompleted compatible runs: 0"));

        const QString manifest = t.prepare();
        writeFinishedRun(t.root(), "33333333-c", manifest, "snx-cnn-v1");
        t.widget<QPushButton>("diagRefresh")->click();
        t.prompter.clear();
        // A relative interpreter is refused only after a run exists.
        t.useInterpreter("python3");
        evaluate->click();
        QCOMPARE(t.prompter.messageTexts(), QStringList{"Select an existing Python executable."});

        // A touched WAV makes the feature run and so the training run stale.
        t.prompter.clear();
        t.useInterpreter("/usr/bin/python3");
        // Changing the first record's WAV modification time makes its feature run, and so the
        // training run, stale.
        fixture::setModified(t.workbench->dataset().records().front().wavPath, 60);
        evaluate->click();
        QCOMPARE(t.prompter.messageTexts().size(), 1);
        QVERIFY(t.prompter.messageTexts()[0].startsWith("Run is stale or dataset not verified.\nSplit: "));
        QVERIFY(t.prompter.messageTexts()[0].endsWith("\nManifest: " + manifest));
        QVERIFY(!t.tab->isRunning());

        t.prompter.clear();
        // The countdown phase counts as busy. The WAV stays touched, so seeing the busy message,
        // and later the project message, shows both checks come before the staleness check.
        t.workbench->setGuidedPhase(GuidedPhase::Countdown);
        evaluate->click();
        QCOMPARE(t.prompter.messageTexts(), QStringList{"Finish recording/playback or current process first."});
        // The phase goes back to idle first, so only the project check can fire.
        t.workbench->setGuidedPhase(GuidedPhase::Idle);
        renameEdited(t.workbench->project(), "Changed");
        t.prompter.clear();
        evaluate->click();
        QCOMPARE(t.prompter.messageTexts(), QStringList{"Open/save project first."});
    }

    void reportAndErrorRows()
    {
        CnnTab t(5);
        const QString manifest = t.prepare();
        const QString run = writeFinishedRun(t.root(), "44444444-d", manifest, "snx-cnn-v1");
        // This interpreter prints a validation report for this manifest and run.
        t.useInterpreter(reportingInterpreter(t.root(), manifest, run));
        // Backend index 1 is passed as "cuda".
        t.widget<QComboBox>("trainBackend")->setCurrentIndex(1);
        // Page 1 is shown before the start. Evaluation switches to the Log page while it runs and
        // back to page 1 when it passes.
        t.widget<QTabWidget>("trainViews")->setCurrentIndex(1);
        t.widget<QPushButton>("diagEvaluate")->click();
        QVERIFY(t.tab->isRunning());
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("Evaluating validation..."));
        // A maximum of 0 makes QProgressBar show a busy indicator, since evaluation reports no
        // epochs.
        QCOMPARE(t.widget<QProgressBar>("trainProgress")->maximum(), 0);
        QCOMPARE(t.logLines().first(), "Validation only: " + run);
        QCOMPARE(t.widget<QTabWidget>("trainViews")->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 20000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("PASS"));
        const QStringList arguments = readLines(t.root() + "/interpreter/args.txt");
        // Evaluation ends its arguments with the flag, run, manifest and backend.
        QCOMPARE(arguments.mid(arguments.size() - 4), (QStringList{"--evaluate", run, manifest, "cuda"}));
        QCOMPARE(t.widget<QTabWidget>("trainViews")->currentIndex(), 1);

        const int validation = validationIds(manifest).size();
        auto *matrix = t.widget<QTableWidget>("diagMatrix");
        QCOMPARE(matrix->rowCount(), 3);
        QCOMPARE(matrix->horizontalHeaderItem(1)->text(), QString("AVANTI"));
        // perClass assumes three equal classes. For example, 6 validation samples give 2 per
        // class, the errors "4/6" and 4 error rows.
        const int perClass = validation / 3;
        // Row headers show correct over total for each actual class: STOP all right, SILENCE none.
        QCOMPARE(matrix->verticalHeaderItem(0)->text(), QString("STOP (%1/%1)").arg(perClass));
        QCOMPARE(matrix->verticalHeaderItem(2)->text(), QString("SILENCE (0/%1)").arg(perClass));
        // A diagonal cell gets one fill, cell (1,0) gets another with white text, and cell (1,1)
        // gets no brush. Counts are centred.
        QCOMPARE(matrix->item(0, 0)->background().color(), QColor("#245f48"));
        QCOMPARE(matrix->item(1, 0)->background().color(), QColor("#833e36"));
        QCOMPARE(matrix->item(1, 0)->foreground().color(), QColor(Qt::white));
        QCOMPARE(matrix->item(1, 1)->background().style(), Qt::NoBrush);
        QCOMPARE(matrix->item(1, 0)->textAlignment(), int(Qt::AlignCenter));
        auto *errors = t.widget<QTableWidget>("diagErrors");
        // With STOP all right and the other two classes all wrong, there are 2·perClass errors and
        // the accuracy is 1/3, the 33.33% in the summary.
        QCOMPARE(errors->rowCount(), 2 * perClass);
        QCOMPARE(errors->item(0, 1)->text(), QString("STOP"));
        QCOMPARE(errors->item(0, 2)->text(), QString("75.00%"));
        QCOMPARE(t.widget<QLabel>("diagSummary")->text(),
                 QString("VALIDATION | best epoch 1 | accuracy 33.33% | loss 1.09860 | errors %1/%2 | Rows actual, "
                         "columns predicted. TEST untouched.")
                     .arg(2 * perClass)
                     .arg(validation));

        // Analyze: no row selected, then the recording of the selected error row.
        QSignalSpy analysis(t.tab.get(), &AdvancedTrainingTab::analysisRequested);
        t.prompter.clear();
        t.widget<QPushButton>("diagAnalyze")->click();
        // Analyze without a selected row prompts instead of signalling.
        QCOMPARE(t.prompter.messageTexts(), QStringList{"Select an error row first."});
        errors->selectRow(0);
        t.widget<QPushButton>("diagAnalyze")->click();
        QCOMPARE(analysis.size(), 1);
        // Column 3 of the error table holds the sample id that the WAV path is looked up by.
        const QString sampleId = errors->item(0, 3)->text();
        QCOMPARE(analysis[0][3].toString(), "Validation error | " + t.data->wavPath(sampleId));
        // The first two signal arguments must be a 1600-byte array and 16000.
        QCOMPARE(analysis[0][0].toByteArray().size(), 1600);
        QCOMPARE(analysis[0][1].toUInt(), 16000u);

        // A changed sidecar checksum: the row no longer describes the sample.
        t.prompter.clear();
        // The sidecar is saved so that it can be restored after the checksum test below.
        const QJsonObject sidecar = t.data->sidecar(sampleId);
        // A checksum of 64 'c' characters no longer matches the sample, so Play refuses with a
        // prompt.
        t.data->editSidecar(sampleId, "pcm_sha256", QString(64, 'c'));
        t.widget<QPushButton>("diagPlay")->click();
        QCOMPARE(t.prompter.messageTexts(),
                 QStringList{"Original sample no longer matches validation metadata. Re-evaluate the current dataset."});
        t.data->writeSidecar(sampleId, sidecar);

        // Another primary run empties the report: nothing happens any more.
        writeFinishedRun(t.root(), "55555555-e", manifest, "snx-cnn-v1");
        t.widget<QPushButton>("diagRefresh")->click();
        QCOMPARE(errors->rowCount(), 0);
        t.prompter.clear();
        t.widget<QPushButton>("diagAnalyze")->click();
        QCOMPARE(t.prompter.shown().size(), 0);
        QCOMPARE(analysis.size(), 1);
    }

    void failedEvaluations_data()
    {
        // Each row pairs an interpreter body with the status label expected. Every row must end
        // with the failure summary.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        // A pass tag without a usable report still shows PASS, but the report area counts as
        // failed.
        QTest::newRow("pass tag without report") << "echo SNX_EVAL_PASS" << "PASS";
        QTest::newRow("report without pass tag") << "echo 'SNX_VALIDATION {}'" << "FAIL - see log";
        QTest::newRow("empty report with pass tag") << "echo 'SNX_VALIDATION {}'; echo SNX_EVAL_PASS" << "PASS";
        // The watchdog and stopped rows share a body that sleeps. Only the way each one ends
        // differs.
        QTest::newRow("watchdog") << "echo waiting; exec sleep 30" << "Timed out (180 s)";
        QTest::newRow("stopped") << "echo waiting; exec sleep 30" << "Cancelled";
    }

    void failedEvaluations()
    {
        QFETCH(QString, body);
        QFETCH(QString, result);
        // The second fixture argument is the watchdog in milliseconds. Only the watchdog row
        // shortens it to 500, while the label still reads 180 s.
        CnnTab t(5, result == "Timed out (180 s)" ? 500 : kWatchdogMs);
        const QString manifest = t.prepare();
        writeFinishedRun(t.root(), "66666666-f", manifest, "snx-cnn-v1");
        QDir().mkpath(t.root() + "/interpreter");
        t.useInterpreter(writeInterpreter(t.root() + "/interpreter", body));
        t.widget<QPushButton>("diagEvaluate")->click();
        QVERIFY(t.tab->isRunning());
        if (result == "Cancelled") {
            // Stop is clicked only after "waiting" is logged, so the process is surely running.
            QTRY_VERIFY_WITH_TIMEOUT(t.logLines().contains("waiting"), 20000);
            t.widget<QPushButton>("trainStop")->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 20000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), result);
        QCOMPARE(t.widget<QLabel>("diagSummary")->text(), QString("Validation failed or cancelled. See Log."));
        QCOMPARE(t.widget<QTableWidget>("diagMatrix")->rowCount(), 0);
        // The incomplete-run line belongs to stopped training only, so no evaluation outcome logs
        // it, and the Project page is enabled again.
        QVERIFY(!t.logLines().contains(QString::fromLatin1(kIncompleteRunLine)));
        QVERIFY(t.workbench->activities().pageEnabled(PageId::Project));
    }

    // A report whose matrix does not fit its classes replaces the stored report but shows nothing: the run
    // passed, the summary stays what it was, and no matrix appears.
    void unreadableReportShowsNothing()
    {
        CnnTab t(5);
        const QString manifest = t.prepare();
        writeFinishedRun(t.root(), "77777777-a", manifest, "snx-cnn-v1");
        QDir().mkpath(t.root() + "/interpreter");
        // The report has one class but an empty matrix, so the two do not fit.
        t.useInterpreter(writeInterpreter(
            t.root() + "/interpreter",
            "echo 'SNX_VALIDATION {\"classes\": [{\"name\": \"GO\"}], \"matrix\": []}'; echo SNX_EVAL_PASS"));
        t.widget<QPushButton>("diagEvaluate")->click();
        QVERIFY(t.tab->isRunning());
        // The summary is read right after the click, before the run ends, and must be unchanged
        // afterwards.
        const QString summary = t.widget<QLabel>("diagSummary")->text();
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 20000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("PASS"));
        QCOMPARE(t.widget<QLabel>("diagSummary")->text(), summary);
        QVERIFY(summary != QString("Validation failed or cancelled. See Log."));
        QCOMPARE(t.widget<QTableWidget>("diagMatrix")->rowCount(), 0);
        QCOMPARE(t.widget<QTableWidget>("diagErrors")->rowCount(), 0);
    }

    void plotPainting()
    {
        TrainingPlot plot;
        // The pixel checks assume a plot area that starts at x=48 and y=28 and ends 40 px above
        // the bottom. The widget is split into two 300-px halves, and the area stops 15 px before
        // each half's right edge.
        plot.resize(600, 300);
        // Going by the comment below, the single row has train loss 0, validation loss 2 and 100%
        // accuracy.
        plot.setHistories({MetricRow{1, 0.0, 2.0, 1.0, 0.0}}, {});
        QImage image = plot.grab().toImage();
        // A single epoch is a dot at the left edge: train loss 0 at the bottom of the loss half, validation
        // loss 2 (the largest value) at its top.
        const int bottom = 300 - 40;
        // Just above the bottom edge the pixel has the train-loss colour. Just below the top edge
        // it has the validation-loss colour, and in the accuracy half the dot sits at the top.
        QCOMPARE(image.pixelColor(48, bottom - 1).rgb(), QColor(30, 132, 205).rgb());
        QCOMPARE(image.pixelColor(48, 28 + 1).rgb(), QColor(218, 105, 30).rgb());
        QCOMPARE(image.pixelColor(300 + 48, 28 + 1).rgb(), QColor(30, 132, 205).rgb()); // accuracy 100 %
        // Two epochs are joined by a line whose middle lies halfway across.
        plot.appendPrimary(MetricRow{2, 0.0, 2.0, 1.0, 0.0});
        image = plot.grab().toImage();
        // The middle lies at x = 48 + (300−48−15)/2 = 48 + 118 = 166 on the top edge, where the
        // flat validation-loss line runs.
        QVERIFY(near(image.pixelColor(48 + (300 - 48 - 15) / 2, 28), QColor(218, 105, 30)));
        // Too small for a plot area: only the base colour.
        plot.setMinimumSize(0, 0);
        plot.resize(120, 80);
        image = plot.grab().toImage();
        const QRgb base = plot.palette().base().color().rgb();
        // Only every 7th column of every 5th row is sampled, and each sample must be the base
        // colour.
        for (int x = 0; x < image.width(); x += 7)
            for (int y = 0; y < image.height(); y += 5)
                QCOMPARE(image.pixelColor(x, y).rgb(), base);
    }
};

QTEST_MAIN(CnnTrainingTest)
#include "tst_cnntraining.moc"
