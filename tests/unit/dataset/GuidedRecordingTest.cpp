/*
 * Tests the helpers behind guided recording, where stage 0, 1 and 2 stand for the train,
 * validation and test roles. countGuidedSamples reads a temporary dataset from disk and reports
 * per-stage, per-session and per-role class counts. reserveSession and acceptRoleRefusal decide
 * from the session roles whether a session may record for a stage and whether a finished clip may
 * still be accepted. pendingGuidedSidecar, addCaptureLevels and writeGuidedSample build a sample's
 * metadata and then write its WAV and sidecar pair, leaving nothing behind on refusal or failure.
 * The class selection helpers and guidedTexts turn a GuidedView snapshot into the panel's prompt,
 * status and progress.
 */
#include "DatasetFixture.h"
#include "dataset/GuidedCounts.h"
#include "dataset/GuidedSample.h"
#include "dataset/GuidedTexts.h"
#include "dataset/SessionRoles.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// 32000 frames of mono 16-bit audio at 16000 Hz are 2 s, or 64000 PCM bytes, matching the 2000 ms
// requested in the sidecars below.
constexpr int kClipFrames = 32000;

void writeRoles(const Dataset &dataset, const SessionRoleMap &roles)
{
    ASSERT_TRUE(writeSessionRoles(roles, dataset.dir()).ok);
}

} // namespace

// --- Counting ---------------------------------------------------------------------------------------------

TEST(GuidedCounts, CountsPerStageSessionAndRoleFromTheFilesOnDisk)
{
    Dataset dataset;
    // Two sessions hold the train role and one validation; s-free, used below, gets no role.
    writeRoles(dataset, {{"s-train", "train"}, {"s-train2", "train"}, {"s-val", "validation"}});
    dataset.add(kStop, "s-train", tone(100, 1, 8000, 1));
    dataset.add(kStop, "s-train", tone(100, 1, 8000, 2));
    dataset.add(kGo, "s-train2", tone(100, 1, 8000, 3));
    dataset.add(kGo, "s-val", tone(100, 1, 8000, 4));
    dataset.add(kGo, "s-free", tone(100, 1, 8000, 5));
    // The excluded sample and the sample whose sample_id no longer matches its stem are both left
    // out of every class count.
    const QString excluded = dataset.add(kStop, "s-train", tone(100, 1, 8000, 6));
    dataset.editSidecar(excluded, "excluded", true);
    const QString broken = dataset.add(kStop, "s-train", tone(100, 1, 8000, 7));
    dataset.editSidecar(broken, "sample_id", "other");
    // A WAV without a sidecar and a sidecar without a WAV are written directly, outside the
    // fixture's add.
    writeBytes(dataset.wavPath("orphan"), wavFile(tone(100)));
    writeBytes(dataset.jsonPath("lonely"), indentedJson(sidecarFor("lonely", kStop, "s-train", tone(10))));

    // stageCounts covers every session reserved for train (s-train with two STOP, s-train2 with
    // one kGo sample), sessionCounts only s-train itself, and roleCounts[1] the validation session
    // s-val.
    const GuidedCounts counts = countGuidedSamples(dataset.dir(), 0, "s-train");
    EXPECT_TRUE(counts.rolesValid);
    EXPECT_EQ(counts.sessionId, "s-train");
    EXPECT_EQ(counts.stageCounts.value(kStop.id), 2);
    EXPECT_EQ(counts.stageCounts.value(kGo.id), 1);
    EXPECT_EQ(counts.sessionCounts.value(kStop.id), 2);
    EXPECT_EQ(counts.sessionCounts.value(kGo.id), 0);
    EXPECT_EQ(counts.roleCounts[1].value(kGo.id), 1);
    EXPECT_EQ(counts.stageSampleCount(0), 3);
    EXPECT_EQ(counts.stageSampleCount(2), 0);
    // Only s-free holds samples without a role; the three incomplete records are the mismatched
    // sidecar, the lone WAV and the lone sidecar, so the excluded sample is not counted as
    // incomplete.
    EXPECT_EQ(counts.unassignedCount, 1);
    EXPECT_EQ(counts.incompleteCount, 3); // invalid sidecar, WAV without sidecar, sidecar without WAV
    EXPECT_FALSE(counts.missingSessionSeen);
}

