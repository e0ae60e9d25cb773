/*
 * Drives the Dataset tab through preparing, previewing, saving, refusing and updating a split, and
 * through assigning session roles. Each test checks the message boxes, the plan and role files,
 * the log lines, the split status text and the role column. init rebuilds the nine samples before
 * every test and routes Workbench::logLine into logged, so each test sees only its own log lines.
 * savePlan is the shared step that writes a default plan and then clears the prompter and the log,
 * so later assertions start empty. The refusal tests are table-driven: each _data row names a
 * setup branch, and the body checks the last message and that nothing was written or logged.
 */
#include "DatasetTabHarness.h"

#include <QSignalSpy>
#include <QSpinBox>

namespace {

// Trailer ending every preview message; replacingAPlanIsWarned shows that kReplaceWarning follows
// it once a plan already exists.
const QString kPreviewEnd =
    "\n\nSessions and identical PCM stay together. Actual ratios may differ from target. Save this split?";
const QString kReplaceWarning =
    "\nWARNING: replaces the existing plan. Do not change a held-out test after evaluating a model on it.";
// Exact status once a saved plan no longer matches the index; newTrainSessionUpdatesTheSavedPlan
// expects a longer text that starts with these words.
const QString kStale = "Split: stale or invalid plan. Review dataset and prepare a new split explicitly.";

} // namespace

// The split controls: Prepare split with its preview and confirmation, the Session role dialog and the
// split status. The dataset holds one sample of each class (GO, HALT, NOISE) in each of the sessions
// t1, t2 and t3; the stems are the class letter and the session number (g1, h1, n1, g2, ...).
class DatasetSplitTest : public DatasetTabHarness
{
    Q_OBJECT

    QStringList logged;

