// The Advanced training tab with the real interpreter and CNN trainer: an original and an augmented
// feature run of a small dataset, both networks trained a few epochs with curves growing live, the two
// runs compared, one evaluated on VALIDATION and a misclassified sample analysed; and a stopped run.
#include "CnnTabFixture.h"
#include "training/CnnTrainingRun.h"
#include "training/ui/TrainingPlot.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using namespace training_fixture;

// Each slot starts the bundled training code with the interpreter at /usr/bin/python3, so the
// waits below run to minutes. The settings folder is a member, so it lives as long as the test
// object.
class CnnRealTrainingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

    // Starts "Train CNN" on the manifest and architecture; returns the run folder.
    static QString startTraining(CnnTab &t, const QString &manifest, int architecture, int epochs)
    {
        // The manifest is chosen by its item data, which is the manifest path that prepare()
        // returned, not by its visible text.
        auto *runs = t.widget<QComboBox>("cnnManifest");
        runs->setCurrentIndex(runs->findData(manifest));
        t.widget<QComboBox>("cnnArch")->setCurrentIndex(architecture);
        t.widget<QSpinBox>("cnnEpochs")->setValue(epochs);
        t.widget<QSpinBox>("cnnBatch")->setValue(8);
        // The folder list is taken before the click so that a refused start, which creates no
        // folder, can be told apart from a real one.
        const QStringList before = t.runFolders();
        t.widget<QPushButton>("cnnStart")->click();
        // An empty string means the tab refused or created no folder. Callers check it, and the
        // prompter's messages give the reason.
        if (!t.tab->isRunning() || t.runFolders().size() != before.size() + 1)
            return QString();
        // The new run is taken as the first entry of runFolders().
        return t.root() + "/checkpoints/cnn_v1/" + t.runFolders().front();
    }