TEST(GuidedCounts, SessionIsDroppedWhenReservedElsewhereOrHoldingUnassignedSamples)
{
    // sessionId echoes the requested session only when it may be used for the stage; otherwise it
    // comes back empty.
    const struct {
        const char *name;
        int stage;
        QString session;
        QString expected;
    } cases[] = {
        {"reserved for this stage", 1, "s-val", "s-val"},
        {"reserved for another stage", 0, "s-val", ""},
        {"holding samples without role", 0, "s-free", ""},
        {"new session without samples", 2, "s-new", "s-new"},
    };
    // s-val is reserved for validation, stage 1, so stage 0 must not record into it; s-free
    // already holds a sample without a role, while s-new has neither a role nor samples and is
    // kept.
    Dataset dataset;
    writeRoles(dataset, {{"s-val", "validation"}});
    dataset.add(kGo, "s-val", tone(100, 1, 8000, 1));
    dataset.add(kGo, "s-free", tone(100, 1, 8000, 2));
    for (const auto &c : cases)
        EXPECT_EQ(countGuidedSamples(dataset.dir(), c.stage, c.session).sessionId, c.expected) << c.name;
}

TEST(GuidedCounts, InvalidRolesAndMissingSessionsAreReported)
{
    Dataset dataset;
    // This roles file is rejected as a whole, so rolesValid is false and no session counts as
    // reserved.
    writeBytes(dataset.dir() + "/session_roles.json", R"({"schema": 1, "roles": {"s1": "Train"}})");
    dataset.add(kStop, "s1", tone(100, 1, 8000, 1));
    // A sample with an empty session id sets missingSessionSeen.
    dataset.add(kStop, "", tone(100, 1, 8000, 2));
    const GuidedCounts counts = countGuidedSamples(dataset.dir(), 0, "s1");
    EXPECT_FALSE(counts.rolesValid);
    EXPECT_TRUE(counts.missingSessionSeen);
    // With the roles unusable both samples count as unassigned and no stage counts are reported.
    EXPECT_EQ(counts.unassignedCount, 2);
    EXPECT_TRUE(counts.stageCounts.isEmpty());
}

// --- Session reservation and accept checks -----------------------------------------------------------------

TEST(GuidedSample, SessionReservation)
{
    const SessionRoles valid{true, {{"s-train", "train"}, {"s-val", "validation"}}};
    const struct {
        const char *name;
        SessionRoles roles;
        QString session;
        int stage;
        QString refusal;
        bool write;
    } cases[] = {
        {"unreadable roles", {false, {}}, "s-new", 0, "Cannot read session roles.", false},
        {"no session", valid, "", 0, "Cannot read session roles.", false},
        {"reserved for another role", valid, "s-val", 0,
         "Session already reserved for another role. Start a new session.", false},
        {"already reserved for the stage", valid, "s-val", 1, "", false},
        {"first recording of a session", valid, "s-new", 2, "", true},
    };
    for (const auto &c : cases) {
        // An empty session is refused with the same text as unreadable roles. Only a session with
        // no role yet causes a write; the returned map is the old one plus that session mapped to
        // the stage's role, test for stage 2. A session already holding the stage's role is
        // accepted without a write.
        const SessionReservation reservation = reserveSession(c.roles, c.session, c.stage);
        EXPECT_EQ(reservation.refusal.text, c.refusal) << c.name;
        // Every refusal carries the title "Session role"; an accepted reservation leaves title and
        // text empty.
        EXPECT_EQ(reservation.refusal.title, c.refusal.isEmpty() ? QString() : QString("Session role")) << c.name;
        EXPECT_EQ(reservation.write, c.write) << c.name;
        if (c.write) {
            SessionRoleMap expected = valid.roles;
            expected.insert("s-new", "test");
            EXPECT_EQ(reservation.roles, expected) << c.name;
        }
    }
}