    // Most tests check only whether this file exists; replacingAPlanIsWarned compares its bytes
    // before and after.
    QString planPath() { return datasetDir + "/split_plan.json"; }
    QString rolesPath() { return datasetDir + "/session_roles.json"; }
    void setSpin(const char *name, int value) { widget<QSpinBox>(name)->setValue(value); }
    // Wraps the given roles object in the schema 1 envelope, then refreshes the index so the
    // status text and the role column are checked against the new file.
    void writeRoles(const QByteArray &roles)
    {
        fixture::writeFile(rolesPath(), R"({"schema": 1, "roles": )" + roles + "}");
        tab->refreshIndex(false);
    }
    // Returns only the "roles" object; a missing or unreadable file gives an empty object, which
    // comparisons read as no roles.
    QJsonObject rolesOnDisk()
    {
        QFile file(rolesPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()["roles"].toObject()
                                              : QJsonObject();
    }
    // Saves a plan with the default targets and seed.
    void savePlan()
    {
        // Yes answers the preview question. Clearing the prompter and the log afterwards leaves
        // the caller's assertions seeing only what happens after the plan is saved.
        prompter.answerButton(QMessageBox::Yes);
        tab->prepareSplit();
        QVERIFY(QFile::exists(planPath()));
        prompter.clear();
        logged.clear();
    }

private slots:
    void init()
    {
        setUpDataset();
        // Empties the guided folder so the dataset holds only the nine samples added below.
        QVERIFY(QDir(guidedDir).removeRecursively() && QDir().mkpath(guidedDir));
        samples.clear();
        const struct {
            const char *letter;
            const char *id;
            const char *name;
        } classes[] = {{"g", "c-go", "GO"}, {"h", "c-halt", "HALT"}, {"n", "c-noise", "NOISE"}};
        // The frequency grows by 37 before each use (337, 374, … 633), so no two samples share
        // PCM; identical PCM would join sessions into one group, as kPreviewEnd says.
        int frequency = 300;
        for (int session = 1; session <= 3; ++session)
            for (const auto &c : classes)
                addSample({QString(c.letter) + QString::number(session), c.id, c.name, "t" + QString::number(session),
                           16000, 1, fixture::tone(16000, 1, 2.0, frequency += 37), {}});
        tab->refreshIndex(false);
        logged.clear();
        // Connected after the refresh and the clear, so setup log lines are not captured.
        connect(workbench.get(), &Workbench::logLine, this, [this](const QString &line) { logged << line; });
    }
    void cleanup() { tearDownTab(); }

    void controlsStartAtTheirDefaults()
    {
        const struct {
            const char *name;
            int minimum, maximum, value;
        } spins[] = {{"dsTrainPct", 1, 98, 70}, {"dsValPct", 1, 98, 15}, {"dsSeed", 0, 2147483647, 12345}};
        for (const auto &s : spins) {
            auto *box = widget<QSpinBox>(s.name);
            QCOMPARE(box->minimum(), s.minimum);
            QCOMPARE(box->maximum(), s.maximum);
            QCOMPARE(box->value(), s.value);
        }
        QCOMPARE(button("dsBuildSplit")->text(), QString("Prepare split..."));
        QCOMPARE(button("dsRole")->text(), QString("Session role..."));
    }

    void preparedSplitIsSavedAfterYes()
    {
        prompter.answerButton(QMessageBox::Yes);
        button("dsBuildSplit")->click();
        // Two prompts: the preview question, then the "Split" result message.
        QCOMPARE(prompter.titles(), QStringList({"Preview split", "Split"}));
        // No is the default button, so merely pressing Enter on the preview saves nothing.
        QCOMPARE(prompter.shown().first().defaultButton, QMessageBox::No);
        // Three groups under a 70/15/15 target put each whole session in one role, so every class
        // counts 1 / 1 / 1.
        QCOMPARE(prompter.messageTexts().first(),
                 "Target: 70 / 15 / 15 % | Independent groups: 3 | Seed: 12345\nClass | Train / Validation / Test\n"
                 "GO: 1 / 1 / 1\nHALT: 1 / 1 / 1\nNOISE: 1 / 1 / 1\nTotal: 3 / 3 / 3"
                     + kPreviewEnd);
        const QString status = "Split: valid snapshot | train 3 | validation 3 | test 3 | verify WAV before training";
        QCOMPARE(prompter.messageTexts().last(),
                 status + "\nWAVs and sidecars unchanged. Export manifest to produce a current snapshot.");
        QCOMPARE(logged, QStringList{"Dataset split saved: " + planPath()});
        QCOMPARE(text("dsSplitStatus"), status);
        // Column 8 holds the role; three rows per role means one session of three samples each.
        QStringList roles = column(8);
        QCOMPARE(roles.count("train"), 3);
        QCOMPARE(roles.count("validation"), 3);
        QCOMPARE(roles.count("test"), 3);
        // Rows of a saved plan carry no tooltip, unlike rows whose session role is only reserved
        // (see roleOfTheFilteredSession).
        QVERIFY(table()->model()->index(0, 8).data(Qt::ToolTipRole).isNull());
    }

    // A saved plan goes stale when a TRAIN session is recorded; Update split brings it up to date in one step
    // and keeps the verification the rows already had.
    void newTrainSessionUpdatesTheSavedPlan()
    {
        savePlan();
        // Verifying before the plan goes stale lets the later count show that verification
        // survives the refresh.
        tab->verify();
        QCOMPARE(column(10).count("OK"), 9);
        // Update split stays disabled while the plan is valid.
        QVERIFY(!button("dsUpdateSplit")->isEnabled());
        // The role is written before the sample, so session t4 is TRAIN when g4 arrives; only then
        // is the change an update that TRAIN can absorb.
        writeRoles(R"({"t4": "train"})");
        addSample({"g4", "c-go", "GO", "t4", 16000, 1, fixture::tone(16000, 1, 2.0, 900), {}});
        tab->refreshIndex(false);
        QCOMPARE(text("dsSplitStatus"),
                 QString("Split: stale or invalid plan. Review dataset and prepare a new split explicitly. Only new TRAIN "
                         "samples were added since it was saved: Update split adds them to TRAIN and keeps every other "
                         "assignment."));
        QCOMPARE(column(10).count("OK"), 9); // the rows verified before are still verified
        QVERIFY(button("dsUpdateSplit")->isEnabled());
        button("dsUpdateSplit")->click();
        QCOMPARE(logged, QStringList{"Dataset split saved: " + planPath()});
        // Train becomes 4 because exactly one sample, g4, was added.
        QVERIFY(text("dsSplitStatus").startsWith("Split: valid snapshot | train 4 | validation 3 | test 3"));
        QVERIFY(!button("dsUpdateSplit")->isEnabled());
    }

    void sessionsKeepOneRole()
    {
        savePlan();
        // Column 1 is the session ID; collecting each session's roles in a set shows any mix as a
        // size above 1.
        QHash<QString, QSet<QString>> bySession;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            bySession[cell(row, 1)].insert(cell(row, 8));
        QCOMPARE(bySession.size(), 3);
        for (const QSet<QString> &roles : bySession)
            QCOMPARE(roles.size(), 1);
    }

    void previewAnsweredNoWritesNothing()
    {
        // No on the preview stops before the result message and before any write.
        prompter.answerButton(QMessageBox::No);
        tab->prepareSplit();
        QCOMPARE(prompter.titles(), QStringList{"Preview split"});
        QVERIFY(!QFile::exists(planPath()));
        QVERIFY(logged.isEmpty());
    }

    void replacingAPlanIsWarned()
    {
        savePlan();
        QFile plan(planPath());
        QVERIFY(plan.open(QIODevice::ReadOnly));
        const QByteArray before = plan.readAll();
        plan.close();
        // A new seed makes the preview differ. Answering No must leave the old plan byte for byte,
        // while the preview still carries the replace warning.
        setSpin("dsSeed", 7);
        prompter.answerButton(QMessageBox::No);
        tab->prepareSplit();
        QVERIFY(prompter.messageTexts().first().endsWith(kPreviewEnd + kReplaceWarning));
        QVERIFY(prompter.messageTexts().first().contains("| Seed: 7\n"));
        QVERIFY(plan.open(QIODevice::ReadOnly));
        QCOMPARE(plan.readAll(), before);
    }

    void planTurnsStaleWhenASampleChanges()
    {
        savePlan();
        // Excluding one sample changes the dataset, so the whole plan turns stale and all nine
        // rows fall back to unassigned.
        selectStem("g2");
        tab->toggleExclusion();
        QCOMPARE(text("dsSplitStatus"), kStale);
        QCOMPARE(column(8).count("unassigned"), 9);
    }

    void datasetChangedDuringPreviewIsRefused()
    {
        prompter.answerButton(QMessageBox::Yes);
        // whileShown runs while the preview is open. Adding x1 then makes the dataset differ from
        // the previewed one, so the Yes answer is refused and no plan is written.
        prompter.whileShown = [this](const QString &title) {
            if (title == "Preview split")
                addSample({"x1", "c-go", "GO", "t1", 16000, 1, fixture::tone(16000, 1, 2.0, 2000), {}});
        };
        tab->prepareSplit();
        QCOMPARE(prompter.titles(), QStringList({"Preview split", "Split"}));
        QCOMPARE(prompter.messageTexts().last(), QString("Dataset changed during preview. Prepare the split again."));
        QVERIFY(!QFile::exists(planPath()));
    }

    void splitRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("ratios") << "ratios" << "Split"
                                << "Train + validation must be less than 100%. The remainder is test.";
        QTest::newRow("cancelled") << "cancel" << "Split" << "Full WAV verification required; cancelled or unavailable.";
        QTest::newRow("invalid record") << "orphan" << "Split"
                                        << "1 invalid non-excluded records. Repair or explicitly remove/exclude them "
                                           "before splitting.";
        QTest::newRow("role file") << "roles" << "Split" << "Invalid session role file.";
        QTest::newRow("plan link") << "link" << "Split" << "Split plan is a symbolic link; refusing write.";
    }

