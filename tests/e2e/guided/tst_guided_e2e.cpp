// Guided recording on the virtual microphone (tools/virtual-audio.sh): spoken words fed at real-time
// pace, captured for 2 s, accepted or rejected as a user would, and the dataset files checked byte by byte.

#include "GuidedHarness.h"
#include "Stereo48Devices.h"
#include "VirtualMic.h"

#include "dataset/DatasetIndex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// A stream of `seconds` at 16 kHz: a faint pattern that never repeats within it (so any 2 s slice is
// found at exactly one place) with the word laid over it from `wordAt` seconds on.
QByteArray markedStream(const QByteArray &word, double wordAt, double seconds, int seed)
{
    // One frame per sample at 16 kHz, so 4.0 s gives 64000 frames and 128000 bytes.
    const int frames = int(seconds * 16000);
    QByteArray pcm;
    pcm.reserve(frames * 2);
    const int wordStart = int(wordAt * 16000);
    for (int i = 0; i < frames; ++i) {
        // The pattern stays within -48..48; with seed 0 the first samples are -48 and -11, and
        // each seed shifts it by seed * 101 samples.
        int value = (i * 37 + seed * 101) % 97 - 48;
        const int w = i - wordStart;
        // The word is added only inside its own span, from sample wordStart (1.2 s gives 19200)
        // for word.size() / 2 samples.
        if (w >= 0 && w < word.size() / 2)
            value += qFromLittleEndian<qint16>(word.constData() + 2 * w);
        // Clamping keeps the pattern plus a loud word inside the qint16 range.
        testpcm::appendSample(pcm, qint16(std::clamp(value, -32768, 32767)));
    }
    return pcm;
}

// The 24 keys are kept in alphabetical order because they are compared with the sidecar's keys
// after sorting.
const QStringList kSidecarKeys{"bits_per_sample", "channels",   "class_id",   "class_name",     "class_type",
                               "clipped_samples", "conditions", "device",     "duration_s",     "frames",
                               "pcm_bytes",       "pcm_sha256", "peak_linear", "requested_ms",  "rms_linear",
                               "sample_id",       "sample_rate", "schema",    "session_id",     "source",
                               "speaker",         "split",      "utc",        "wav"};

} // namespace

class GuidedE2eTest : public QObject
{
    Q_OBJECT

    VirtualMic m_mic;
    // Both words come from testpcm::spokenWord in initTestCase and are overlaid on marked streams
    // by recordWord.
    QByteArray m_stop;
    QByteArray m_avanti;
    // checkPair looks the saved PCM up in these streams; init clears the list so earlier tests
    // cannot match.
    QList<QByteArray> m_fed; // every stream written into the microphone by the current test

    QPushButton *button(GuidedHarness &h, const char *name) { return h.widget<QPushButton>(name); }

