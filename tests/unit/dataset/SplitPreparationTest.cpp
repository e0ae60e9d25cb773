/*
 * Tests previewSplit and saveSplit through fixture::SplitDataset. The preview helper scans, fully
 * or quickly, and previews with seed 12345 against the records, the verification state, the status
 * and whether a plan already exists. The tests check that refusals write nothing, the exact
 * preview question and count lines, that saving requires the preview's own fingerprint and refuses
 * a symbolic link in the plan's place, that reserved roles are kept, that conflicting copies are
 * refused, and that the per-class counts are shown when a class is missing from a role.
 */
#include "dataset/SplitPreparation.h"

#include "SplitDatasetFixture.h"

#include <gtest/gtest.h>

namespace {

// Suffix of every "Split unavailable" warning, telling the user no plan was changed.
const QString kNoPlanChanged = "\n\nRecord the vocabulary in separate sessions (Recording > Dataset stage: TRAIN, "
                               "VALIDATION, TEST). No plan was changed.";

// With verified false the scan is quick, so fullVerificationDone can report the missing
// verification.
SplitPreview preview(fixture::SplitDataset &dataset, const SplitTargets &targets = {70, 15}, bool verified = true)
{
    const SplitStatus status = dataset.scan(verified);
    return previewSplit({targets, 12345, fixture::kVocabulary}, dataset.index.records(),
                        dataset.index.fullVerificationDone(), status, splitPlanExists(dataset.dir()));
}

// Cases share one two-session dataset and run in order; the invalid-records setup first removes
// the bad role file left by the case before it.
TEST(SplitPreparationTest, RefusalsChangeNothing)
{
    fixture::SplitDataset dataset(2);
    const auto writeBadRoles = [&] {
        fixture::writeBytes(sessionRolesPath(dataset.dir()), R"({"schema": 1, "roles": {"session-0": "Train"}})");
    };
    // A WAV without a sidecar and a sidecar without a WAV make the two invalid records the last
    // case expects.
    const auto writeInvalidRecords = [&] {
        QFile::remove(sessionRolesPath(dataset.dir()));
        fixture::writeBytes(dataset.wavPath("orphan-1"), fixture::wavFile(fixture::tone(100)));
        fixture::writeBytes(dataset.jsonPath("orphan-2"), "{}");
    };
    struct Case {
        const char *name;
        std::function<void()> setup;
        SplitTargets targets;
        bool verified;
        QString title;
        QString warning;
    };
    const Case cases[] = {
        {"train + validation 100", [] {}, {85, 15}, true, "Split",
         "Train + validation must be less than 100%. The remainder is test."},
        {"not verified", [] {}, {70, 15}, false, "Split", "Full WAV verification required; cancelled or unavailable."},
        {"two sessions", [] {}, {70, 15}, true, "Split unavailable",
         "Target: 70 / 15 / 15 % | Independent groups: 2 | Seed: 12345\n\nNeed at least three independent groups "
         "(sessions joined by duplicate PCM)" + kNoPlanChanged},
        {"role file invalid", writeBadRoles, {70, 15}, true, "Split", "Invalid session role file."},
        {"invalid records", writeInvalidRecords, {70, 15}, true, "Split",
         "2 invalid non-excluded records. Repair or explicitly remove/exclude them before splitting."},
    };
    for (const Case &c : cases) {
        c.setup();
        // The digest is taken after setup, so only changes made by the preview itself would
        // differ.
        const QByteArray before = fixture::treeDigest(dataset.dir());
        const SplitPreview refused = preview(dataset, c.targets, c.verified);
        EXPECT_EQ(refused.warningTitle.toStdString(), c.title.toStdString()) << c.name;
        EXPECT_EQ(refused.warning.toStdString(), c.warning.toStdString()) << c.name;
        EXPECT_FALSE(refused.canSave()) << c.name;
        // A refusal offers no question to confirm.
        EXPECT_TRUE(refused.question.isEmpty()) << c.name;
        EXPECT_EQ(fixture::treeDigest(dataset.dir()), before) << c.name;
        EXPECT_FALSE(splitPlanExists(dataset.dir())) << c.name;
    }
}

TEST(SplitPreparationTest, ThreeSessionsPreviewAndSave)
{
    // Three sessions give one session per role, so each class counts 1 / 1 / 1 and the plan holds
    // nine assignments.
    fixture::SplitDataset dataset(3);
    const SplitPreview first = preview(dataset);
    ASSERT_TRUE(first.canSave()) << first.warning.toStdString();
    const QString lines = "Target: 70 / 15 / 15 % | Independent groups: 3 | Seed: 12345\n"
                          "Class | Train / Validation / Test\nSTOP: 1 / 1 / 1\nAVANTI: 1 / 1 / 1\nSILENCE: 1 / 1 / 1\n"
                          "Total: 3 / 3 / 3";
    const QString question = lines + "\n\nSessions and identical PCM stay together. Actual ratios may differ from "
                                     "target. Save this split?";
    EXPECT_EQ(first.question.toStdString(), question.toStdString());
    EXPECT_EQ(first.lines.join('\n').toStdString(), lines.toStdString());
    EXPECT_EQ(first.plan.assignments.size(), 9);

    // A change between the question and Yes is refused; the plan is written only with the same fingerprint.
    const DatasetFileWrite changed = saveSplit(first, QString(64, '0'), dataset.dir(), "2026-12-13T04:00:00.000Z");
    // A fingerprint other than the preview's counts as a dataset change, so nothing is written.
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.warning.toStdString(), "Dataset changed during preview. Prepare the split again.");
    EXPECT_FALSE(splitPlanExists(dataset.dir()));

