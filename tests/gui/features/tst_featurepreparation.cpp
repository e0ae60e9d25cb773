/*
 * Runs feature preparation end to end from the Advanced training and Augmentation pages of one
 * FeatureTabs, on a fresh copy of the spoken dataset for each test. Buttons are clicked by object
 * name. Results are read back from the status labels, the trainLog console, the featureRunPrepared
 * signal, the manifest it names and the run folders under cache/features_v1. whileExtracting lets
 * a test act while the progress dialog is up, to cancel or to change a WAV mid-run. The failing
 * cases then check that no run folder is left behind.
 */
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "SpokenDataset.h"
#include "TrainingFixtures.h"
#include "features/FeatureManifest.h"
#include "FeatureTabs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

// Prepare features on the Advanced training tab and Prepare augmented features on the Augmentation tab,
// on a spoken dataset with a saved split.
class FeaturePreparationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    QTemporaryDir datasetTemplate; // written once, copied for every test
    // A new folder for each test; cleanup resets it after the tabs.
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedPrompter prompter;
    std::unique_ptr<FeatureTabs> tabs;
    Workbench *workbench = nullptr;
    QWidget *training = nullptr;
    QWidget *augmentation = nullptr;

    // Finds a named child under the given page, training or augmentation, and returns null when
    // none matches.
    template <typename T> T *widget(QWidget *content, const char *name)
    {
        return content->findChild<T *>(QString::fromLatin1(name));
    }
    QString root() const { return dir->path(); }
    QString featureStatus() { return widget<QLabel>(training, "featureStatus")->text(); }
    QString augStatus() { return widget<QLabel>(augmentation, "augStatus")->text(); }
    // In originalRun the first five lines are the feature header, the cache run folder, the TRAIN
    // summary, the PASS line and the manifest path.
    QStringList logLines() { return widget<QPlainTextEdit>(training, "trainLog")->toPlainText().split('\n'); }
    // Each preparation run is one folder here; every failure test expects none to remain.
    QStringList runFolders() const
    {
        return QDir(root() + "/cache/features_v1").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Calls `step` every few milliseconds while the extraction dialog is up.
    std::unique_ptr<QTimer> whileExtracting(const std::function<void(QProgressDialog *)> &step)
    {
        // A 2 ms timer looks up the dialog named featureProgress and does nothing while none
        // exists. Its ticks fire only while the event loop turns during the click, and the caller
        // must keep the returned timer alive for as long as it should act.
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(2);
        connect(timer.get(), &QTimer::timeout, this, [this, step] {
            if (auto *dialog = training->findChild<QProgressDialog *>("featureProgress"))
                step(dialog);
        });
        timer->start();
        return timer;
    }

private slots:
    void initTestCase()
    {
        isolateSettings(settingsDir);
        // Seven sessions times three classes make 21 samples, which the counts in originalRun and
        // the cancel point rely on.
        QVERIFY2(spoken::writeDataset(datasetTemplate.path(), 7), "espeak-ng could not make the dataset");
    }

    void init()
    {
        prompter.clear();
        dir = std::make_unique<QTemporaryDir>();
        spoken::copyTree(datasetTemplate.path() + "/dataset", root() + "/dataset");
        tabs = std::make_unique<FeatureTabs>(prompter);
        workbench = &tabs->workbench;
        training = &tabs->training;
        augmentation = &tabs->augmentation;
        training_fixture::openProject(*workbench, root(), fixture::kVocabulary);
    }

    void cleanup()
    {
        tabs.reset();
        dir.reset();
    }

    void controls()
    {
        auto *prepare = widget<QPushButton>(training, "trainPrepare");
        QCOMPARE(prepare->text(), QString("Prepare features"));
        QCOMPARE(prepare->toolTip(), QString("Verify the current split, then export centered native Log-Mel float32 "
                                             "tensors. Original WAV files are untouched."));
        QCOMPARE(featureStatus(), QString("Features: not prepared in this session"));
    }

    // A run of the Advanced training tab writes into the same console: Prepare features waits for it.
    void prepareWaitsWhileTheConsoleRuns()
    {
        auto *prepare = widget<QPushButton>(training, "trainPrepare");
        // A probe needs a Python path. Clicking Probe starts a run on the console that Prepare
        // features shares, and FeatureTabs forwards runningChanged to the panel, so Prepare stays
        // disabled until the run ends.
        widget<QLineEdit>(training, "trainPython")->setText("/usr/bin/python3");
        widget<QPushButton>(training, "trainProbe")->click();
        QVERIFY(tabs->advancedTab->isRunning());
        QVERIFY(!prepare->isEnabled());
        // Allows up to two minutes for the probe process to end.
        QTRY_VERIFY_WITH_TIMEOUT(!tabs->advancedTab->isRunning(), 120000);
        QVERIFY(prepare->isEnabled());
    }

    // Prepare features writes every verified sample once, and the files hold what the manifest says.
    void originalRun()
    {
        // The spy's first argument is the path of the manifest that was written.
        QSignalSpy published(workbench, &Workbench::featureRunPrepared);
        bool flagged = false;
        int dialogMaximum = 0;
        // Checked on every tick while the dialog is up: flagged records whether the
        // dataset-operation busy flag was ever set, and dialogMaximum keeps the last maximum seen.
        const auto watcher = whileExtracting([&](QProgressDialog *dialog) {
            flagged = flagged || workbench->busy().datasetOperation;
            dialogMaximum = dialog->maximum();
        });
        widget<QPushButton>(training, "trainPrepare")->click();
        QVERIFY2(prompter.shown().isEmpty(), qPrintable(prompter.messageTexts().join('\n')));
        QCOMPARE(published.size(), 1);
        const QString manifestPath = published.first().first().toString();
        // Each of the 21 samples is written once, so the dialog maximum and the progress bar both
        // end at 21, and the busy flag is cleared afterwards.
        QCOMPARE(featureStatus(), QString("PASS: 21 samples (this run)"));
        QVERIFY(flagged);
        QVERIFY(!workbench->busy().datasetOperation);
        QCOMPARE(dialogMaximum, 21);
        QCOMPARE(widget<QProgressBar>(training, "trainProgress")->value(), 21);
        const QStringList log = logLines();
        QCOMPARE(log.first(), QString("Native Log-Mel v1, centered 1.5 s, channel 1, no gain normalization."));
        QCOMPARE(log.at(1), "Cache run: " + QFileInfo(manifestPath).path());
        QVERIFY(log.at(2).startsWith("TRAIN "));
        QVERIFY(log.at(3).startsWith("PASS: 21 tensors in "));
        QCOMPARE(log.at(4), "Manifest: " + manifestPath);

        const std::optional<QJsonObject> manifest = readFeatureManifest(manifestPath);
        QVERIFY(manifest);
        QCOMPARE(manifest->value("project_file").toString(), root() + "/Fixture.snx.json");
        int total = 0;
        // Each split's .npy starts with a 128-byte header that names the shape (rows, 1, 149, 40),
        // followed by float32 data at 149 × 40 × 4 = 23840 bytes per row. For example, 3 rows make
        // 128 + 71520 bytes. The SHA-256 of the whole file must equal the one in the manifest.
        for (const QString &split : {"train", "validation", "test"}) {
            const QJsonObject entry = manifest->value("splits").toObject().value(split).toObject();
            const QByteArray bytes = fixture::readBytes(QFileInfo(manifestPath).path() + "/" + split + ".npy");
            const int rows = entry.value("count").toInt();
            QVERIFY(rows > 0);
            total += rows;
            QCOMPARE(bytes.size(), 128 + rows * 23840);
            QVERIFY(bytes.left(128).contains(QString("'shape': (%1, 1, 149, 40), }").arg(rows).toLatin1()));
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
                     entry.value("sha256").toString());
            const QJsonObject row = entry.value("rows").toArray().first().toObject();
            // Rows record the native source rate, the 22050 Hz that espeak-ng wrote.
            QCOMPARE(row.value("source_rate").toInt(), 22050);
        }
        // The three splits together must account for all 21 samples.
        QCOMPARE(total, 21);
    }

    // Prepare augmented features adds the variants of every TRAIN original right after it.
    void augmentedRun()
    {
        QSignalSpy published(workbench, &Workbench::featureRunPrepared);
        // Three copies per TRAIN original with seed 99; both values must reach the manifest and
        // the log.
        widget<QSpinBox>(augmentation, "augCopies")->setValue(3);
        widget<QSpinBox>(augmentation, "augSeed")->setValue(99);
        widget<QPushButton>(augmentation, "augGenerate")->click();
        QVERIFY2(prompter.shown().isEmpty(), qPrintable(prompter.messageTexts().join('\n')));
        QCOMPARE(published.size(), 1);
        const QString manifestPath = published.first().first().toString();
        const std::optional<QJsonObject> manifest = readFeatureManifest(manifestPath);
        QVERIFY(manifest);
        const QJsonObject splits = manifest->value("splits").toObject();
        const int train = splits.value("train").toObject().value("count").toInt();
        const int validation = splits.value("validation").toObject().value("count").toInt();
        const int test = splits.value("test").toObject().value("count").toInt();
        // Each TRAIN original is followed by its 3 variants, so TRAIN rows come in groups of 4;
        // for example, 20 rows would be 5 originals.
        QCOMPARE(train % 4, 0);
        QCOMPARE(augStatus(), QString("PASS: %1 TRAIN (%2 original), %3 VALIDATION, %4 TEST\n%5")
                                  .arg(train).arg(train / 4).arg(validation).arg(test).arg(manifestPath));
        QCOMPARE(featureStatus(), QString("PASS: %1 samples (this run)").arg(train + validation + test));
        // The fourth log line names the originals, the copies and the seed of the run.
        QCOMPARE(logLines().at(3), QString("TRAIN originals %1 | variants per sample 3 | seed 99").arg(train / 4));
        const QJsonObject augmentationEntry = manifest->value("augmentation").toObject();
        QCOMPARE(augmentationEntry.value("copies_per_train_sample").toInt(), 3);
        QCOMPARE(augmentationEntry.value("seed").toInt(), 99);
        const QJsonArray rows = splits.value("train").toObject().value("rows").toArray();
        // Row 3 is the last of row 0's three variants, so its id is the original's with __aug_3
        // appended.
        QCOMPARE(rows.at(3).toObject().value("sample_id").toString(),
                 rows.at(0).toObject().value("sample_id").toString() + "__aug_3");
        // The TRAIN file holds the originals and their variants at the same row size as a plain
        // run.
        QCOMPARE(QFileInfo(QFileInfo(manifestPath).path() + "/train.npy").size(), qint64(128 + train * 23840));
    }

    void cancelRemovesTheRun()
    {
        // Cancels once the dialog's value reaches 5, part way through the 21 samples.
        const auto watcher = whileExtracting([](QProgressDialog *dialog) {
            if (dialog->value() >= 5)
                dialog->cancel();
        });
        widget<QPushButton>(augmentation, "augGenerate")->click();
        QCOMPARE(prompter.titles(), QStringList{"Preprocessing"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Cancelled"});
        QCOMPARE(featureStatus(), QString("Features: Cancelled"));
        QCOMPARE(augStatus(), QString("FAIL: Cancelled"));
        QCOMPARE(logLines().last(), QString("FAIL: Cancelled"));
        // The cancelled run's folder is removed and the busy flag is cleared.
        QVERIFY(runFolders().isEmpty());
        QVERIFY(!workbench->busy().datasetOperation);
    }

    void touchedWavRemovesTheRun()
    {
        QDir guided(root() + "/dataset/guided");
        // The first guided WAV in name order.
        const QString wav = guided.filePath(guided.entryList({"*.wav"}, QDir::Files, QDir::Name).first());
        bool touched = false;
        // The first tick moves that WAV's modification time two minutes ahead. If setFileTime
        // fails, touched stays false and the next tick tries again. Preparation then finds the
        // dataset changed, fails and removes its run.
        const auto watcher = whileExtracting([&](QProgressDialog *) {
            if (touched)
                return;
            QFile file(wav);
            file.open(QIODevice::ReadWrite);
            touched = file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(120), QFileDevice::FileModificationTime);
        });
        widget<QPushButton>(training, "trainPrepare")->click();
        QVERIFY(touched);
        QCOMPARE(prompter.messageTexts(), QStringList{"Dataset or project changed during preprocessing"});
        QCOMPARE(featureStatus(), QString("Features: Dataset or project changed during preprocessing"));
        QCOMPARE(logLines().last(), QString("FAIL: Dataset or project changed during preprocessing"));
        QVERIFY(runFolders().isEmpty());
    }

    // The diagnostics, dataset-operation, guided and unsaved rows share one message and keep the
    // initial status; the plan, cache and link rows each have their own message and status.
    void refusals_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        const QString refused = "Open/save the project and stop recording/playback/diagnostics first.";
        const QString initial = "Features: not prepared in this session";
        QTest::newRow("diagnostics running") << "diagnostics" << "Preprocessing" << refused << initial;
        QTest::newRow("dataset operation") << "operation" << "Preprocessing" << refused << initial;
        QTest::newRow("guided recording") << "guided" << "Preprocessing" << refused << initial;
        QTest::newRow("unsaved project") << "unsaved" << "Preprocessing" << refused << initial;
        QTest::newRow("no split plan")
            << "plan" << "Preprocessing"
            << "Dataset must have a valid split plan and complete WAV verification. Use Dataset > Prepare split... "
               "first (then confirm). No features written."
            << "No verified split";
        QTest::newRow("no cache") << "cache" << "Preprocessing" << "Project cache missing or unwritable. No fallback."
                                  << "Cache unavailable";
        QTest::newRow("linked features_v1") << "link" << "Preprocessing"
                                            << "Cannot create features_v1 in configured cache."
                                            << "Cache directory error";
    }

    void refusals()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, status);
        // The token stays in scope past the click, so the activity it began is still in progress
        // when Prepare checks for it.
        ActivityToken running;
        if (spoil == "diagnostics")
            running = workbench->activities().tryBegin(Activity::Probe);
        if (spoil == "operation")
            running = workbench->activities().tryBegin(Activity::DatasetOperation);
        if (spoil == "guided")
            workbench->setGuidedPhase(GuidedPhase::Review);
        if (spoil == "unsaved")
            renameEdited(workbench->project(), "Edited");
        if (spoil == "plan")
            QFile::remove(splitPlanPath(root() + "/dataset"));
        if (spoil == "cache")
            QDir(root() + "/cache").removeRecursively();
        // cache/features_v1 becomes a symbolic link to a folder outside the cache; Prepare refuses
        // it, and the last check shows nothing was written through the link.
        if (spoil == "link") {
            QDir().mkpath(root() + "/elsewhere");
            QFile::link(root() + "/elsewhere", root() + "/cache/features_v1");
        }
        widget<QPushButton>(training, "trainPrepare")->click();
        QCOMPARE(prompter.titles(), QStringList{title});
        QCOMPARE(prompter.messageTexts(), QStringList{text});
        QCOMPARE(featureStatus(), status);
        QVERIFY(runFolders().isEmpty());
        // The elsewhere folder exists only in the link row; for the other rows, listing a missing
        // folder gives an empty list, so the check passes.
        QVERIFY(QDir(root() + "/elsewhere").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
};

QTEST_MAIN(FeaturePreparationTest)
#include "tst_featurepreparation.moc"
