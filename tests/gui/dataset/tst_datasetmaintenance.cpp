/*
 * Exercises the Dataset tab's maintenance actions on the harness's seven-record dataset: quality
 * report, manifest export, leftover repair, WAV import, relabel, exclusion and trash. init builds
 * a fresh dataset and tab for each test and collects Workbench log lines, and cleanup tears the
 * tab down. Each test queues answers, files and class choices in the scripted prompter first, then
 * triggers an action by button or by calling the tab's slot. It then compares the messages, the
 * log, the table and the files on disk, often against a filesBelow snapshot taken before the
 * action.
 */
#include "DatasetTabHarness.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    // An unopenable file yields an empty object, so key checks fail instead of crashing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse as a JSON object also ends as an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // The walk is recursive and lists files only, giving paths such as guided/a1.wav relative to
    // the folder.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting makes snapshots comparable whatever order the directory walk returns.
    files.sort();
    return files;
}

// The quality report appends this text to its summary.
const QString kAdvisory =
    "\n\nWarnings are advisory; no sample was excluded automatically. Use Show Details for individual flags.";

} // namespace

// Quality report, manifest, import, relabel, exclusion and trash.
class DatasetMaintenanceTest : public DatasetTabHarness
{
    Q_OBJECT

    QStringList logged;

private slots:
    void init()
    {
        // setUpDataset recreates the workbench, so the log connection below has to be made again
        // after it.
        setUpDataset();
        logged.clear();
        // logged is cleared first, so each test sees only its own log lines.
        connect(workbench.get(), &Workbench::logLine, this, [this](const QString &line) { logged << line; });
    }
    void cleanup() { tearDownTab(); }

    // ---- Quality report

    void qualityReportCountsTheVerifiedIndex()
    {
        // Active 5 counts a1, a2, b1, c1 and d1, with e1 excluded and z9 invalid. d1 repeats a1's
        // PCM, giving one extra identical PCM. GO has 3 samples over sessions s1 and s2, and HALT
        // has only a2 active.
        button("dsQuality")->click();
        // The report produces no message box, only the details dialog.
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(prompts.detailsShown.size(), 1);
        const auto &shown = prompts.detailsShown.first();
        QCOMPARE(shown.title, QString("Dataset quality"));
        QCOMPARE(shown.text, "Active: 5 | Excluded: 1 | Invalid: 1\nFlagged: 2 | Extra identical PCM: 1 | Sessions: 3\n\n"
                             "GO: 3 samples / 2 sessions\nHALT: 1 sample / 1 session\nNOISE: 1 sample / 1 session"
                                 + kAdvisory);
        // b1 (1 s at 8 kHz) and c1 (3 s stereo at 48 kHz) are the two flagged samples, and the
        // invalid z9 is listed after them.
        QCOMPARE(shown.details, QString("GO / b1: Shorter than 1.5 s (padding); Resampling needed\n"
                                        "NOISE / c1: Longer than 2.5 s (crop review); Resampling needed; Channel "
                                        "selection needed\nz9: INVALID: Missing/unreadable/oversized JSON"));
        // The report runs a full verification itself before it counts.
        QVERIFY(text("dsSummary").contains("Full verification completed"));
    }

    void qualityReportWithoutFlags()
    {
        // Removing the b1, c1 and z9 pairs leaves only records without flags.
        for (const char *stem : {"b1", "c1", "z9"})
            for (const char *suffix : {".json", ".wav"})
                QFile::remove(guidedDir + "/" + stem + suffix);
        // A rescan is needed so the index forgets the removed pairs.
        tab->refreshIndex(false);
        tab->qualityReport();
        QCOMPARE(prompts.detailsShown.size(), 1);
        QCOMPARE(prompts.detailsShown.first().details, QString("No per-sample flags."));
    }

    void qualityReportNeedsACompletedVerification()
    {
        // Cancelling the report's own verification at step 3 leaves no completed result, so no
        // details are shown.
        cancelProgressAt(3);
        tab->qualityReport();
        QVERIFY(prompts.detailsShown.isEmpty());
        QCOMPARE(prompter.titles(), QStringList{"Quality report"});
        QCOMPARE(prompter.messageTexts(),
                 QStringList{"Full verification was not completed. No quality result produced."});
    }