    const DatasetFileWrite saved = saveSplit(first, first.plan.fingerprint, dataset.dir(), "2026-12-13T04:00:00.000Z");
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.log, "Dataset split saved: " + splitPlanPath(dataset.dir()));
    const SplitStatus status = dataset.scan();
    // splitSavedInformation appends to the status a note that WAVs and sidecars were not modified.
    EXPECT_EQ(splitSavedInformation(status.text).toStdString(),
              "Split: valid snapshot | train 3 | validation 3 | test 3 | WAV verified\nWAVs and sidecars unchanged. "
              "Export manifest to produce a current snapshot.");

    // With a plan present, the same data and seed give the same assignments and the question gains
    // a replacement warning.
    const SplitPreview again = preview(dataset);
    EXPECT_EQ(again.plan.assignments, first.plan.assignments);
    EXPECT_EQ(again.question.toStdString(),
              (question + "\nWARNING: replaces the existing plan. Do not change a held-out test after evaluating a "
                          "model on it.").toStdString());

    // A symbolic link in the plan's place is never written through.
    const QString target = dataset.root() + "/elsewhere.json";
    // The link target's content is checked afterwards to prove the refused save did not write
    // through the link.
    fixture::writeBytes(target, "keep");
    QFile::remove(splitPlanPath(dataset.dir()));
    ASSERT_TRUE(QFile::link(target, splitPlanPath(dataset.dir())));
    const DatasetFileWrite linked = saveSplit(again, again.plan.fingerprint, dataset.dir(), "2026-12-13T05:00:00.000Z");
    EXPECT_FALSE(linked.ok);
    EXPECT_EQ(linked.warning.toStdString(), "Split plan is a symbolic link; refusing write.");
    EXPECT_EQ(fixture::readBytes(target), "keep");
}

TEST(SplitPreparationTest, ReservedRolesAndCopiesInThePreview)
{
    fixture::SplitDataset dataset(5);
    // Reserved sessions must keep their reserved roles in the previewed plan.
    writeSessionRoles({{"session-0", "test"}, {"session-1", "validation"}}, dataset.dir());
    const SplitPreview reserved = preview(dataset);
    ASSERT_TRUE(reserved.canSave()) << reserved.warning.toStdString();
    for (const SampleRecord &record : dataset.index.records()) {
        const QString session = sidecarText(record.sidecar.sessionId);
        if (session == "session-0" || session == "session-1") {
            EXPECT_EQ(reserved.plan.assignments.value(record.stem), session == "session-0" ? "test" : "validation");
        }
    }

    // A TEST session holding a copy of a TRAIN sample.
    dataset.add(fixture::kStop, "session-9", fixture::tone(800, 1, 8000, 3));
    // Tone 3 is the first sample of session-1, so reserving session-1 as train and session-9 as
    // test puts one PCM in two roles.
    writeSessionRoles({{"session-0", "test"}, {"session-1", "train"}, {"session-9", "test"}}, dataset.dir());
    const SplitPreview conflict = preview(dataset);
    EXPECT_EQ(conflict.warningTitle.toStdString(), "Split unavailable");
    EXPECT_EQ(conflict.warning.toStdString(),
              ("Target: 70 / 15 / 15 % | Independent groups: 0 | Seed: 12345\n\nConflicting reserved split roles "
               "(possibly duplicate PCM)" + kNoPlanChanged).toStdString());

    // A copy of the AVANTI sample of session-1 labelled STOP.
    QFile::remove(sessionRolesPath(dataset.dir()));
    // Tone 4 is the second sample of session-1, stored here under STOP, so one PCM carries two
    // labels.
    dataset.add(fixture::kStop, "session-8", fixture::tone(800, 1, 8000, 4));
    EXPECT_TRUE(preview(dataset).warning.contains("\n\nIdentical PCM has conflicting class labels\n\n"));
}

TEST(SplitPreparationTest, ClassMissingFromARoleShowsTheCounts)
{
    // Session-5 holds the only NEW sample, so NEW cannot appear in all three roles and the five
    // groups cannot be split.
    fixture::SplitDataset dataset(4);
    dataset.add(fixture::kStop, "session-5", fixture::tone(800, 1, 8000, 50));
    QVector<ClassRecord> vocabulary = fixture::kVocabulary;
    // The extra class is passed to the scan and the preview, so NEW counts as part of the
    // vocabulary there.
    vocabulary.append({"c-new", "NEW", snx::ClassType::Command});
    dataset.add(vocabulary.last(), "session-5", fixture::tone(800, 1, 8000, 51));
    const SplitStatus status = dataset.scan(true, vocabulary);
    const SplitPreview missing = previewSplit({{70, 15}, 1, vocabulary}, dataset.index.records(), true, status, false);
    EXPECT_EQ(missing.warningTitle.toStdString(), "Split unavailable");
    const QStringList lines = missing.warning.split('\n');
    EXPECT_EQ(lines.value(0).toStdString(), "Target: 70 / 15 / 15 % | Independent groups: 5 | Seed: 1");
    EXPECT_EQ(lines.value(1).toStdString(), "Class | Train / Validation / Test");
    EXPECT_TRUE(lines.value(5).startsWith("NEW: ")) << lines.value(5).toStdString();
    EXPECT_EQ(lines.value(8).toStdString(), "At least one class is missing from a split; collect more independent "
                                            "sessions or try another seed");
}

} // namespace