private slots:
    // The QTemporaryDir member holds the settings location for every slot of this test object.
    void initTestCase() { isolateSettings(settingsDir); }

    void trainCompareEvaluateAnalyze()
    {
        CnnTab t(8);
        t.useInterpreter("/usr/bin/python3");
        // Backend index 0 is the one that passes "cpu" to the interpreter, as the argument checks
        // in the other CNN test show.
        t.widget<QComboBox>("trainBackend")->setCurrentIndex(0);
        const QString original = t.prepare();
        // Waiting more than a second gives the next feature run a later modification time, so the
        // two runs list in a fixed order.
        QTest::qWait(1100);
        AugmentationSettings augmentation;
        augmentation.copies = 1;
        const QString augmented = t.prepare(augmentation);
        t.tab->enterTab();
        QCOMPARE(t.widget<QComboBox>("cnnManifest")->count(), 2);
        auto *plot = t.widget<TrainingPlot>("trainPlot");

        // snx-cnn-v1 on the original run: the curves grow while it trains.
        const QString first = startTraining(t, original, 0, 4);
        // On failure the prompter's texts are printed, so a start refusal shows its reason.
        QVERIFY2(!first.isEmpty(), qPrintable(t.prompter.messageTexts().join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(plot->primary().size() >= 1, 120000);
        // The run may finish between the two checks, so either it is still running or all 4 epoch
        // points are already there.
        QVERIFY(t.tab->isRunning() || plot->primary().size() == 4);
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 300000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("PASS"));
        // The plot holds one point per epoch: 4 epochs give 4 points.
        QCOMPARE(plot->primary().size(), 4);
        QCOMPARE(t.widget<QProgressBar>("trainProgress")->value(), 100);
        QVERIFY(t.logLines().contains("SNX_CNN_PASS"));
        QVERIFY(QFile::exists(first + "/metrics.json"));
        QVERIFY(QFile::exists(first + "/best_model.pt"));

        // snx-cnn-pool-v2 on the augmented run.
        QTest::qWait(1100);
        // The second run, started after another wait, is the newer folder, and the checks below
        // expect it first in diagRun.
        const QString second = startTraining(t, augmented, 1, 3);
        QVERIFY(!second.isEmpty());
        QVERIFY(plot->primary().isEmpty()); // a new run starts new curves
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 300000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("PASS"));
        QCOMPARE(plot->primary().size(), 3);

        // Compare: both validated on the same tensors and rows.
        t.widget<QTabWidget>("trainViews")->setCurrentIndex(1);
        // Switching to page 1 above runs discovery, which fills diagRun and diagCompare with the
        // two finished runs.
        auto *runs = t.widget<QComboBox>("diagRun");
        auto *compare = t.widget<QComboBox>("diagCompare");
        QCOMPARE(runs->count(), 2);
        QCOMPARE(runs->itemData(0).toString(), second);
        QVERIFY(runs->itemText(0).contains(" | snx-cnn-pool-v2 | TRAIN "));
        // The comparison is picked by run path. The solid curves stay those of the selected second
        // run (3 epochs), and the dashed ones come from the first run (4 epochs).
        compare->setCurrentIndex(compare->findData(first));
        const QString summary = t.widget<QLabel>("diagSummary")->text();
        QVERIFY2(summary.contains(" | Same validation tensors and rows."), qPrintable(summary));
        QCOMPARE(plot->primary().size(), 3);
        QCOMPARE(plot->comparison().size(), 4);

        // Evaluate the first run on VALIDATION.
        runs->setCurrentIndex(runs->findData(first));
        // Evaluate acts on the run now selected in diagRun, which is the first one.
        t.widget<QPushButton>("diagEvaluate")->click();
        QVERIFY2(t.tab->isRunning(), qPrintable(t.prompter.messageTexts().join('|')));
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 180000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("PASS"));
        QVERIFY(t.widget<QLabel>("diagSummary")->text().startsWith("VALIDATION | best epoch "));
        // One matrix row per actual class, 3 here.
        QCOMPARE(t.widget<QTableWidget>("diagMatrix")->rowCount(), 3);
        auto *errors = t.widget<QTableWidget>("diagErrors");
        // At least one misclassified row is needed for the analysis step below, and a failure
        // prints the summary.
        QVERIFY2(errors->rowCount() > 0, qPrintable(t.widget<QLabel>("diagSummary")->text()));

        // Analyze the first misclassified sample.
        QSignalSpy analysis(t.tab.get(), &AdvancedTrainingTab::analysisRequested);
        errors->selectRow(0);
        t.widget<QPushButton>("diagAnalyze")->click();
        QCOMPARE(analysis.size(), 1);
        // Argument 3 of analysisRequested is a label made from "Validation error | " and the WAV
        // path of the sample whose id is in error column 3.
        QCOMPARE(analysis[0][3].toString(), "Validation error | " + t.data->wavPath(errors->item(0, 3)->text()));
    }

    void stoppedRunIsNeverListed()
    {
        CnnTab t(5);
        t.useInterpreter("/usr/bin/python3");
        t.widget<QComboBox>("trainBackend")->setCurrentIndex(0);
        const QString manifest = t.prepare();
        t.tab->enterTab();
        // 1000 epochs keep the run going long enough to stop it after its first epoch.
        const QString run = startTraining(t, manifest, 0, 1000);
        QVERIFY(!run.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(t.widget<QProgressBar>("trainProgress")->value() >= 1, 120000);
        t.widget<QPushButton>("trainStop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t.tab->isRunning(), 30000);
        QCOMPARE(t.widget<QLabel>("trainStatus")->text(), QString("Cancelled"));
        const QStringList log = t.logLines();
        // The last two log lines must be the incomplete-run line followed by the cancelled result.
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{QString::fromLatin1(kIncompleteRunLine), "Result: Cancelled"}));
        // The stopped run keeps its folder but never gets metrics.json, so discovery rejects it.
        QVERIFY(QDir(run).exists());
        QVERIFY(!QFile::exists(run + "/metrics.json"));

        t.widget<QTabWidget>("trainViews")->setCurrentIndex(1);
        QCOMPARE(t.widget<QComboBox>("diagRun")->count(), 0);
        // The rejection is noted in diagRun's tooltip, keyed by the first 8 characters of the run
        // folder name.
        QVERIFY(t.widget<QComboBox>("diagRun")->toolTip().contains(
            QFileInfo(run).fileName().left(8) + " | Missing/invalid metrics.json or empty history."));
    }
};

QTEST_MAIN(CnnRealTrainingTest)
#include "tst_cnnrealtraining.moc"
