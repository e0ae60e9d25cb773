/*
 * Qt Test cases drive a DatasetTab that the harness builds over a fixture dataset of seven
 * records, a1 to z9, where z9 has no readable JSON sidecar. The tests check the table's columns,
 * sorting, filters, summary and details text, which actions are enabled, verification with its
 * progress dialog and cancellation, playback and the hand-off to analysis. Each test starts from a
 * freshly written dataset and ends with the tab torn down. The harness helpers (listedStems, cell,
 * column, setFilter, selectStem) read the table in its current view order. Refusals show up as the
 * titles and messages recorded by the scripted prompter.
 */
#include "DatasetTabHarness.h"

#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSignalSpy>

class DatasetTabTest : public DatasetTabHarness
{
    Q_OBJECT

private slots:
    // The dataset is rebuilt before every test, so files that one test deletes or overwrites never
    // carry over into the next.
    void init() { setUpDataset(); }
    void cleanup() { tearDownTab(); }

    void tableListsEveryRecordInIndexOrder()
    {
        // The loop below reads every header, so a column added, dropped or reordered fails this
        // comparison.
        QCOMPARE(table()->model()->columnCount(), 13);
        QStringList headers;
        for (int c = 0; c < 13; ++c)
            headers << table()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Class", "Session", "Duration (s)", "Hz", "Ch", "RMS dBFS", "Peak dBFS",
                                       "Clipped", "Split", "State", "Integrity", "UTC", "Sample ID"}));
        // Before any sort, rows follow the index, which for these fixtures is the same as stem
        // order.
        QCOMPARE(listedStems(), QStringList({"a1", "a2", "b1", "c1", "d1", "e1", "z9"}));
        // Integrity reads "Not checked" until verify() runs, and a1 carries the duplicate-hash
        // note because it shares its PCM with d1 (row 4, checked below).
        const QStringList a1 = {"GO", "s1", "2", "16000", "1", "-15.3 dBFS", "-12.2 dBFS", "0", "unassigned",
                                "Active", "Not checked | duplicate PCM hash", "2026-01-02T03:04:05.000Z", "a1"};
        // A record with no usable metadata leaves its format fields empty and its levels as "--",
        // but it keeps its stem as the Sample ID and its split as unassigned.
        const QStringList z9 = {"--", "", "", "", "", "--", "--", "", "unassigned", "Invalid",
                                "FAILED | Missing/unreadable/oversized JSON", "", "z9"};
        for (int c = 0; c < 13; ++c) {
            QCOMPARE(cell(0, c), a1.at(c));
            QCOMPARE(cell(6, c), z9.at(c));
        }
        // State separates the one excluded record (e1) and the one invalid record (z9) from the
        // five active ones.
        QCOMPARE(column(9), QStringList({"Active", "Active", "Active", "Active", "Active", "Excluded", "Invalid"}));
        // b1 lasts 1 s and c1 lasts 3 s; these durations trigger the short and long quality flags
        // seen after verification.
        QCOMPARE(cell(2, 2), QString("1"));
        QCOMPARE(cell(3, 2), QString("3"));
        QCOMPARE(cell(4, 10), QString("Not checked | duplicate PCM hash"));
        QCOMPARE(cell(1, 10), QString("Not checked"));
        // The label shows native separators while its tooltip keeps the path exactly as given.
        QCOMPARE(text("dsPath"), QDir::toNativeSeparators(datasetDir));
        QCOMPARE(widget<QLabel>("dsPath")->toolTip(), datasetDir);
        QCOMPARE(text("dsSplitStatus"), QString("Split: not assigned. Use Quality report, then Prepare split."));
    }

    void numericColumnsSortByValue()
    {
        // A text sort would put "8000" after "48000"; here 8000 comes first, which proves a
        // numeric sort, and z9's empty value sorts ahead of every number.
        table()->sortByColumn(3, Qt::AscendingOrder);
        QCOMPARE(column(3), QStringList({"", "8000", "16000", "16000", "16000", "16000", "48000"}));
        table()->sortByColumn(2, Qt::DescendingOrder);
        // Sorted descending, the longest durations come first and z9's empty duration ends up
        // last.
        QCOMPARE(column(2).mid(0, 2), QStringList({"3", "2"}));
        QCOMPARE(column(2).last(), QString());
        // The stems sort descending as text, so z9 leads.
        table()->sortByColumn(12, Qt::DescendingOrder);
        QCOMPARE(listedStems().first(), QString("z9"));
    }

    // Each row sets all four combo boxes at once, and a record is listed only when it matches
    // every filter.
    void filtersListMatchingRecords_data()
    {
        QTest::addColumn<QString>("classFilter");
        QTest::addColumn<QString>("sessionFilter");
        QTest::addColumn<QString>("stateFilter");
        QTest::addColumn<QString>("splitFilter");
        QTest::addColumn<QStringList>("stems");
        QTest::newRow("all") << "All classes" << "All sessions" << "All states" << "All splits"
                             << QStringList{"a1", "a2", "b1", "c1", "d1", "e1", "z9"};
        QTest::newRow("class") << "GO" << "All sessions" << "All states" << "All splits"
                               << QStringList{"a1", "b1", "d1"};
        QTest::newRow("session") << "All classes" << "s3" << "All states" << "All splits" << QStringList{"c1", "e1"};
        QTest::newRow("class and session") << "HALT" << "s1" << "All states" << "All splits" << QStringList{"a2"};
        QTest::newRow("excluded") << "All classes" << "All sessions" << "Excluded" << "All splits"
                                  << QStringList{"e1"};
        QTest::newRow("invalid") << "All classes" << "All sessions" << "Invalid" << "All splits"
                                 << QStringList{"z9"};
        // The roles file written by the test marks s2 as validation, so this row lists the two
        // records in s2.
        QTest::newRow("reserved role") << "All classes" << "All sessions" << "All states" << "validation"
                                       << QStringList{"b1", "d1"};
        // Unassigned together with Active drops b1 and d1 (reserved to validation) and also e1
        // (excluded) and z9 (invalid).
        QTest::newRow("unassigned") << "All classes" << "All sessions" << "Active" << "unassigned"
                                    << QStringList{"a1", "a2", "c1"};
        // No NOISE record belongs to s1, so the list is empty and the summary should report
        // Visible 0.
        QTest::newRow("nothing") << "NOISE" << "s1" << "All states" << "All splits" << QStringList{};
    }

    void filtersListMatchingRecords()
    {
        QFETCH(QString, classFilter);
        QFETCH(QString, sessionFilter);
        QFETCH(QString, stateFilter);
        QFETCH(QString, splitFilter);
        QFETCH(QStringList, stems);
        // The roles file has to exist before the rescan; the rescan is what reads it into the
        // split column and the split filter.
        fixture::writeFile(datasetDir + "/session_roles.json", R"({"schema": 1, "roles": {"s2": "validation"}})");
        tab->refreshIndex(false);
        setFilter("dsClass", classFilter);
        setFilter("dsSession", sessionFilter);
        setFilter("dsState", stateFilter);
        setFilter("dsSplitFilter", splitFilter);
        QCOMPARE(listedStems(), stems);
        // Only the Visible count follows the filters, and the separators around it keep, for
        // example, "Visible 1" from matching "Visible 12".
        QVERIFY(text("dsSummary").contains(QString("| Visible %1 |").arg(stems.size())));
    }

    // A session id is shown by its first eight characters; the tooltip says which session it is.
    void sessionColumnShowsAShortIdWithTheSessionLabel()
    {
        const QString session = "3f2a9c1e-0b1d-4c55-9a0e-1234567890ab";
        addSample({"u1", "c-go", "GO", session, 16000, 1, fixture::tone(16000, 1, 2.0, 500),
                   QJsonObject{{"speaker", "Marco"}}});
        tab->refreshIndex(false);
        const int row = listedStems().indexOf("u1");
        QVERIFY(row >= 0);
        QCOMPARE(cell(row, 1), QString("3f2a9c1e"));
        // The tooltip's first line joins the short id, the role, a time and the sidecar's speaker
        // with " | ", and its second line holds the full session id.
        QCOMPARE(table()->model()->index(row, 1).data(Qt::ToolTipRole).toString(),
                 "3f2a9c1e | no role | 2026-01-02 03:04 | Marco\n" + session);
        // An id that is already short, such as s1, is shown whole.
        QCOMPARE(cell(0, 1), QString("s1"));
    }

    void filterChoicesSurviveARescan()
    {
        // Each combo box holds its "All" entry plus three values: GO, HALT and NOISE, or s1, s2
        // and s3.
        QCOMPARE(widget<QComboBox>("dsClass")->count(), 4);
        QCOMPARE(widget<QComboBox>("dsSession")->count(), 4);
        setFilter("dsClass", "HALT");
        setFilter("dsSession", "s3");
        // With HALT and s3 chosen, only e1 stays visible, so it is the record selected here.
        selectStem("e1");
        tab->refreshIndex(false);
        QCOMPARE(widget<QComboBox>("dsClass")->currentText(), QString("HALT"));
        // The item data holds the raw session id, while the shown text is the labelled form.
        QCOMPARE(widget<QComboBox>("dsSession")->currentData().toString(), QString("s3"));
        QCOMPARE(widget<QComboBox>("dsSession")->currentText(), QString("s3 | no role | 2026-01-02 03:04"));
        // selectedRecord() returns e1's position in the full index (5), not its visible row (0).
        QCOMPARE(tab->selectedRecord(), 5);
        QCOMPARE(table()->model()->index(0, 1).data(Qt::ToolTipRole).toString(),
                 QString("s3 | no role | 2026-01-02 03:04\ns3"));
        // A session that disappeared falls back to all sessions.
        QVERIFY(QFile::remove(sidecarPath("c1")) && QFile::remove(sidecarPath("e1")));
        tab->refreshIndex(false);
        QCOMPARE(widget<QComboBox>("dsSession")->currentText(), QString("All sessions"));
        // Dropping the session filter also clears the selection.
        QCOMPARE(tab->selectedRecord(), -1);
    }

    void splitColumnShowsReservedRoles()
    {
        fixture::writeFile(datasetDir + "/session_roles.json",
                           R"({"schema": 1, "roles": {"s2": "validation", "s3": "test"}})");
        tab->refreshIndex(false);
        // s2 maps to validation (b1, d1) and s3 maps to test (c1). e1 is in s3 but is excluded, so
        // it stays unassigned.
        QCOMPARE(column(8), QStringList({"unassigned", "unassigned", "validation", "test", "validation",
                                         "unassigned", "unassigned"}));
        const QString reserved = "Reserved session role only; final split plan is not valid yet.";
        QCOMPARE(table()->model()->index(2, 8).data(Qt::ToolTipRole).toString(), reserved);
        // Only reserved roles get an explanatory tooltip; the excluded row and the plain
        // unassigned row get none.
        QVERIFY(table()->model()->index(5, 8).data(Qt::ToolTipRole).isNull()); // excluded
        QVERIFY(table()->model()->index(0, 8).data(Qt::ToolTipRole).isNull());
        // The status line counts reserved sessions (s2 and s3 make 2) and warns that this is not a
        // final split.
        QCOMPARE(text("dsSplitStatus"), QString("Split: not assigned. Use Quality report, then Prepare split. | 2 "
                                                "reserved session(s); not a final split."));
    }

    void summaryCountsRecordsAndClasses()
    {
        // The class tally counts active records only: HALT:1 counts a2 but not the excluded e1.
        QCOMPARE(text("dsSummary"), QString("Total 7 | Active 5 | Excluded 1 | Invalid 1 | Visible 7 | Full "
                                            "verification not completed\nGO:3  HALT:1  NOISE:1"));
        setFilter("dsState", "Active");
        // Filtering to Active changes only the Visible count; every other total is computed over
        // the whole index.
        QCOMPARE(text("dsSummary"), QString("Total 7 | Active 5 | Excluded 1 | Invalid 1 | Visible 5 | Full "
                                            "verification not completed\nGO:3  HALT:1  NOISE:1"));
    }

    void detailsShowTheSelectedRecord()
    {
        // With nothing selected, the details pane stays empty.
        QCOMPARE(widget<QPlainTextEdit>("dsDetails")->toPlainText(), QString());
        selectStem("b1");
        const QString shown = widget<QPlainTextEdit>("dsDetails")->toPlainText();
        // The details start with the WAV path, the integrity text, the quality flags and the
        // effective split. The sidecar JSON follows, pretty-printed with four-space indents. b1's
        // session has no role file here, so its reserved role reads "automatic".
        const QString head = guidedDir + "/b1.wav\nNot checked \nQuality: No flags or not checked\nEffective split: "
                                         "unassigned | Reserved session role: automatic\n{";
        QVERIFY2(shown.startsWith(head), qPrintable(shown));
        QVERIFY(shown.contains("    \"sample_id\": \"b1\""));
        selectStem("z9");
        // For an invalid record the failure reason follows "FAILED" directly on the second line.
        QVERIFY(widget<QPlainTextEdit>("dsDetails")->toPlainText().startsWith(
            guidedDir + "/z9.wav\nFAILED Missing/unreadable/oversized JSON\n"));
    }

    void actionsFollowSelectionAndProjectState_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QStringList>("enabled");
        // These actions stay enabled with no selection; each row below lists exactly what becomes
        // enabled beyond them.
        const QStringList always = {"dsRefresh", "dsVerify", "dsQuality", "dsManifest", "dsImport", "dsBuildSplit",
                                    "dsRole"};
        QTest::newRow("no selection") << QString() << false << always;
        QTest::newRow("valid") << "a1" << false
                               << always + QStringList{"dsPlay", "dsAnalyze", "dsRelabel", "dsExclude", "dsTrash"};
        QTest::newRow("excluded") << "e1" << false
                                  << always + QStringList{"dsPlay", "dsAnalyze", "dsRelabel", "dsExclude", "dsTrash"};
        // An invalid record can only be trashed, so play, analyze, relabel and exclude stay
        // disabled.
        QTest::newRow("invalid") << "z9" << false << always + QStringList{"dsTrash"};
        // Unsaved project edits disable everything except refresh, even with a valid record
        // selected.
        QTest::newRow("unsaved project") << "a1" << true << QStringList{"dsRefresh"};
    }

    void actionsFollowSelectionAndProjectState()
    {
        QFETCH(QString, stem);
        QFETCH(bool, modified);
        QFETCH(QStringList, enabled);
        if (modified) // the project is edited after the scan; the next selection sees it
            renameEdited(workbench->project(), "Changed");
        if (!stem.isEmpty())
            selectStem(stem);
        const char *actions[] = {"dsRefresh", "dsVerify", "dsPlay", "dsStop", "dsAnalyze", "dsQuality", "dsManifest",
                                 "dsImport", "dsRelabel", "dsExclude", "dsTrash", "dsBuildSplit", "dsRole",
                                 "dsUpdateSplit"};
        // Every action is checked in both directions: enabled exactly when it is listed, so dsStop
        // and dsUpdateSplit must be disabled in every row.
        for (const char *name : actions)
            QVERIFY2(button(name)->isEnabled() == enabled.contains(name), name);
    }

    void unsavedProjectShowsNoDataset()
    {
        // After an unsaved edit, the rescan refuses to show the dataset: the path label asks for a
        // saved project and the table is emptied.
        renameEdited(workbench->project(), "Changed");
        tab->refreshIndex(false);
        QCOMPARE(text("dsPath"), QString("Open/save a project with an existing dataset directory."));
        QCOMPARE(table()->model()->rowCount(), 0);
        // Verification is refused too, with one prompt titled Dataset.
        tab->verify();
        QCOMPARE(prompter.titles(), QStringList{"Dataset"});
        QCOMPARE(prompter.messageTexts(), QStringList{kEditRefusal});
    }

    void projectEventsRescan()
    {
        // Writing a sample to disk alone does not refresh the table; the count stays at 7 until a
        // project event triggers a rescan.
        addSample({"f1", "c-go", "GO", "s4", 16000, 1, fixture::tone(16000, 1, 2.0, 1000), {}});
        QCOMPARE(table()->model()->rowCount(), 7);
        // A project save triggers a rescan, which picks up f1.
        workbench->project().saved(dir.path() + "/demo.snx.json", project);
        QCOMPARE(table()->model()->rowCount(), 8);
        // Entering the tab rescans again and keeps the same 8 rows.
        tab->enterTab();
        QCOMPARE(table()->model()->rowCount(), 8);
    }

    void indexRebuiltElsewhereIsShown()
    {
        selectStem("c1");
        setFilter("dsClass", "NOISE");
        addSample({"c0", "c-noise", "NOISE", "s4", 16000, 1, fixture::tone(16000, 1, 2.0, 1000), {}});
        // The index is refreshed through the workbench, not the tab, and the tab still picks up
        // the change while keeping its NOISE filter and its selection.
        QVERIFY(workbench->dataset().refresh(datasetDir, project.classes, false));
        QCOMPARE(listedStems(), QStringList({"c0", "c1"}));
        // c0 sorts before c1, which moves c1's index position from 3 to 4.
        QCOMPARE(tab->selectedRecord(), 4);
        // s4 is new, so the session combo grows from 4 to 5 entries.
        QCOMPARE(widget<QComboBox>("dsSession")->count(), 5);
    }

    void verificationChecksEveryWav()
    {
        // progressStep is emitted once per WAV with (done, total), so seven records give seven
        // steps ending at {7, 7}.
        QSignalSpy steps(tab.get(), &DatasetTab::progressStep);
        tab->verify();
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(steps.size(), 7);
        QCOMPARE(steps.last(), QVariantList({7, 7}));
        // After the run, the busy flag is cleared and no progress dialog is left behind.
        QVERIFY(!workbench->busy().datasetOperation);
        QVERIFY(content->findChild<QProgressDialog *>() == nullptr);
        // Verification replaces "Not checked" with OK but keeps the duplicate-hash note on a1 and
        // d1; z9 still fails on its sidecar.
        QCOMPARE(column(10), QStringList({"OK | duplicate PCM hash", "OK", "OK", "OK", "OK | duplicate PCM hash",
                                          "OK", "FAILED | Missing/unreadable/oversized JSON"}));
        QVERIFY(text("dsSummary").contains("| Full verification completed\n"));
        selectStem("c1");
        // c1 lasts 3 s at 48000 Hz with 2 channels, so it gets all three flags: long, resampling
        // and channel selection.
        QVERIFY(widget<QPlainTextEdit>("dsDetails")->toPlainText().contains(
            "\nOK \nQuality: Longer than 2.5 s (crop review); Resampling needed; Channel selection needed\n"));
        selectStem("b1");
        QVERIFY(widget<QPlainTextEdit>("dsDetails")->toPlainText().contains(
            "\nQuality: Shorter than 1.5 s (padding); Resampling needed\n"));
    }

    void verificationFindsChangedPcm()
    {
        // One byte of a2's WAV is overwritten while its sidecar keeps the old PCM hash.
        QFile wav(guidedDir + "/a2.wav");
        QVERIFY(wav.open(QIODevice::ReadWrite));
        wav.seek(100);
        wav.write("\x7f");
        wav.close();
        tab->refreshIndex(false);
        // A rescan does not hash the PCM, so the change goes unnoticed until verify() runs.
        QCOMPARE(cell(1, 10), QString("Not checked"));
        tab->verify();
        QCOMPARE(cell(1, 10), QString("FAILED | PCM SHA256 mismatch"));
        // A hash mismatch makes the record invalid, not just its integrity cell.
        QCOMPARE(cell(1, 9), QString("Invalid"));
    }

    void cancelledVerificationLeavesTheRestNotChecked()
    {
        QProgressDialog *seen = nullptr;
        // At the second step the dialog must already exist with the settings checked below;
        // cancelling it there stops the run after two records.
        connect(tab.get(), &DatasetTab::progressStep, this, [&](int done, int) {
            if (done != 2)
                return;
            seen = content->findChild<QProgressDialog *>("dsProgress");
            QVERIFY(seen);
            QVERIFY(workbench->busy().datasetOperation);
            QCOMPARE(seen->labelText(), QString("Verifying dataset WAV files..."));
            QCOMPARE(seen->windowModality(), Qt::WindowModal);
            QCOMPARE(seen->minimumDuration(), 500);
            QCOMPARE(seen->maximum(), 7);
            QVERIFY(!seen->autoClose() && !seen->autoReset());
            seen->cancel();
        });
        tab->verify();
        QVERIFY(seen);
        // a1 and a2 were verified before the cancel; every later record keeps "Not checked".
        QCOMPARE(column(10).mid(0, 4), QStringList({"OK | duplicate PCM hash", "OK", "Not checked", "Not checked"}));
        QVERIFY(text("dsSummary").contains("| Full verification not completed\n"));
        QVERIFY(!workbench->busy().datasetOperation);
    }

    void requestsDuringVerificationAreRefused()
    {
        bool refused = false;
        // At the third step a rescan and a quality report are both attempted while verification is
        // still running.
        connect(tab.get(), &DatasetTab::progressStep, this, [&](int done, int) {
            if (done != 3)
                return;
            refused = !tab->refreshIndex(false);
            // The filter change is not applied at once; it takes effect only when verification
            // finishes.
            setFilter("dsState", "Invalid"); // no refill while the scan runs
            tab->qualityReport();
        });
        tab->verify();
        QVERIFY(refused);
        // Only the quality report produces a prompt; the refused rescan shows up only through its
        // false return value.
        QCOMPARE(prompter.messageTexts(), QStringList{kEditRefusal});
        QVERIFY(prompts.detailsShown.isEmpty());
        QVERIFY(text("dsSummary").contains("| Full verification completed\n"));
        // The Invalid filter, applied after the run, leaves only z9, because a2 is untouched in
        // this test.
        QCOMPARE(listedStems(), QStringList{"z9"});
    }

    void playSendsTheDataChunk()
    {
        selectStem("c1");
        // Stop stays disabled until playback starts.
        QVERIFY(!button("dsStop")->isEnabled());
        button("dsPlay")->click();
        QCOMPARE(audio->starts, 1);
        // The format comes from c1's data chunk (48000 Hz, 2 channels), not from any default.
        QCOMPARE(audio->played.sampleRate, 48000u);
        QCOMPARE(audio->played.channels, 2u);
        QCOMPARE(audio->played.pcm, samples["c1"].pcm);
        // The sample is the Recording clip now: saved, without a file, labelled for review.
        const AudioStation &station = workbench->audio();
        QCOMPARE(station.clip().pcm, samples["c1"].pcm);
        QVERIFY(!station.isClipUnsaved());
        QVERIFY(station.recorder().path().isEmpty());
        QCOMPARE(station.recorder().sourceText(), "Dataset review: " + samples["c1"].stem);
        QVERIFY(tab->isPlaying());
        QVERIFY(button("dsStop")->isEnabled());
        // While playing, refresh and play are disabled, so only stop can end playback.
        QVERIFY(!button("dsRefresh")->isEnabled());
        QVERIFY(!button("dsPlay")->isEnabled());
        tab->play(); // refused while playing
        QCOMPARE(prompter.messageTexts(), QStringList{kEditRefusal});
        button("dsStop")->click();
        // Stopping passes a reason string to the audio backend.
        QCOMPARE(audio->stopReasons, QStringList{"Dataset playback stopped"});
        QVERIFY(!tab->isPlaying());
        QVERIFY(!button("dsStop")->isEnabled());
        QVERIFY(button("dsPlay")->isEnabled());
    }

    void playRefusesAChangedWav()
    {
        QVERIFY(QFile::remove(guidedDir + "/a2.wav"));
        // The replacement WAV has the same format but a different tone, so only the PCM hash check
        // in play() can catch it, and nothing reaches the audio backend.
        fixture::writeFile(guidedDir + "/a2.wav", fixture::wavBytes(16000, 1, fixture::tone(16000, 1, 2.0, 661)));
        selectStem("a2");
        tab->play();
        QCOMPARE(audio->starts, 0);
        QCOMPARE(prompter.titles(), QStringList{"Dataset"});
        QCOMPARE(prompter.messageTexts(), QStringList{"PCM SHA256 mismatch"});
    }

    void playbackRefusalIsShown()
    {
        // The backend's own refusal text is shown under the "WAV playback" title, and the tab does
        // not enter the playing state.
        audio->refusal = "No audio output device.";
        selectStem("a1");
        tab->play();
        QCOMPARE(prompter.titles(), QStringList{"WAV playback"});
        QCOMPARE(prompter.messageTexts(), QStringList{"No audio output device."});
        QVERIFY(!tab->isPlaying());
    }

    void analyzeSendsTheSample()
    {
        // The signal carries the PCM, sample rate, channel count and a "class | path" label, in
        // that order.
        QSignalSpy sent(tab.get(), &DatasetTab::analysisRequested);
        selectStem("c1");
        button("dsAnalyze")->click();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0).toByteArray(), samples["c1"].pcm);
        QCOMPARE(sent.at(0).at(1).toUInt(), 48000u);
        QCOMPARE(sent.at(0).at(2).toUInt(), 2u);
        QCOMPARE(sent.at(0).at(3).toString(), "NOISE | " + guidedDir + "/c1.wav");
    }

    void analyzeRefusesMetadataThatDisagrees()
    {
        QJsonObject sidecar = fixture::sidecarOf(samples["a1"]);
        // a1 lasts 2 s at 16000 Hz mono, which is 32000 frames, so a sidecar value of 31999
        // disagrees with the WAV by one frame.
        sidecar["frames"] = 31999;
        fixture::writeFile(sidecarPath("a1"), QJsonDocument(sidecar).toJson());
        tab->refreshIndex(false);
        QSignalSpy sent(tab.get(), &DatasetTab::analysisRequested);
        selectStem("a1");
        tab->analyze();
        QCOMPARE(sent.size(), 0);
        QCOMPARE(prompter.titles(), QStringList{"Signal Analysis"});
        QCOMPARE(prompter.messageTexts(), QStringList{"PCM format/length differs from metadata"});
    }

    void linkedWavIsNeitherAnalysedNorPlayed()
    {
        selectStem("a1");
        // The real WAV is moved out after a1 is selected, and a symbolic link takes its place at
        // the same path.
        QVERIFY(QFile::rename(guidedDir + "/a1.wav", dir.path() + "/a1.wav"));
        QVERIFY(QFile::link(dir.path() + "/a1.wav", guidedDir + "/a1.wav"));
        tab->analyze();
        tab->play();
        // Analyze runs before play, so the prompts come in that order, and neither action reaches
        // the audio backend.
        QCOMPARE(prompter.titles(), QStringList({"Signal Analysis", "Dataset"}));
        QCOMPARE(prompter.messageTexts(), QStringList({"Symbolic link not supported", "Symbolic link not supported"}));
        QCOMPARE(audio->starts, 0);
    }
};

// QTEST_MAIN supplies main() and runs every private slot; the moc include is needed because
// Q_OBJECT sits in this .cpp file.
QTEST_MAIN(DatasetTabTest)
#include "tst_datasettab.moc"
