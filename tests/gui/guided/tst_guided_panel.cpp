// The guided recording panel offscreen on made-up devices: readiness, counters from the files on disk,
// stages, targets, sessions, refusals before any capture, and "Use existing as TRAIN...".

#include "../audio/FakeAudioDevices.h"
#include "GuidedHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// Builds a fake catalog with one default input, Mic A, that offers only preferredPcm16Format, and
// one default output; each test hands a fresh one to its harness.
std::unique_ptr<FakeAudioDevices> devices()
{
    auto catalog = std::make_unique<FakeAudioDevices>();
    catalog->inputs = QStringList{"Mic A"};
    catalog->defaultInput = "Mic A";
    catalog->outputs = QStringList{"Out"};
    catalog->defaultOutput = "Out";
    catalog->formats["Mic A"] = {preferredPcm16Format()};
    return catalog;
}

// Matches a log line that announces a session by its 36-character lowercase hyphenated UUID, so
// counting the matches counts the sessions started.
const QRegularExpression kSessionLine("^Guided session: [0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

} // namespace

class GuidedPanelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // Settings go to a temporary folder for the whole run; init clears them so that the
        // speaker, conditions and targets one test saves do not carry into the next.
        QVERIFY(m_settings.isValid());
        isolateSettings(m_settings);
    }

    void init() { QSettings().clear(); }

    void withoutSavedProjectNothingCanStart()
    {
        GuidedHarness h(devices());
        QCOMPARE(h.text("guidedPrompt"), QString("Open or save a project to begin."));
        QCOMPARE(h.text("guidedStatus"),
                 QString("Saved project with existing dataset directory required. Save changes first."));
        QCOMPARE(h.text("guidedRoleProgress"), QString("Save or open a project to see dataset progress."));
        QCOMPARE(h.text("guidedSession"), QString("--"));
        QCOMPARE(h.widget<QComboBox>("guidedClass")->count(), 0);
        // With no saved project, every listed control is disabled and only Refresh stays usable.
        for (const char *name : {"guidedRecord", "guidedPlay", "guidedAccept", "guidedReject", "guidedRole",
                                 "guidedClass", "guidedTarget", "guidedNewSession", "guidedSpeaker", "guidedAdoptTrain",
                                 "guidedNextRole"})
            QVERIFY2(!h.enabled(name), name);
        QVERIFY(h.enabled("guidedRefresh"));
        // Calling recordSample directly shows no prompt at all.
        h.panel->recordSample();
        QVERIFY(h.recording.prompter.shown().isEmpty());
    }

    void openedProjectStartsASessionAndShowsTheCounts()
    {
        GuidedHarness h(devices());
        // This gives two TRAIN stop samples in s-old and one VALIDATION avanti sample in s-val,
        // plus a stray four-byte WAV that the status reports as the one incomplete record.
        h.addSample(GuidedHarness::kStop, "s-old", 1);
        h.addSample(GuidedHarness::kStop, "s-old", 2);
        h.addSample(GuidedHarness::kGo, "s-val", 3);
        h.setRoles({{"s-old", "train"}, {"s-val", "validation"}});
        GuidedHarness::writeFile(h.guidedDir() + "/stray.wav", "RIFF");
        h.openProject();

        const QString session = h.panel->sessionId();
        // 36 characters make a hyphenated UUID; the label shows the first 8 and the tool tip the
        // whole id.
        QCOMPARE(session.size(), 36);
        QCOMPARE(h.text("guidedSession"), session.left(8));
        QCOMPARE(h.widget<QLabel>("guidedSession")->toolTip(), session);
        QCOMPARE(h.recording.log.filter(kSessionLine).size(), 1);
        // Counts are for the selected role, TRAIN, so s-val's avanti sample is not counted. No
        // class reaches its target, which is why each role shows 0/3 classes.
        QCOMPARE(h.classItems(), QStringList({"STOP [2]", "AVANTI [0]", "NOISE [0]"}));
        QCOMPARE(h.widget<QComboBox>("guidedClass")->currentText(), QString("STOP [2]"));
        QCOMPARE(h.text("guidedRoleProgress"), QString("TRAIN: 0/3 classes (2 samples, target 20/class)\n"
                                                       "VALIDATION: 0/3 classes (1 sample, target 5/class)\n"
                                                       "TEST: 0/3 classes (0 samples, target 5/class)\n"
                                                       "Unassigned samples: 0"));
        QCOMPARE(h.text("guidedPrompt"), QString("Ready: STOP"));
        QCOMPARE(h.text("guidedStatus"),
                 "2 / 20 accepted for selected class | " + QDir::toNativeSeparators(h.datasetDir())
                     + " | All sessions of selected role | Classes complete: 0/3"
                       " | 1 incomplete/invalid records (not counted)");
        // The button names the next role but stays disabled while TRAIN is below its target.
        QCOMPARE(h.widget<QPushButton>("guidedNextRole")->text(), QString("Next: VALIDATION"));
        QVERIFY(h.enabled("guidedRecord"));
        QVERIFY(!h.enabled("guidedNextRole"));
        QVERIFY(!h.enabled("guidedReject"));
        QVERIFY(!h.enabled("guidedAccept"));
        QVERIFY(!h.enabled("guidedPlay"));

        // Index 2 is the noise class, whose prompt asks for ambient sound instead of a word.
        h.widget<QComboBox>("guidedClass")->setCurrentIndex(2);
        QCOMPARE(h.text("guidedPrompt"), QString("Ready: Capture ambient sound / silence"));
        // The speaker text is passed straight through to the workbench's speaker fields.
        h.widget<QLineEdit>("guidedSpeaker")->setText("anna");
        QCOMPARE(h.recording.workbench.speakerFields().speaker, QString("anna"));
    }

    void completedClassBlocksRecordUntilPerSessionCounting()
    {
        GuidedHarness h(devices());
        // Twenty TRAIN stop samples meet the default TRAIN target of 20.
        for (int i = 0; i < 20; ++i)
            h.addSample(GuidedHarness::kStop, "s-old", i);
        h.setRoles({{"s-old", "train"}});
        h.openProject();
        // The first class below the target is selected after opening.
        QCOMPARE(h.widget<QComboBox>("guidedClass")->currentText(), QString("AVANTI [0]"));
        h.widget<QComboBox>("guidedClass")->setCurrentIndex(0);
        QCOMPARE(h.text("guidedPrompt"), QString("Class complete: STOP. Select another class or increase target."));
        QVERIFY(!h.enabled("guidedRecord"));
        // Calling recordSample directly on a complete class is refused silently, and the guided
        // phase stays Idle.
        h.panel->recordSample();
        QVERIFY(h.recording.prompter.shown().isEmpty());
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Idle);

        // Per-session counting counts only the current session, which holds none of the 20 old
        // samples, so STOP shows 0 and recording is allowed again.
        h.widget<QCheckBox>("guidedPerSession")->setChecked(true);
        QCOMPARE(h.classItems(), QStringList({"STOP [0]", "AVANTI [0]", "NOISE [0]"}));
        QVERIFY(h.enabled("guidedRecord"));
        QVERIFY(h.text("guidedStatus").contains(" | Current session | "));

        h.widget<QCheckBox>("guidedPerSession")->setChecked(false);
        // A target of 21 puts the 20 samples counted over all sessions back below the target.
        h.widget<QSpinBox>("guidedTarget")->setValue(21);
        QCOMPARE(h.text("guidedPrompt"), QString("Ready: STOP"));
        QVERIFY(h.enabled("guidedRecord"));
    }

    void stagesKeepTheirTargetsAndStartFreshSessions()
    {
        GuidedHarness h(devices());
        // The project has STOP only. With a target of 1 and per-session counting, one sample in
        // the current TRAIN session reaches the target after a refresh.
        h.openProject({GuidedHarness::kStop});
        const QString trainSession = h.panel->sessionId();
        h.widget<QSpinBox>("guidedTarget")->setValue(1);
        h.widget<QCheckBox>("guidedPerSession")->setChecked(true);
        h.addSample(GuidedHarness::kStop, trainSession, 1);
        h.setRoles({{trainSession, "train"}});
        h.widget<QPushButton>("guidedRefresh")->click();
        QCOMPARE(h.text("guidedPrompt"), QString("Target reached for TRAIN. Use Next to start a new role, or increase "
                                                 "target."));
        QVERIFY(h.enabled("guidedNextRole"));

        // Next moves to VALIDATION with its own target of 5, per-session counting off and a new
        // session.
        h.widget<QPushButton>("guidedNextRole")->click();
        QCOMPARE(h.widget<QComboBox>("guidedRole")->currentIndex(), 1);
        QCOMPARE(h.widget<QSpinBox>("guidedTarget")->value(), 5);
        QVERIFY(!h.widget<QCheckBox>("guidedPerSession")->isChecked());
        QVERIFY(h.panel->sessionId() != trainSession);
        QCOMPARE(h.widget<QPushButton>("guidedNextRole")->text(), QString("Next: TEST"));
        QCOMPARE(h.text("guidedPrompt"), QString("Ready: STOP"));

        // Going back to TRAIN restores the target of 1 set for that stage.
        h.widget<QComboBox>("guidedRole")->setCurrentIndex(0);
        QCOMPARE(h.widget<QSpinBox>("guidedTarget")->value(), 1);
        // A session of this stage with samples is not taken up again: every stage change starts a new one.
        QVERIFY(h.panel->sessionId() != trainSession);

        // On TEST, the last stage, the button names it and stays disabled.
        h.widget<QComboBox>("guidedRole")->setCurrentIndex(2);
        QCOMPARE(h.widget<QPushButton>("guidedNextRole")->text(), QString("Final stage: TEST"));
        QVERIFY(!h.enabled("guidedNextRole"));
    }

    void anotherProjectResetsThePanel()
    {
        GuidedHarness h(devices());
        h.openProject();
        h.widget<QComboBox>("guidedRole")->setCurrentIndex(1);
        h.widget<QSpinBox>("guidedTarget")->setValue(9);
        h.widget<QLineEdit>("guidedSpeaker")->setText("anna");
        h.widget<QLineEdit>("guidedConditions")->setText("car");
        const QString session = h.panel->sessionId();
        // Another project with only AVANTI, opened after changing role, target, speaker and
        // conditions, returns the panel to TRAIN with target 20, empty fields and a new session.
        h.openProject({GuidedHarness::kGo}, "other");
        QCOMPARE(h.widget<QComboBox>("guidedRole")->currentIndex(), 0);
        QCOMPARE(h.widget<QSpinBox>("guidedTarget")->value(), 20);
        QCOMPARE(h.widget<QLineEdit>("guidedSpeaker")->text(), QString());
        QCOMPARE(h.widget<QLineEdit>("guidedConditions")->text(), QString());
        QCOMPARE(h.recording.workbench.speakerFields().conditions, QString());
        QVERIFY(h.panel->sessionId() != session);
        QCOMPARE(h.classItems(), QStringList({"AVANTI [0]"}));

        // Back in the first project (as after a restart) its speaker, conditions and targets return.
        h.openProject();
        QCOMPARE(h.widget<QLineEdit>("guidedSpeaker")->text(), QString("anna"));
        QCOMPARE(h.widget<QLineEdit>("guidedConditions")->text(), QString("car"));
        QCOMPARE(h.recording.workbench.speakerFields().conditions, QString("car"));
        QCOMPARE(h.widget<QComboBox>("guidedRole")->currentIndex(), 0);
        QCOMPARE(h.widget<QSpinBox>("guidedTarget")->value(), 20);
        // The VALIDATION target of 9 was kept for the first project and returns when that role is
        // chosen again.
        h.widget<QComboBox>("guidedRole")->setCurrentIndex(1);
        QCOMPARE(h.widget<QSpinBox>("guidedTarget")->value(), 9);
        QCOMPARE(h.widget<QComboBox>("guidedClass")->currentIndex(), 0); // a new session starts on the first class
    }

    void sessionsReservedElsewhereOrWithoutRoleAreLeft()
    {
        GuidedHarness h(devices());
        h.openProject();
        const QString first = h.panel->sessionId();
        // The panel's own session is given the role test while TRAIN is selected; on refresh the
        // panel leaves it and starts another.
        h.setRoles({{first, "test"}});
        h.widget<QPushButton>("guidedRefresh")->click();
        QVERIFY(h.panel->sessionId() != first);
        const QString second = h.panel->sessionId();
        // A sample in a session with no role makes that session unassigned; refresh leaves it too,
        // and the fourth progress line counts its sample.
        h.addSample(GuidedHarness::kStop, second, 1);
        h.widget<QPushButton>("guidedRefresh")->click();
        QVERIFY(h.panel->sessionId() != second);
        QCOMPARE(h.text("guidedRoleProgress").section('\n', 3), QString("Unassigned samples: 1"));
        h.widget<QPushButton>("guidedNewSession")->click();
        // Four session lines: one when the project opened, one for each refresh that left a
        // session, and one for New session.
        QCOMPARE(h.recording.log.filter(kSessionLine).size(), 4);
    }

    void invalidRolesFileBlocksRecording()
    {
        GuidedHarness h(devices());
        h.openProject();
        // A roles file with schema 2 counts as invalid and blocks both recording and adoption.
        GuidedHarness::writeFile(h.datasetDir() + "/session_roles.json", R"({"schema": 2, "roles": {}})");
        h.widget<QPushButton>("guidedRefresh")->click();
        QCOMPARE(h.text("guidedPrompt"), QString("Repair session_roles.json before recording."));
        QVERIFY(h.text("guidedRoleProgress").endsWith("Unassigned samples: 0 | Invalid session_roles.json"));
        QVERIFY(!h.enabled("guidedRecord"));
        QVERIFY(!h.enabled("guidedAdoptTrain"));
    }

    void unopenableMicrophoneIsRefusedBeforeAnyWrite()
    {
        GuidedHarness h(devices());
        h.openProject();
        // With a project open, recordSample gets past the readiness checks and is refused on the
        // microphone before session_roles.json or any guided file is written, and the phase stays
        // Idle.
        h.panel->recordSample();
        QCOMPARE(h.recording.prompter.titles(), QStringList{"Guided recording"});
        QCOMPARE(h.recording.prompter.messageTexts(),
                 QStringList{"Microphone unavailable or audio backend reports an error."});
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Idle);
        QVERIFY(!QFile::exists(h.datasetDir() + "/session_roles.json"));
        QVERIFY(h.guidedFiles().isEmpty());
    }

    void existingSessionsBecomeTrainAfterConfirmation()
    {
        GuidedHarness h(devices());
        // s-a with two samples and s-b with one have no role, and s-v is VALIDATION: that makes
        // two unassigned sessions with three samples in all, as the question states.
        h.addSample(GuidedHarness::kStop, "s-a", 1);
        h.addSample(GuidedHarness::kGo, "s-a", 2);
        h.addSample(GuidedHarness::kGo, "s-b", 3);
        h.addSample(GuidedHarness::kGo, "s-v", 4);
        h.setRoles({{"s-v", "validation"}});
        h.openProject();
        QVERIFY(h.enabled("guidedAdoptTrain"));

        // Answering No leaves the roles as they were, though full verification has still run.
        h.recording.prompter.answerButton(QMessageBox::No);
        h.widget<QPushButton>("guidedAdoptTrain")->click();
        QCOMPARE(h.recording.prompter.titles(), QStringList{"Existing recordings"});
        QCOMPARE(h.recording.prompter.messageTexts(),
                 QStringList{"Reserve 2 unassigned sessions (3 active samples) for TRAIN?\nOnly confirm if these "
                             "recordings were intended for training. Existing assigned roles are preserved."});
        QCOMPARE(h.roles().roles, (SessionRoleMap{{"s-v", "validation"}}));
        QVERIFY(h.recording.workbench.dataset().fullVerificationDone());

        h.recording.prompter.answerButton(QMessageBox::Yes);
        h.widget<QPushButton>("guidedAdoptTrain")->click();
        QCOMPARE(h.roles().roles, (SessionRoleMap{{"s-a", "train"}, {"s-b", "train"}, {"s-v", "validation"}}));
        // The TRAIN counts after adoption are STOP 1 from s-a and AVANTI 2 from s-a and s-b; s-v
        // stays out as VALIDATION.
        QCOMPARE(h.classItems(), QStringList({"STOP [1]", "AVANTI [2]", "NOISE [0]"}));
        QVERIFY(!h.enabled("guidedAdoptTrain"));
        QVERIFY(h.recording.log.contains("Session roles saved: " + h.datasetDir() + "/session_roles.json"));
    }

    void adoptionIsRefusedWithASplitPlanOrBrokenRecords()
    {
        GuidedHarness h(devices());
        h.addSample(GuidedHarness::kStop, "s-a", 1);
        const QString broken = h.addSample(GuidedHarness::kStop, "s-a", 2);
        h.openProject();
        QVERIFY(h.enabled("guidedAdoptTrain"));
        // The WAV changes after the scan: full verification finds it.
        GuidedHarness::writeFile(h.guidedDir() + "/" + broken + ".wav",
                                 buildPcm16WavHeader(16000, 1, 64000) + QByteArray(64000, '\1'));
        // Full verification at adoption finds the rewritten WAV and refuses before asking
        // anything.
        h.widget<QPushButton>("guidedAdoptTrain")->click();
        QCOMPARE(h.recording.prompter.messageTexts(),
                 QStringList{"Repair invalid records or missing session IDs before assigning roles."});
        // A split plan file, even one holding only {}, makes adoption refused; this call goes to
        // adoptExistingAsTrain directly instead of through the button.
        GuidedHarness::writeFile(h.datasetDir() + "/split_plan.json", "{}");
        h.panel->adoptExistingAsTrain();
        QCOMPARE(h.recording.prompter.messageTexts().last(),
                 QString("An existing split plan is present. Use Dataset session management instead."));
        // Both refusals share the same title, and neither of them wrote session_roles.json.
        QCOMPARE(h.recording.prompter.titles(), QStringList({"Existing recordings", "Existing recordings"}));
        QVERIFY(!QFile::exists(h.datasetDir() + "/session_roles.json"));
    }
};

QTEST_MAIN(GuidedPanelTest)
#include "tst_guided_panel.moc"