    void splitRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Counts progress steps. Only the ratios case is refused before any step is emitted; every
        // other case gets as far as progress.
        QSignalSpy steps(tab.get(), &DatasetTab::progressStep);
        if (setup == "ratios") {
            // 80 + 20 = 100, which is not below 100, so the ratios check refuses.
            setSpin("dsTrainPct", 80);
            setSpin("dsValPct", 20);
        } else if (setup == "cancel") {
            // Cancels progress at step 4, which the expected message reports as cancelled or
            // unavailable WAV verification.
            cancelProgressAt(4);
        } else if (setup == "orphan") {
            // An orphan WAV counts as the one invalid non-excluded record in the expected message.
            writeOrphanWav("z0");
        } else if (setup == "roles") {
            // "Train" with a capital letter is not an accepted role; the status already flags the
            // file before Prepare split is run.
            writeRoles(R"({"t1": "Train"})");
            QCOMPARE(text("dsSplitStatus"), QString("Split: invalid session_roles.json; repair before splitting."));
        } else if (setup == "link") {
            fixture::writeFile(dir.path() + "/other.json", "{}");
            // The plan path becomes a symlink, and Yes is answered so preparation reaches the
            // write. QFileInfo::isFile follows the link, which is why the file check below exempts
            // this case.
            QVERIFY(QFile::link(dir.path() + "/other.json", planPath()));
            prompter.answerButton(QMessageBox::Yes);
        }
        tab->prepareSplit();
        QCOMPARE(prompter.titles().last(), title);
        QCOMPARE(prompter.messageTexts().last(), message);
        QVERIFY(!QFileInfo(planPath()).isFile() || setup == "link");
        // Only the ratios refusal happens before any progress step.
        QCOMPARE(steps.isEmpty(), setup == "ratios");
        QVERIFY(logged.isEmpty());
    }

    void searchFailureIsExplained()
    {
        // Removing all of session 3 leaves two groups, below the three a split needs.
        for (const char *stem : {"g3", "h3", "n3"})
            for (const char *suffix : {".json", ".wav"})
                QVERIFY(QFile::remove(guidedDir + "/" + stem + suffix));
        tab->prepareSplit();
        QCOMPARE(prompter.titles(), QStringList{"Split unavailable"});
        QCOMPARE(prompter.messageTexts().first(),
                 QString("Target: 70 / 15 / 15 % | Independent groups: 2 | Seed: 12345\n\nNeed at least three "
                         "independent groups (sessions joined by duplicate PCM)\n\nRecord the vocabulary in separate "
                         "sessions (Recording > Dataset stage: TRAIN, VALIDATION, TEST). No plan was changed."));
    }

    void reservedRolesAreKept()
    {
        // Roles reserved before any plan show in the status. savePlan then keeps t1 and t3 and
        // gives the remaining session t2 to train.
        writeRoles(R"({"t1": "test", "t3": "validation"})");
        QCOMPARE(text("dsSplitStatus"), QString("Split: not assigned. Use Quality report, then Prepare split. | 2 "
                                                "reserved session(s); not a final split."));
        savePlan();
        const struct {
            const char *session;
            const char *role;
        } expected[] = {{"t1", "test"}, {"t2", "train"}, {"t3", "validation"}};
        for (const auto &e : expected) {
            setFilter("dsSession", e.session);
            QCOMPARE(column(8), QStringList({e.role, e.role, e.role}));
        }
    }

    // ---- Session role

    void roleOfTheFilteredSession()
    {
        // Filtering to t2 makes exactly one session selected.
        setFilter("dsSession", "t2");
        // Queued answer for the role choice dialog.
        prompts.choices.enqueue("test");
        prompter.answerButton(QMessageBox::Yes);
        QSignalSpy changed(tab.get(), &DatasetTab::datasetChanged);
        button("dsRole")->click();
        QCOMPARE(prompts.choicesShown.size(), 1);
        QCOMPARE(prompts.choicesShown[0].title, QString("Session role"));
        QCOMPARE(prompts.choicesShown[0].label, QString("Assign 1 selected session(s) to:"));
        QCOMPARE(prompts.choicesShown[0].items, QStringList({"train", "validation", "test", "automatic (clear role)"}));
        QCOMPARE(prompter.titles(), QStringList{"Session role"});
        QCOMPARE(prompter.messageTexts().first(),
                 QString("Reserve 1 session(s) for test?\nAll samples of these sessions receive the same role, "
                         "including future samples in those sessions."));
        // Only the chosen session is written to the role file.
        QCOMPARE(rolesOnDisk(), QJsonObject({{"t2", "test"}}));
        QCOMPARE(logged, QStringList{"Session roles saved: " + rolesPath()});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(column(8), QStringList({"test", "test", "test"}));
        // The tooltip marks a role that is reserved but not yet part of a valid plan.
        QCOMPARE(table()->model()->index(0, 8).data(Qt::ToolTipRole).toString(),
                 QString("Reserved session role only; final split plan is not valid yet."));
        QVERIFY(text("dsSplitStatus").endsWith("| 1 reserved session(s); not a final split."));
    }

    void roleOfEverySessionWarnsAboutThePlan()
    {
        // With no filter all three sessions are selected, and because a plan exists the
        // confirmation adds both extra warnings.
        savePlan();
        prompts.choices.enqueue("validation");
        // No on the confirmation leaves the role file unwritten and logs nothing.
        prompter.answerButton(QMessageBox::No);
        tab->assignSessionRole();
        QCOMPARE(prompts.choicesShown[0].label, QString("Assign 3 selected session(s) to:"));
        QCOMPARE(prompter.messageTexts().first(),
                 QString("Reserve 3 session(s) for validation?\nAll samples of these sessions receive the same role, "
                         "including future samples in those sessions.\nAll active sessions are selected. Use the "
                         "session filter to select just one.\nThis may invalidate the existing split. Do not change "
                         "roles after test evaluation."));
        QVERIFY(!QFile::exists(rolesPath()));
        QVERIFY(logged.isEmpty());
    }

    void automaticClearsTheRole()
    {
        // Choosing automatic removes t2's key and keeps t1's role.
        writeRoles(R"({"t1": "train", "t2": "test"})");
        setFilter("dsSession", "t2");
        prompts.choices.enqueue("automatic (clear role)");
        prompter.answerButton(QMessageBox::Yes);
        tab->assignSessionRole();
        QCOMPARE(rolesOnDisk(), QJsonObject({{"t1", "train"}}));
    }

    void roleRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // A bad role file and a cancelled verification give the same message.
        QTest::newRow("role file") << "roles" << "Verify dataset and repair invalid role file first.";
        QTest::newRow("cancelled") << "cancel" << "Verify dataset and repair invalid role file first.";
        QTest::newRow("invalid record") << "orphan"
                                        << "Invalid active record or missing session ID. Repair before assigning roles.";
        QTest::newRow("no session") << "excluded" << "No active sessions selected.";
        QTest::newRow("live feedback") << "feedback" << "Live feedback must remain in TRAIN. Session: t1";
    }

    void roleRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        if (setup == "roles") {
            writeRoles(R"({"t1": "Train"})");
        } else if (setup == "cancel") {
            // Cancels progress at step 2, earlier than the split test's step 4.
            cancelProgressAt(2);
        } else if (setup == "orphan") {
            writeOrphanWav("z0");
        } else if (setup == "excluded") {
            // Excluding t1's three samples leaves the filtered session with no active sample.
            for (const char *stem : {"g1", "h1", "n1"}) {
                fixture::Sample sample = samples[stem];
                sample.extra.insert("excluded", true);
                addSample(sample);
            }
            tab->refreshIndex(false);
            setFilter("dsSession", "t1");
        } else if (setup == "feedback") {
            fixture::Sample sample = samples["g1"];
            sample.extra.insert("source", "live_feedback");
            addSample(sample);
        }
        prompts.choices.enqueue("validation");
        prompter.answerButton(QMessageBox::Yes);
        tab->assignSessionRole();
        QCOMPARE(prompter.titles(), QStringList{"Session role"});
        QCOMPARE(prompter.messageTexts(), QStringList{message});
        // Only the feedback case reaches the choice dialog before the refusal.
        QCOMPARE(prompts.choicesShown.size(), setup == "feedback" ? 1 : 0);
        // An empty selection is reported as information; every other refusal is a warning.
        QCOMPARE(prompter.shown().first().icon, setup == "excluded" ? QMessageBox::Information : QMessageBox::Warning);
        // In the roles case the file already exists from writeRoles, so only the other cases can
        // check for its absence.
        QVERIFY(setup == "roles" || !QFile::exists(rolesPath()));
        QVERIFY(logged.isEmpty());
    }

    void roleChoiceCancelledChangesNothing()
    {
        // With no choice queued, the choice dialog is shown once and gives no choice, so no
        // confirmation follows and nothing is written.
        tab->assignSessionRole();
        QCOMPARE(prompts.choicesShown.size(), 1);
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(!QFile::exists(rolesPath()));
    }
};

QTEST_MAIN(DatasetSplitTest)
#include "tst_datasetsplit.moc"