    void maintenanceRefusedWithoutACleanProject_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *action : {"quality", "manifest", "import", "synthesize", "relabel", "exclude", "trash"})
            QTest::newRow(action) << QString(action);
    }

    // Each row calls one action with a1 selected on a project that renameEdited has made unsaved.
    void maintenanceRefusedWithoutACleanProject()
    {
        QFETCH(QString, action);
        selectStem("a1");
        renameEdited(workbench->project(), "Edited");
        const QHash<QString, void (DatasetTab::*)()> actions = {
            {"quality", &DatasetTab::qualityReport}, {"manifest", &DatasetTab::exportManifest},
            {"import", &DatasetTab::importWavs},     {"synthesize", &DatasetTab::synthesizeSamples},
            {"relabel", &DatasetTab::relabel},
            {"exclude", &DatasetTab::toggleExclusion}, {"trash", &DatasetTab::moveToTrash}};
        // The disk snapshot proves that the refused action wrote nothing.
        const QStringList before = filesBelow(datasetDir);
        (tab.get()->*actions.value(action))();
        QCOMPARE(prompter.titles(), QStringList{"Dataset"});
        QCOMPARE(prompter.messageTexts(), QStringList{kEditRefusal});
        QCOMPARE(filesBelow(datasetDir), before);
        // The refusal comes before any file or class dialog opens.
        QVERIFY(prompts.fileCaptions.isEmpty() && prompts.choicesShown.isEmpty());
    }

    // ---- Manifest

    void manifestListsEveryRecord()
    {
        // The roles file reserves session s2 for validation, and the refresh loads it.
        fixture::writeFile(datasetDir + "/session_roles.json", R"({"schema": 1, "roles": {"s2": "validation"}})");
        tab->refreshIndex(false);
        button("dsManifest")->click();
        const QString path = datasetDir + "/manifest.json";
        QCOMPARE(prompter.titles(), QStringList{"Dataset"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Manifest saved:\n" + QDir::toNativeSeparators(path)});
        QCOMPARE(logged, QStringList{"Dataset manifest exported: " + path});
        const QJsonObject manifest = readJson(path);
        QCOMPARE(manifest["schema"].toInt(), 1);
        QCOMPARE(manifest["project"].toString(), QString("Demo"));
        // Exporting does not verify, so the manifest says full verification did not happen.
        QCOMPARE(manifest["full_verification"].toBool(true), false);
        QCOMPARE(manifest["split_plan_valid"].toBool(true), false);
        QCOMPARE(manifest["classes"].toArray().size(), 3);
        const QJsonArray samples = manifest["samples"].toArray();
        // All seven records are listed, excluded and invalid ones included.
        QCOMPARE(samples.size(), 7);
        // Records follow stem order, so index 2 is b1 (session s2) and index 6 is z9.
        QCOMPARE(samples[2].toObject()["index_stem"].toString(), QString("b1"));
        QCOMPARE(samples[2].toObject()["split"].toString(), QString("unassigned"));
        QCOMPARE(samples[2].toObject()["reserved_session_role"].toString(), QString("validation"));
        QCOMPARE(samples[6].toObject()["index_integrity"].toString(), QString("FAILED"));
        QCOMPARE(samples[6].toObject()["index_issue"].toString(), QString("Missing/unreadable/oversized JSON"));
    }

    void manifestReplacedOnlyAfterYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }

    // An existing manifest triggers a question that defaults to No.
    void manifestReplacedOnlyAfterYes()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString path = datasetDir + "/manifest.json";
        fixture::writeFile(path, "{}");
        prompter.answerButton(QMessageBox::StandardButton(answer));
        tab->exportManifest();
        const auto &question = prompter.shown().first();
        QCOMPARE(question.title, QString("Dataset"));
        QCOMPARE(question.text, QString("Replace generated manifest.json?"));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        // Only a replaced file gains the samples key, since the fixture wrote "{}".
        QCOMPARE(readJson(path).contains("samples"), replaced);
        // Yes adds the "Manifest saved" message after the question, giving two messages.
        QCOMPARE(prompter.shown().size(), replaced ? 2 : 1);
    }

    void repairListsLeftoversAndRemovesThemAfterYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("yes") << int(QMessageBox::Yes);
    }

    // The repair should find two WAVs without sidecar, one temporary file beside
    // session_roles.json and one feature run folder without a manifest.
    void repairListsLeftoversAndRemovesThemAfterYes()
    {
        QFETCH(int, answer);
        const QString orphan = datasetDir + "/guided/orphan.wav";
        const QString fixtureOrphan = datasetDir + "/guided/z9.wav"; // the fixture's WAV without sidecar
        const QString temporary = datasetDir + "/session_roles.json.aB3dE6";
        // A feature run killed before its manifest, and a published one, which stays.
        const QString runs = dir.path() + "/cache/features_v1";
        // The feature runs sit under the cache path, outside the dataset folder, so they are
        // checked separately.
        const QString partialRun = runs + "/0c5e";
        QVERIFY(QDir().mkpath(partialRun) && QDir().mkpath(runs + "/7f1a"));
        fixture::writeFile(partialRun + "/train_x.npy", "\x93NUMPY");
        // A run with a manifest counts as published and must survive the repair.
        fixture::writeFile(runs + "/7f1a/manifest.json", "{}");
        fixture::writeFile(orphan, "RIFF");
        fixture::writeFile(temporary, "{");
        const QStringList before = filesBelow(datasetDir);
        prompter.answerButton(QMessageBox::StandardButton(answer));
        button("dsRepair")->click();
        // The question is copied because prompter.clear() below would invalidate a reference.
        const auto question = prompter.shown().first(); // a copy: the list is cleared below
        QCOMPARE(question.title, QString("Dataset"));
        const QStringList listed{orphan, fixtureOrphan, temporary, partialRun};
        QCOMPARE(question.text, "Remove 4 item(s) left by interrupted writes?\nWAV files without a sidecar: 2. "
                                "Temporary files: 1. Unfinished feature runs: 1.\n\n" + listed.join("\n"));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        // After Yes, exactly the three dataset files vanish and every sample pair stays.
        QStringList after = before;
        if (answer == QMessageBox::Yes) {
            after.removeAll("guided/orphan.wav");
            after.removeAll("guided/z9.wav");
            after.removeAll("session_roles.json.aB3dE6");
        }
        QCOMPARE(filesBelow(datasetDir), after);
        const QStringList runsAfter = answer == QMessageBox::Yes
            ? QStringList{"7f1a/manifest.json"}
            : QStringList{"0c5e/train_x.npy", "7f1a/manifest.json"};
        QCOMPARE(filesBelow(runs), runsAfter);
        // The log line appears only when files were actually removed.
        QCOMPARE(logged.contains("Dataset repair removed 4 item(s)"), answer == QMessageBox::Yes);

        prompter.clear();
        // A second repair shows whether anything is left: after No, the same four items are asked
        // about again.
        button("dsRepair")->click();
        QCOMPARE(prompter.messageTexts(), QStringList{answer == QMessageBox::Yes
                                                          ? "Nothing left by interrupted writes."
                                                          : question.text});
    }

    void manifestRefusesASymbolicLink()
    {
        const QString target = dir.path() + "/elsewhere.json";
        fixture::writeFile(target, "{}");
        // manifest.json becomes a link pointing outside the dataset.
        QVERIFY(QFile::link(target, datasetDir + "/manifest.json"));
        tab->exportManifest();
        QCOMPARE(prompter.messageTexts(), QStringList{"Manifest is a symbolic link; refusing write."});
        // The link's target keeps its bytes, so nothing was written through the link.
        QCOMPARE(readBytes(target), QByteArray("{}"));
    }

    // ---- Import

    void importCopiesNewPcmOnce()
    {
        // The four picks are fresh.wav twice, an unreadable file and a copy of a1's PCM. They
        // should give 1 imported, 2 duplicates skipped and 1 failed.
        const QString fresh = dir.path() + "/fresh.wav";
        const QByteArray freshBytes = fixture::wavBytes(44100, 2, fixture::tone(44100, 2, 1.0, 500));
        fixture::writeFile(fresh, freshBytes);
        const QString known = dir.path() + "/known.wav";
        fixture::writeFile(known, fixture::wavBytes(16000, 1, samples["a1"].pcm));
        const QString broken = dir.path() + "/broken.wav";
        fixture::writeFile(broken, "not a wav at all");
        // Filtering by HALT makes HALT, index 1 in the class list, the initial choice.
        setFilter("dsClass", "HALT");
        prompts.files.enqueue({fresh, fresh, broken, known});
        prompts.choices.enqueue("NOISE");
        QSignalSpy changed(tab.get(), &DatasetTab::datasetChanged);
        QSignalSpy steps(tab.get(), &DatasetTab::progressStep);

        button("dsImport")->click();

        QCOMPARE(prompts.fileCaptions, QStringList{"Import PCM16 WAV files"});
        QCOMPARE(prompts.lastDirectory, datasetDir);
        QCOMPARE(prompts.lastFilter, QString("WAV audio (*.wav)"));
        QCOMPARE(prompts.choicesShown.size(), 1);
        QCOMPARE(prompts.choicesShown[0].title, QString("Dataset"));
        QCOMPARE(prompts.choicesShown[0].label, QString("Class:"));
        QCOMPARE(prompts.choicesShown[0].items, QStringList({"GO", "HALT", "NOISE"}));
        QCOMPARE(prompts.choicesShown[0].initial, 1);
        // One progress step is reported per picked file, 4 in all.
        QCOMPARE(steps.size(), 4);
        QVERIFY(!workbench->busy().datasetOperation);
        // The dataset changes once per import, not once per file.
        QCOMPARE(changed.size(), 1);

        QCOMPARE(prompter.titles(), QStringList{"Dataset import"});
        const QString message = prompter.messageTexts().first();
        // The new session id is captured so the imported row can be found by filter.
        const QRegularExpression summary(
            "^Imported 1 \\| Duplicate PCM skipped 2 \\| Failed 1\\nSession: ([0-9a-f-]{36})\\nSee log for errors\\.$");
        const QRegularExpressionMatch match = summary.match(message);
        QVERIFY2(match.hasMatch(), qPrintable(message));
        QCOMPARE(logged.size(), 1);
        // Only the failed file is logged, with its path and reason.
        QVERIFY(logged.first().endsWith("\n" + broken + ": Not a RIFF/WAVE file"));

        setFilter("dsClass", "NOISE");
        setFilter("dsSession", match.captured(1));
        // The NOISE class and the new session together narrow the table to the one imported row.
        QCOMPARE(table()->model()->rowCount(), 1);
        const QString stem = cell(0, 12);
        // The WAV is copied byte for byte, without re-encoding.
        QCOMPARE(readBytes(guidedDir + "/" + stem + ".wav"), freshBytes);
        const QJsonObject sidecar = readJson(sidecarPath(stem));
        QCOMPARE(sidecar["source"].toString(), QString("wav_import"));
        QCOMPARE(sidecar["source_file"].toString(), QString("fresh.wav"));
        QCOMPARE(sidecar["class_id"].toString(), QString("c-noise"));
        tab->verify();
        selectStem(stem);
        // A 1 s stereo 44.1 kHz import is flagged short, and also for resampling and channel
        // selection.
        QVERIFY(widget<QPlainTextEdit>("dsDetails")->toPlainText().contains(
            "\nOK \nQuality: Shorter than 1.5 s (padding); Resampling needed; Channel selection needed\n"));
    }

    void importStopsWithoutFilesOrClass()
    {
        const QString fresh = dir.path() + "/fresh.wav";
        fixture::writeFile(fresh, fixture::wavBytes(16000, 1, fixture::tone(16000, 1, 1.0, 500)));
        const QStringList before = filesBelow(datasetDir);
        // The tab's comments say the file dialog is cancelled here, so no class choice is asked.
        tab->importWavs(); // the file dialog is cancelled
        QVERIFY(prompts.choicesShown.isEmpty());
        prompts.files.enqueue({fresh});
        tab->importWavs(); // the class choice is cancelled
        QCOMPARE(prompts.choicesShown.size(), 1);
        QCOMPARE(filesBelow(datasetDir), before);
        // Cancelling either dialog writes nothing and shows no message.
        QVERIFY(prompter.shown().isEmpty());
    }

    void importCancelStopsAfterTheCurrentFile()
    {
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << dir.path() + QString("/new%1.wav").arg(i);
            fixture::writeFile(files.last(), fixture::wavBytes(16000, 1, fixture::tone(16000, 1, 1.0, 300 + 50 * i)));
        }
        prompts.files.enqueue(files);
        prompts.choices.enqueue("GO");
        QString label;
        // Cancelling once the first file is done lets only that file land.
        connect(tab.get(), &DatasetTab::progressStep, this, [&](int done, int total) {
            auto *progress = content->findChild<QProgressDialog *>("dsProgress");
            label = progress->labelText();
            QCOMPARE(total, 3);
            QCOMPARE(progress->maximum(), 3);
            if (done == 1)
                progress->cancel();
        });
        tab->importWavs();
        QCOMPARE(label, QString("Importing WAV files..."));
        QVERIFY(prompter.messageTexts().first().startsWith("Imported 1 | Duplicate PCM skipped 0 | Failed 0\n"));
        // The table shows the seven fixture records plus the one import.
        QCOMPARE(table()->model()->rowCount(), 8);
    }

    void importRefusesALinkedGuidedFolder()
    {
        // The guided folder is replaced by a symbolic link to a real folder.
        QVERIFY(QDir().rename(guidedDir, dir.path() + "/real-guided"));
        QVERIFY(QFile::link(dir.path() + "/real-guided", guidedDir));
        tab->refreshIndex(false);
        const QString fresh = dir.path() + "/fresh.wav";
        fixture::writeFile(fresh, fixture::wavBytes(16000, 1, fixture::tone(16000, 1, 1.0, 500)));
        prompts.files.enqueue({fresh});
        prompts.choices.enqueue("GO");
        tab->importWavs();
        QCOMPARE(prompter.titles(), QStringList{"Dataset"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Cannot create/use guided directory."});
        // The real folder still holds its 13 files, six pairs plus z9.wav, and nothing was added.
        QCOMPARE(filesBelow(dir.path() + "/real-guided").size(), 13);
    }

    // ---- Relabel and exclusion

    void relabelRewritesTheSidecarOnly()
    {
        const QByteArray wav = readBytes(guidedDir + "/a1.wav");
        selectStem("a1");
        prompts.choices.enqueue("HALT");
        QSignalSpy changed(tab.get(), &DatasetTab::datasetChanged);
        button("dsRelabel")->click();
        // The class choice starts at GO, a1's current class.
        QCOMPARE(prompts.choicesShown.first().initial, 0);
        const QJsonObject sidecar = readJson(sidecarPath("a1"));
        QCOMPARE(sidecar["class_id"].toString(), QString("c-halt"));
        QCOMPARE(sidecar["class_name"].toString(), QString("HALT"));
        QVERIFY(sidecar.contains("label_modified_utc"));
        // Relabelling touches only the sidecar, never the WAV bytes.
        QCOMPARE(readBytes(guidedDir + "/a1.wav"), wav);
        QCOMPARE(logged, QStringList{"Dataset relabel: a1"});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(cell(0, 0), QString("HALT"));
        // The edited record stays selected in row 0, and that row now shows HALT.
        QCOMPARE(tab->selectedRecord(), 0);
    }

    void relabelToTheSameClassChangesNothing()
    {
        const QByteArray before = readBytes(sidecarPath("a1"));
        selectStem("a1");
        prompts.choices.enqueue("GO");
        // Choosing the current class is a no-op: no write, no log, no message.
        tab->relabel();
        QCOMPARE(readBytes(sidecarPath("a1")), before);
        QVERIFY(logged.isEmpty());
        QVERIFY(prompter.shown().isEmpty());
    }

    void exclusionToggles()
    {
        selectStem("a1");
        // Each click flips the sidecar's excluded flag, and column 9 of the table follows it.
        button("dsExclude")->click();
        QCOMPARE(readJson(sidecarPath("a1"))["excluded"].toBool(), true);
        QCOMPARE(cell(0, 9), QString("Excluded"));
        button("dsExclude")->click();
        QCOMPARE(readJson(sidecarPath("a1"))["excluded"].toBool(), false);
        QCOMPARE(cell(0, 9), QString("Active"));
        QCOMPARE(logged, QStringList({"Dataset exclusion changed: a1", "Dataset exclusion changed: a1"}));
    }

    void editsRefuseASidecarChangedOnDisk_data()
    {
        QTest::addColumn<bool>("relabel");
        QTest::newRow("relabel") << true;
        QTest::newRow("exclude") << false;
    }

    void editsRefuseASidecarChangedOnDisk()
    {
        QFETCH(bool, relabel);
        selectStem("a1");
        // Changing the session inside the sidecar after selection makes the on-disk metadata
        // differ from the index.
        const QByteArray edited = readBytes(sidecarPath("a1")).replace("\"s1\"", "\"s9\"");
        fixture::writeFile(sidecarPath("a1"), edited);
        // The choice is queued for the relabel row and is not used by the exclude row.
        prompts.choices.enqueue("HALT");
        if (relabel)
            tab->relabel();
        else
            tab->toggleExclusion();
        QCOMPARE(prompter.titles(), QStringList{"Dataset"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Metadata changed on disk. Refresh before editing."});
        // The refusal leaves the file exactly as the test rewrote it.
        QCOMPARE(readBytes(sidecarPath("a1")), edited);
        QVERIFY(logged.isEmpty());
    }

    // ---- Trash

    void trashMovesThePairAfterYes()
    {
        selectStem("a2");
        prompter.answerButton(QMessageBox::Yes);
        // The question defaults to No and says that nothing is deleted permanently.
        button("dsTrash")->click();
        const auto &question = prompter.shown().first();
        QCOMPARE(question.title, QString("Dataset"));
        QCOMPARE(question.text, QString("Move this sample to dataset/trash?\na2\nNo file will be permanently deleted."));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        const QStringList trashed = filesBelow(datasetDir + "/trash");
        QCOMPARE(trashed.size(), 2);
        // Each trash move gets its own subfolder, which holds both files of the pair.
        const QString folder = trashed.first().section('/', 0, 0);
        QCOMPARE(trashed, QStringList({folder + "/a2.json", folder + "/a2.wav"}));
        QCOMPARE(logged, QStringList{"Dataset moved to trash: " + QDir(datasetDir + "/trash/" + folder).absolutePath()});
        // After the move, a2 is gone from the listing.
        QCOMPARE(listedStems(), QStringList({"a1", "b1", "c1", "d1", "e1", "z9"}));
    }

    void trashKeepsThePairAfterNo()
    {
        selectStem("a2");
        prompter.answerButton(QMessageBox::No);
        tab->moveToTrash();
        // Answering No creates no trash folder at all.
        QVERIFY(!QDir(datasetDir + "/trash").exists());
        QCOMPARE(table()->model()->rowCount(), 7);
    }

    void trashMovesALoneWav()
    {
        selectStem("z9");
        prompter.answerButton(QMessageBox::Yes);
        // A WAV without a sidecar is trashed on its own, as one file.
        tab->moveToTrash();
        const QStringList trashed = filesBelow(datasetDir + "/trash");
        QCOMPARE(trashed.size(), 1);
        QVERIFY(trashed.first().endsWith("/z9.wav"));
    }

    void trashRefusesASidecarChangedOnDisk()
    {
        selectStem("a2");
        // Even an appended space counts as a change on disk, so the move is refused.
        fixture::writeFile(sidecarPath("a2"), readBytes(sidecarPath("a2")) + " ");
        prompter.answerButton(QMessageBox::Yes);
        tab->moveToTrash();
        QCOMPARE(prompter.messageTexts().last(), QString("Metadata changed on disk; refresh first."));
        QVERIFY(QFile::exists(guidedDir + "/a2.wav"));
        QVERIFY(filesBelow(datasetDir + "/trash").isEmpty());
    }
};

// QTEST_MAIN supplies main() and runs every private slot, with init and cleanup around each one.
QTEST_MAIN(DatasetMaintenanceTest)
#include "tst_datasetmaintenance.moc"