    // Feeds a stream with the word, presses Record and waits for the end of the capture.
    void recordWord(GuidedHarness &h, MicFeeder &feeder, const QByteArray &word)
    {
        // The seed is the number of earlier streams, so each stream of a test gets its own phase
        // of the pattern; the word starts 1.2 s into 4.0 s.
        const QByteArray stream = markedStream(word, 1.2, 4.0, int(m_fed.size()));
        m_fed << stream;
        feeder.start(stream);
        // The feeder gets 60 ms of head start before Record is pressed.
        QTest::qWait(60);
        QVERIFY(h.enabled("guidedRecord"));
        button(h, "guidedRecord")->click();
        // Record moves straight to Countdown; Review must follow within 6 s, after the countdown
        // and the 2 s capture.
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Countdown);
        QTRY_COMPARE_WITH_TIMEOUT(h.recording.workbench.busy().guidedPhase, GuidedPhase::Review, 6000);
    }

    // The accepted pair: a 64,044-byte WAV holding 2 s of what was fed, and its sidecar.
    void checkPair(GuidedHarness &h, const QString &stem, const ClassRecord &entry, const QString &session)
    {
        QFile wav(h.guidedDir() + "/" + stem + ".wav");
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray bytes = wav.readAll();
        // 64044 bytes is the 44-byte header plus 64000 bytes of PCM: 32000 frames of 2 bytes each,
        // 2 s at 16 kHz mono.
        QCOMPARE(bytes.size(), 64044);
        QCOMPARE(bytes.left(44), buildPcm16WavHeader(16000, 1, 64000));
        const QByteArray pcm = bytes.mid(44);
        int found = 0;
        for (const QByteArray &stream : m_fed) {
            // Only matches at even offsets count, so the clip must line up with whole 16-bit
            // samples, and exactly one fed stream may hold it.
            const int at = stream.indexOf(pcm);
            found += at >= 0 && at % 2 == 0 ? 1 : 0;
        }
        QCOMPARE(found, 1);

        QFile json(h.guidedDir() + "/" + stem + ".json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        QJsonObject sidecar;
        QVERIFY(parseJsonObject(json.readAll(), &sidecar));
        QStringList keys = sidecar.keys();
        keys.sort();
        QCOMPARE(keys, kSidecarKeys);
        QCOMPARE(sidecar.value("sample_id").toString(), stem);
        QCOMPARE(sidecar.value("wav").toString(), stem + ".wav");
        QCOMPARE(sidecar.value("class_id").toString(), entry.id);
        QCOMPARE(sidecar.value("class_name").toString(), entry.name);
        QCOMPARE(sidecar.value("class_type").toString(), classTypeString(entry.type));
        QCOMPARE(sidecar.value("session_id").toString(), session);
        QCOMPARE(sidecar.value("source").toString(), QString("guided_recording"));
        QCOMPARE(sidecar.value("split").toString(), QString("unassigned"));
        QCOMPARE(sidecar.value("device").toString(), h.recording.workbench.audio().inputName());
        // The speaker was typed as " anna ", so this checks that the surrounding spaces are
        // trimmed before saving.
        QCOMPARE(sidecar.value("speaker").toString(), QString("anna"));
        QCOMPARE(sidecar.value("conditions").toString(), QString("quiet room"));
        QCOMPARE(sidecar.value("requested_ms").toInt(), 2000);
        QCOMPARE(sidecar.value("sample_rate").toInt(), 16000);
        QCOMPARE(sidecar.value("channels").toInt(), 1);
        QCOMPARE(sidecar.value("frames").toInt(), 32000);
        QCOMPARE(sidecar.value("pcm_bytes").toInt(), 64000);
        QCOMPARE(sidecar.value("duration_s").toDouble(), 2.0);
        // The hash is taken over the PCM read back from the WAV, tying the sidecar to the file's
        // bytes.
        QCOMPARE(sidecar.value("pcm_sha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(pcm, QCryptographicHash::Sha256).toHex()));
        QVERIFY(sidecar.value("peak_linear").toDouble() > 0.1);
        QVERIFY(QDateTime::fromString(sidecar.value("utc").toString(), Qt::ISODateWithMs).isValid());
    }

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
        m_stop = testpcm::spokenWord("stop");
        m_avanti = testpcm::spokenWord("avanti");
        // Empty words mean the speech tools are missing, and every test here depends on them.
        QVERIFY2(!m_stop.isEmpty() && !m_avanti.isEmpty(), "espeak-ng and sox are needed");
    }

    void init()
    {
        m_mic.reset();
        m_fed.clear();
    }

    void cleanup() { m_mic.drain(); }

    // Three stages, each with one sample per class, must end up in three sessions with the roles
    // train, validation and test.
    void threeStagesAreRecordedInTheirOwnSessions()
    {
        GuidedHarness h;
        h.openProject({GuidedHarness::kStop, GuidedHarness::kGo});
        // The microphone is listed by PulseAudio's description and kept by its name.
        QCOMPARE(h.widget<QComboBox>("audioDevice")->currentText(), QString("SonavexMic"));
        // The combo box shows the device description while the audio station keeps the device
        // name.
        QCOMPARE(h.recording.workbench.audio().inputName(), QString("sonavex_mic"));
        QCOMPARE(h.widget<QComboBox>("wavOutput")->currentText(), QString("SonavexSpeaker"));
        h.widget<QLineEdit>("guidedSpeaker")->setText(" anna ");
        h.widget<QLineEdit>("guidedConditions")->setText("quiet room");
        // With auto-next on, Accept moves to the next class, which the class check at the top of
        // the inner loop relies on.
        h.widget<QCheckBox>("guidedAutoNext")->setChecked(true);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        // The monitor is started before any Record press in this test.
        QVERIFY(h.recording.tab->startMonitor());

        QMap<QString, QPair<ClassRecord, QString>> accepted; // stem -> class and session
        QStringList sessions;
        for (int stage = 0; stage < 3; ++stage) {
            // The role index follows the stage: 0, 1 and 2 become train, validation and test in
            // the roles check below.
            QCOMPARE(h.widget<QComboBox>("guidedRole")->currentIndex(), stage);
            h.widget<QSpinBox>("guidedTarget")->setValue(1);
            // The session id is read before recording, so every sample of this stage is expected
            // to carry it.
            const QString session = h.panel->sessionId();
            sessions << session;
            for (const ClassRecord &entry : {GuidedHarness::kStop, GuidedHarness::kGo}) {
                QCOMPARE(h.widget<QComboBox>("guidedClass")->currentData(Qt::UserRole).toString(), entry.id);
                const QStringList before = h.guidedFiles();
                recordWord(h, feeder, entry.id == GuidedHarness::kStop.id ? m_stop : m_avanti);
                QVERIFY2(h.text("guidedStatus").startsWith("Listen, then Accept or Reject. | RMS "),
                         qPrintable(h.text("guidedStatus")));
                QCOMPARE(h.text("guidedPrompt"), "Review: " + entry.name);
                QCOMPARE(h.widget<QProgressBar>("guidedProgress")->value(), 1000);
                QVERIFY(h.enabled("guidedAccept"));
                // A clip that reached its own length is complete; no limit cut it.
                QCOMPARE(h.recording.log.filter("WAV REC ended: ").last(),
                         QString("WAV REC ended: 64000 bytes | Clip complete (2.000 s)"));
                // Before Accept the dataset directory must be unchanged.
                QVERIFY(h.guidedFiles() == before); // nothing is written before Accept
                button(h, "guidedAccept")->click();
                feeder.stop();
                QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Idle);
                const QStringList after = h.guidedFiles();
                // Accept writes exactly two files: the WAV and its JSON sidecar.
                QCOMPARE(after.size(), before.size() + 2);
                QString stem;
                for (const QString &name : after)
                    if (!before.contains(name) && name.endsWith(".wav"))
                        stem = name.chopped(4);
                QVERIFY(after.contains(stem + ".json"));
                accepted.insert(stem, {entry, session});
                QCOMPARE(h.recording.log.filter("Guided sample accepted: ").last(),
                         "Guided sample accepted: " + entry.name + " | " + h.guidedDir() + "/" + stem + ".wav");
            }
            // left(19) is exactly "Target reached for ", whatever class name follows.
            QCOMPARE(h.text("guidedPrompt").left(19), QString("Target reached for "));
            // The last stage has no next role, so Next is pressed only after stages 0 and 1.
            if (stage < 2)
                button(h, "guidedNextRole")->click();
        }
        QCOMPARE(h.text("guidedPrompt"), QString("Target reached for TEST. Dataset complete. Open Training and press TRAIN."));

        // One more TEST sample, rejected after listening: nothing is written.
        h.widget<QSpinBox>("guidedTarget")->setValue(2);
        const QStringList before = h.guidedFiles();
        recordWord(h, feeder, m_stop);
        button(h, "guidedReject")->click();
        feeder.stop();
        QCOMPARE(h.guidedFiles(), before);
        QVERIFY(h.recording.log.contains("Guided sample rejected/cancelled (no dataset write)"));
        QVERIFY(h.recording.audio().clip().isEmpty());

        // Three stages of two classes give six accepted pairs.
        QCOMPARE(accepted.size(), 6);
        for (auto it = accepted.cbegin(); it != accepted.cend(); ++it)
            checkPair(h, it.key(), it.value().first, it.value().second);
        QCOMPARE(h.roles().roles,
                 (SessionRoleMap{{sessions[0], "train"}, {sessions[1], "validation"}, {sessions[2], "test"}}));
        // TEST counts 0/2 classes because each class holds 1 sample against the new target of 2.
        QCOMPARE(h.text("guidedRoleProgress"), QString("TRAIN: 2/2 classes (2 samples, target 1/class)\n"
                                                       "VALIDATION: 2/2 classes (2 samples, target 1/class)\n"
                                                       "TEST: 0/2 classes (2 samples, target 2/class)\n"
                                                       "Unassigned samples: 0"));
        // The Workbench's dataset index was rebuilt after each Accept.
        QCOMPARE(h.recording.workbench.dataset().records().size(), 6);
        QCOMPARE(h.recording.workbench.dataset().indexDatasetDir(), h.datasetDir());
    }

    // A stream that runs out during the capture must give an incomplete clip that cannot be
    // accepted.
    void stalledMicrophoneEndsInAnIncompleteCapture()
    {
        GuidedHarness h;
        h.openProject({GuidedHarness::kStop});
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        QVERIFY(h.recording.tab->startMonitor());
        // The stream ends half a second into the capture; then the microphone delivers nothing.
        const QByteArray stream = markedStream(m_stop, 0.2, 1.6, 7);
        feeder.start(stream);
        QTest::qWait(60);
        button(h, "guidedRecord")->click();
        // The longer timeout allows for a capture that waits on a microphone delivering nothing.
        QTRY_COMPARE_WITH_TIMEOUT(h.recording.workbench.busy().guidedPhase, GuidedPhase::Review, 8000);
        QCOMPARE(h.text("guidedStatus"), QString("Incomplete capture: reject and retry."));
        QVERIFY(!h.enabled("guidedAccept"));
        QVERIFY(h.recording.audio().clip().pcm.size() < 64000);
        QVERIFY(h.recording.log.filter("WAV REC ended: ").last().endsWith(
            "| Incomplete: audio stream stalled or reported an error"));
        // acceptSample is called directly because the Accept button is disabled; it must still
        // write nothing.
        h.panel->acceptSample();
        QVERIFY(h.guidedFiles().isEmpty());
        button(h, "guidedReject")->click();
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Idle);
        QVERIFY(h.guidedFiles().isEmpty());
        QCOMPARE(h.text("guidedPrompt"), QString("Ready: STOP"));
    }

    // Role changes written to the roles file behind the panel are picked up on Record and checked
    // again on Accept.
    void sessionRolesChangedBehindThePanel()
    {
        GuidedHarness h;
        h.openProject({GuidedHarness::kStop});
        const QString session = h.panel->sessionId();
        QVERIFY(h.recording.tab->startMonitor());
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(markedStream(m_stop, 1.2, 4.0, 3));

        // Reserved for VALIDATION while the stage is TRAIN: Record's refresh leaves that session and
        // reserves a new one for TRAIN.
        h.setRoles({{session, "validation"}});
        button(h, "guidedRecord")->click();
        const QString current = h.panel->sessionId();
        QVERIFY(current != session);
        // The old session keeps its role and the newly reserved one is marked train.
        QCOMPARE(h.roles().roles, (SessionRoleMap{{session, "validation"}, {current, "train"}}));
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Countdown);
        QTRY_COMPARE_WITH_TIMEOUT(h.recording.workbench.busy().guidedPhase, GuidedPhase::Review, 6000);
        feeder.stop();

        // Between capture and Accept the session changes role.
        h.setRoles({{session, "validation"}, {current, "test"}});
        // Accept is refused because the session's role changed to test after the capture.
        button(h, "guidedAccept")->click();
        QCOMPARE(h.recording.prompter.titles(), QStringList{"Session role"});
        QCOMPARE(h.recording.prompter.messageTexts(),
                 QStringList{"Session role changed during recording. Reject and record again after refresh."});
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Review); // the clip stays pending
        QVERIFY(h.enabled("guidedAccept"));
        QVERIFY(h.guidedFiles().isEmpty());
        button(h, "guidedReject")->click();
        QVERIFY(h.guidedFiles().isEmpty());
    }

    // Runs only when the 48 kHz virtual microphone's environment variable is set.
    void fortyEightKilohertzStereoMicrophoneIsRefused()
    {
        if (qEnvironmentVariableIsEmpty("SONAVEX_MIC48_FIFO"))
            QSKIP("no 48 kHz virtual microphone");
        // Stereo48Devices is passed in as the harness's device source, so the input is the 48 kHz
        // microphone.
        GuidedHarness h(std::make_unique<Stereo48Devices>());
        QVERIFY(h.recording.workbench.audio().inputName().contains("sonavex_mic48"));
        h.openProject({GuidedHarness::kStop});
        button(h, "guidedRecord")->click();
        QCOMPARE(h.recording.prompter.titles(), QStringList{"Guided recording"});
        QCOMPARE(h.recording.prompter.messageTexts(),
                 QStringList{"Automatic trainer requires PCM16 mono 16 kHz and 2000 ms. Select a compatible "
                             "microphone."});
        QCOMPARE(h.recording.workbench.busy().guidedPhase, GuidedPhase::Idle);
        // No roles file exists afterwards, so the refusal comes before any session is reserved.
        QVERIFY(!QFile::exists(h.datasetDir() + "/session_roles.json"));
        QVERIFY(h.guidedFiles().isEmpty());
    }
};

QTEST_MAIN(GuidedE2eTest)
#include "tst_guided_e2e.moc"