TEST(GuidedSample, AcceptNeedsTheSessionStillReservedForTheStage)
{
    const QString changed = "Session role changed during recording. Reject and record again after refresh.";
    // Accepting needs valid roles and the session still mapped to the stage's role; a changed
    // role, a removed entry or an invalid roles file all give the same refusal, so the clip has to
    // be rejected and recorded again.
    EXPECT_TRUE(acceptRoleRefusal({true, {{"s1", "train"}}}, "s1", 0).isEmpty());
    EXPECT_EQ(acceptRoleRefusal({true, {{"s1", "validation"}}}, "s1", 0).text, changed);
    EXPECT_EQ(acceptRoleRefusal({true, {}}, "s1", 0).text, changed);
    EXPECT_EQ(acceptRoleRefusal({false, {{"s1", "train"}}}, "s1", 0).text, changed);
    EXPECT_EQ(acceptRoleRefusal({true, {{"s1", "validation"}}}, "s1", 0).title, "Session role");
}

TEST(GuidedSample, ExpectedBytesFollowTheCaptureFormat)
{
    const struct {
        quint32 rate;
        quint32 channels;
        qint64 bytes;
    } cases[] = {{16000, 1, 64000}, {44100, 2, 352800}, {11025, 1, 44100}, {999, 1, 0}, {16000, 33, 0}, {16000, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(guidedExpectedBytes(2000, c.rate, c.channels), c.bytes) << c.rate << " Hz " << c.channels;
}

TEST(GuidedSample, PendingSidecarAndLevels)
{
    // Speaker and conditions are trimmed of surrounding spaces and tabs; the source is set to
    // guided_recording and the split to unassigned.
    Sidecar sidecar = pendingGuidedSidecar({kSilence, "s1", "  anna ", " kitchen\t", "virtmic", 2000}, "id-1");
    QByteArray pcm = tone(4);
    // Setting the first sample to -32768, the most negative 16-bit value, makes one clipped sample
    // and a linear peak of exactly 1.0.
    qToLittleEndian<qint16>(-32768, pcm.data());
    // The levels are written into the sidecar as well as returned, so the expected JSON includes
    // rms_linear, peak_linear and clipped_samples.
    const PcmLevels levels = addCaptureLevels(sidecar, pcm);
    EXPECT_EQ(levels.clipped, 1);
    EXPECT_DOUBLE_EQ(levels.peak, 1.0);
    const QJsonObject expected{{"schema", 1},
                               {"sample_id", "id-1"},
                               {"class_id", kSilence.id},
                               {"class_name", kSilence.name},
                               {"class_type", classTypeString(kSilence.type)},
                               {"session_id", "s1"},
                               {"speaker", "anna"},
                               {"conditions", "kitchen"},
                               {"device", "virtmic"},
                               {"source", "guided_recording"},
                               {"split", "unassigned"},
                               {"requested_ms", 2000},
                               {"rms_linear", levels.rms},
                               {"peak_linear", 1.0},
                               {"clipped_samples", 1}};
    // The pending sidecar holds no WAV name or format fields yet; writeGuidedSample adds them at
    // accept time.
    EXPECT_EQ(sidecar.toJson(), expected);
}

// --- Writing the pair ---------------------------------------------------------------------------------------

TEST(GuidedSample, AcceptWritesTheWavAndTheCompletedSidecar)
{
    Dataset dataset;
    // The guided directory is removed first so the accept has to create it.
    QDir(dataset.guided()).removeRecursively(); // created by the accept
    const QByteArray pcm = tone(kClipFrames, 1, 8000, 3);
    Sidecar pending = pendingGuidedSidecar({kStop, "s1", "", "", "virtmic", 2000}, "stem-1");
    pending.utc = "2026-01-02T03:04:05.678Z";
    const GuidedAccept accept = writeGuidedSample(dataset.dir(), pending, pcm, 16000, 1);
    ASSERT_TRUE(accept.refusal.isEmpty()) << accept.refusal.text.toStdString();
    EXPECT_EQ(accept.wavPath, dataset.wavPath("stem-1"));
    const QByteArray wav = readBytes(accept.wavPath);
    // 64000 PCM bytes plus a 44-byte WAV header, equal byte for byte to the fixture's own WAV
    // encoding of the same PCM.
    EXPECT_EQ(wav.size(), 64044);
    EXPECT_EQ(wav, wavFile(pcm));
    const QJsonObject sidecar = dataset.sidecar("stem-1");
    // The written sidecar is the pending one plus the file name and format fields derived from the
    // PCM: 32000 frames, 64000 bytes, 2 s, and the SHA-256 the fixture computes for this PCM.
    const QJsonObject expected = [&] {
        QJsonObject object = pending.toJson();
        object.insert("wav", "stem-1.wav");
        object.insert("sample_rate", 16000);
        object.insert("channels", 1);
        object.insert("bits_per_sample", 16);
        object.insert("frames", 32000);
        object.insert("pcm_bytes", 64000);
        object.insert("duration_s", 2);
        object.insert("pcm_sha256", sidecarFor("x", kStop, "s1", pcm).value("pcm_sha256"));
        return object;
    }();
    EXPECT_EQ(sidecar, expected);
    // The file on disk must match the fixture's indented JSON byte for byte, not just parse to the
    // same object.
    EXPECT_EQ(readBytes(dataset.jsonPath("stem-1")), indentedJson(expected));
}

TEST(GuidedSample, FailedAcceptsLeaveNoPair)
{
    const QByteArray pcm = tone(kClipFrames);
    {
        Dataset dataset;
        // An existing sidecar for the stem is refused before any WAV is written.
        writeBytes(dataset.jsonPath("taken"), "{}");
        const GuidedAccept accept =
            writeGuidedSample(dataset.dir(), pendingGuidedSidecar({kStop, "s1", "", "", "m", 2000}, "taken"), pcm, 16000, 1);
        EXPECT_EQ(accept.refusal.title, "Dataset");
        EXPECT_EQ(accept.refusal.text, "Sample metadata already exists.");
        EXPECT_FALSE(QFileInfo::exists(dataset.wavPath("taken")));
    }
    {
        Dataset dataset;
        // An existing WAV is refused with its path and left untouched, and no sidecar is created.
        writeBytes(dataset.wavPath("taken"), "RIFF");
        const GuidedAccept accept =
            writeGuidedSample(dataset.dir(), pendingGuidedSidecar({kStop, "s1", "", "", "m", 2000}, "taken"), pcm, 16000, 1);
        EXPECT_EQ(accept.refusal.text, "Destination already exists: " + dataset.wavPath("taken"));
        EXPECT_FALSE(QFileInfo::exists(dataset.jsonPath("taken")));
        EXPECT_EQ(readBytes(dataset.wavPath("taken")), "RIFF");
    }
    {
        // The sidecar's name is one byte longer than the file system allows while the WAV's fits: its
        // write fails after the WAV was written, and the WAV goes again.
        Dataset dataset;
        // The WAV name is 251 + 4 = 255 characters, the sidecar's 251 + 5 = 256.
        const QString stem(251, 'a');
        const GuidedAccept accept =
            writeGuidedSample(dataset.dir(), pendingGuidedSidecar({kStop, "s1", "", "", "m", 2000}, stem), pcm, 16000, 1);
        EXPECT_EQ(accept.refusal.title, "Dataset");
        EXPECT_FALSE(accept.refusal.text.isEmpty());
        EXPECT_FALSE(accept.refusal.text.contains("orphan"));
        // The directory must hold no entries at all, hidden ones included, so no partial or
        // temporary file remains.
        EXPECT_TRUE(QDir(dataset.guided()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    {
        Dataset dataset;
        const GuidedAccept accept =
            writeGuidedSample(dataset.dir() + "/missing", pendingGuidedSidecar({kStop, "s1", "", "", "m", 2000}, "x"), pcm, 16000, 1);
        EXPECT_EQ(accept.refusal.text, "Cannot create guided directory in the configured dataset.");
        const GuidedAccept invalid =
            writeGuidedSample(dataset.dir(), pendingGuidedSidecar({kStop, "s1", "", "", "m", 2000}, "x"), pcm.left(3), 16000, 1);
        EXPECT_EQ(invalid.refusal.text, "Invalid PCM clip.");
        EXPECT_FALSE(QFileInfo::exists(dataset.wavPath("x")));
    }
}

// --- Class selection ----------------------------------------------------------------------------------------

TEST(GuidedSample, AutoNextSearchesCyclicallyFromTheNextClass)
{
    QVector<ClassRecord> classes;
    for (int i = 1; i <= 5; ++i)
        classes << ClassRecord{QString("c%1").arg(i), QString("C%1").arg(i), snx::ClassType::Command};
    // Builds counts keyed c1 to c5 in order from the listed values.
    const auto counts = [](std::initializer_list<int> values) {
        ClassCounts map;
        int i = 1;
        for (int value : values)
            map.insert(QString("c%1").arg(i++), value);
        return map;
    };
    // Class 3 (index 2) has just reached 20.
    EXPECT_EQ(nextIncompleteClass(classes, counts({0, 0, 20, 0, 0}), 20, 2), 3);
    EXPECT_EQ(nextIncompleteClass(classes, counts({0, 0, 20, 20, 0}), 20, 2), 4);
    EXPECT_EQ(nextIncompleteClass(classes, counts({0, 20, 20, 20, 20}), 20, 2), 0);
    EXPECT_EQ(nextIncompleteClass(classes, counts({20, 20, 20, 20, 20}), 20, 2), 2);
    // firstIncompleteClass scans from the start; with every class full it returns the last index,
    // 4 here, and with no classes -1.
    EXPECT_EQ(firstIncompleteClass(classes, counts({20, 20, 3, 0, 0}), 20), 2);
    EXPECT_EQ(firstIncompleteClass(classes, counts({20, 20, 20, 20, 20}), 20), 4);
    EXPECT_EQ(firstIncompleteClass({}, {}, 20), -1);
}

// --- Panel texts --------------------------------------------------------------------------------------------

namespace {

// A ready view with the three-class fixture vocabulary, valid roles and the first class selected;
// each test changes fields from here.
GuidedView readyView()
{
    GuidedView view;
    view.ready = true;
    view.classes = kVocabulary;
    view.counts.rolesValid = true;
    view.selectedClass = 0;
    view.datasetDir = "/data/set";
    return view;
}

} // namespace

TEST(GuidedTexts, NotReady)
{
    // A default view is not ready; its next-role text still names VALIDATION, and moving to the
    // next stage is refused.
    GuidedView view;
    const GuidedTexts texts = guidedTexts(view);
    EXPECT_EQ(texts.prompt, "Open or save a project to begin.");
    EXPECT_EQ(texts.status, "Saved project with existing dataset directory required. Save changes first.");
    EXPECT_EQ(texts.roleProgress, "Save or open a project to see dataset progress.");
    EXPECT_EQ(texts.nextRole, "Next: VALIDATION");
    EXPECT_FALSE(nextStageAllowed(view));
}

TEST(GuidedTexts, StageProgressAndIdleStatus)
{
    GuidedView view = readyView();
    // Default targets are 20 per class for train and 5 for validation and test, as the text shows.
    // TRAIN has STOP and AVANTI at 20 and SILENCE at 3, so 2 of 3 classes are complete with 20 +
    // 20 + 3 = 43 samples; VALIDATION's 5 STOP samples meet its target.
    view.counts.roleCounts[0] = {{kStop.id, 20}, {kGo.id, 20}, {kSilence.id, 3}};
    view.counts.roleCounts[1] = {{kStop.id, 5}};
    view.counts.stageCounts = view.counts.roleCounts[0];
    view.counts.sessionCounts = {{kStop.id, 2}};
    view.counts.unassignedCount = 4;
    view.counts.incompleteCount = 2;
    GuidedTexts texts = guidedTexts(view);
    EXPECT_EQ(texts.roleProgress, "TRAIN: 2/3 classes (43 samples, target 20/class)\n"
                                  "VALIDATION: 1/3 classes (5 samples, target 5/class)\n"
                                  "TEST: 0/3 classes (0 samples, target 5/class)\n"
                                  "Unassigned samples: 4");
    // STOP already has 20 of 20, so the prompt asks for another class; progress stays 0 while
    // idle.
    EXPECT_EQ(texts.prompt, "Class complete: STOP. Select another class or increase target.");
    EXPECT_EQ(texts.status, "20 / 20 accepted for selected class | /data/set | All sessions of selected role"
                            " | Classes complete: 2/3 | 2 incomplete/invalid records (not counted)");
    EXPECT_EQ(texts.progress, 0);

    view.selectedClass = 2;
    // The silence class prompts with a description instead of its name.
    EXPECT_EQ(guidedTexts(view).prompt, "Ready: Capture ambient sound / silence");
    // In per-session mode counts come from sessionCounts, so STOP shows 2 of 20 and no class is
    // complete.
    view.perSession = true;
    view.selectedClass = 0;
    texts = guidedTexts(view);
    EXPECT_EQ(texts.prompt, "Ready: STOP");
    EXPECT_EQ(texts.status, "2 / 20 accepted for selected class | /data/set | Current session"
                            " | Classes complete: 0/3 | 2 incomplete/invalid records (not counted)");

    // Invalid roles block recording and append a note to the role progress.
    view.counts.rolesValid = false;
    texts = guidedTexts(view);
    EXPECT_EQ(texts.prompt, "Repair session_roles.json before recording.");
    EXPECT_TRUE(texts.roleProgress.endsWith("Unassigned samples: 4 | Invalid session_roles.json"));
}

TEST(GuidedTexts, TargetReachedPerStage)
{
    const struct {
        int stage;
        QString prompt;
        QString nextRole;
        bool nextAllowed;
    } cases[] = {
        {0, "Target reached for TRAIN. Use Next to start a new role, or increase target.", "Next: VALIDATION", true},
        {1, "Target reached for VALIDATION. Use Next to start a new role, or increase target.", "Next: TEST", true},
        {2, "Target reached for TEST. Dataset complete. Open Training and press TRAIN.", "Final stage: TEST", false},
    };
    for (const auto &c : cases) {
        GuidedView view = readyView();
        view.stage = c.stage;
        // With a target of 1 every class is complete, SILENCE's 2 included; on the last stage the
        // text points to training and Next is refused.
        view.targets = {1, 1, 1};
        view.counts.stageCounts = {{kStop.id, 1}, {kGo.id, 1}, {kSilence.id, 2}};
        const GuidedTexts texts = guidedTexts(view);
        EXPECT_EQ(texts.prompt, c.prompt);
        EXPECT_EQ(texts.nextRole, c.nextRole);
        EXPECT_EQ(nextStageAllowed(view), c.nextAllowed);
        // Next is refused while a clip is in review, even with the target reached.
        view.phase = GuidedPhase::Review;
        EXPECT_FALSE(nextStageAllowed(view));
    }
}

TEST(GuidedTexts, PhasesOfOneSample)
{
    GuidedView view = readyView();
    // A class of Unknown type prompts for speech outside the vocabulary.
    view.pendingClass = ClassRecord{"u", "OTHER", snx::ClassType::Unknown};
    view.phase = GuidedPhase::Countdown;
    GuidedTexts texts = guidedTexts(view);
    EXPECT_EQ(texts.prompt, "Get ready: Speak something outside the vocabulary");
    EXPECT_EQ(texts.status, "Recording starts in one second. Wait for REC.");
    EXPECT_EQ(texts.progress, 0);

    view.pendingClass = kGo;
    view.phase = GuidedPhase::Capture;
    // 16384 of 64000 bytes is 0.256 of the clip: 0.512 s of 2.00 s, shown as 0.51, and progress
    // 256 on a scale of 1000.
    view.expectedBytes = 64000;
    view.capturedBytes = 16384;
    texts = guidedTexts(view);
    EXPECT_EQ(texts.prompt, QString::fromUtf8("REC — AVANTI"));
    EXPECT_EQ(texts.status, "0.51 / 2.00 s");
    EXPECT_EQ(texts.progress, 256);

    view.phase = GuidedPhase::Review;
    view.capturedBytes = 64000;
    // In review the status is the capture's own text and progress is full at 1000; playback
    // replaces the status.
    view.captureStatus = "Listen, then Accept or Reject. | RMS -20.0 dBFS | Peak -6.0 dBFS | Clipped 0";
    texts = guidedTexts(view);
    EXPECT_EQ(texts.prompt, "Review: AVANTI");
    EXPECT_EQ(texts.status, view.captureStatus);
    EXPECT_EQ(texts.progress, 1000);
    view.playing = true;
    EXPECT_EQ(guidedTexts(view).status, "Playing sample...");
}
