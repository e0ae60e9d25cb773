/*
 * Tests for the saved split plan and the split status line a scan derives from the plan and the
 * session role file. Each test builds a fixture::SplitDataset of whole sessions, scans it, writes
 * or alters role and plan files, and checks status text, role validity and loaded assignments. The
 * second test saves a real plan, then applies one dataset or file change at a time and undoes it:
 * the plan must read as stale while changed and load again once restored. The third feeds
 * checkSplitPlan plan bytes that each break exactly one rule against the current fingerprint.
 */
#include "dataset/SplitPlanFile.h"

#include "SplitDatasetFixture.h"
#include "dataset/DatasetFingerprint.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Status text expected whenever a saved plan no longer matches the dataset or cannot be read;
// every change case and the renamed-vocabulary check compare against it.
const QString kStale = "Split: stale or invalid plan. Review dataset and prepare a new split explicitly.";

// The result of parseJsonObject is not checked here, so a bad plan file shows up only as failing
// field checks in the caller.
QJsonObject planObject(const fixture::SplitDataset &dataset)
{
    QJsonObject plan;
    parseJsonObject(fixture::readBytes(splitPlanPath(dataset.dir())), &plan);
    return plan;
}

// With no plan, the status depends on the role file alone: absent, two reserved sessions, or a
// file with a role that is rejected.
TEST(SplitPlanFileTest, StatusWithoutPlan)
{
    fixture::SplitDataset dataset(3);
    EXPECT_EQ(dataset.scan().text, "Split: not assigned. Use Quality report, then Prepare split.");
    // Reserving roles for two of the three sessions loads them and appends a note, but the split
    // stays not assigned.
    writeSessionRoles({{"session-0", "train"}, {"session-1", "test"}}, dataset.dir());
    const SplitStatus reserved = dataset.scan();
    EXPECT_TRUE(reserved.rolesValid);
    EXPECT_EQ(reserved.loadedRoles.size(), 2);
    EXPECT_EQ(reserved.text, "Split: not assigned. Use Quality report, then Prepare split. | 2 reserved session(s); "
                             "not a final split.");
    // Role values are matched as written, so "Train" in capitals invalidates the whole file and no
    // role at all is loaded.
    fixture::writeBytes(sessionRolesPath(dataset.dir()), R"({"schema": 1, "roles": {"session-0": "Train"}})");
    const SplitStatus invalid = dataset.scan();
    EXPECT_FALSE(invalid.rolesValid);
    EXPECT_TRUE(invalid.loadedRoles.isEmpty());
    EXPECT_EQ(invalid.text, "Split: invalid session_roles.json; repair before splitting.");
    // With no directory and no records the text still reads not assigned, but rolesValid comes
    // back false.
    const SplitStatus none = updateSplitStatus(QString(), fixture::kVocabulary, {}, false);
    EXPECT_EQ(none.text, "Split: not assigned. Use Quality report, then Prepare split.");
    EXPECT_FALSE(none.rolesValid);
}

TEST(SplitPlanFileTest, SavedPlanIsValidUntilTheDatasetChanges)
{
    // Six sessions of three classes give 18 samples, which is why the plan must hold 18
    // assignments.
    fixture::SplitDataset dataset(6);
    const SplitPreview preview = dataset.prepareAndSave();
    ASSERT_TRUE(preview.canSave()) << preview.warning.toStdString();
    const QJsonObject plan = planObject(dataset);
    EXPECT_EQ(plan.value("schema").toInt(), 1);
    EXPECT_EQ(plan.value("seed").toInt(), 12345);
    EXPECT_EQ(plan.value("train_pct").toInt(), 70);
    EXPECT_EQ(plan.value("validation_pct").toInt(), 15);
    EXPECT_EQ(plan.value("test_pct").toInt(), 15);
    EXPECT_EQ(plan.value("created_utc").toString(), "2026-12-13T04:00:00.000Z");
    EXPECT_EQ(plan.value("assignments").toObject().size(), 18);
    EXPECT_EQ(plan.value("fingerprint").toString(), preview.plan.fingerprint);

    // A full rescan must reload exactly the saved assignments; the test count in the text is
    // derived as 18 minus train and validation.
    const SplitStatus verified = dataset.scan();
    EXPECT_EQ(verified.planAssignments, preview.plan.assignments);
    const int train = verified.planAssignments.values().count("train");
    const int validation = verified.planAssignments.values().count("validation");
    EXPECT_EQ(verified.text, QString("Split: valid snapshot | train %1 | validation %2 | test %3 | WAV verified")
                                 .arg(train).arg(validation).arg(18 - train - validation));
    // A quick scan still accepts the plan but asks for WAV verification instead of reporting it
    // done.
    EXPECT_TRUE(dataset.scan(false).text.endsWith(" | verify WAV before training"));

    // The exact plan bytes are kept so restorePlan can put back a byte-identical file after cases
    // that replace it.
    const QByteArray planBytes = fixture::readBytes(splitPlanPath(dataset.dir()));
    const QString stem = dataset.index.records().first().stem;
    // Cases run in order on one dataset, so each undo must restore the state completely before the
    // next apply.
    struct Change {
        const char *name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    // The first record's sidecar bytes are saved so both sidecar edits can be reverted by one
    // rewrite.
    const QByteArray sidecar = fixture::readBytes(dataset.jsonPath(stem));
    const auto restoreSidecar = [&] { fixture::writeBytes(dataset.jsonPath(stem), sidecar); };
    const auto removeRoles = [&] { QFile::remove(sessionRolesPath(dataset.dir())); };
    // Removing first drops any symbolic link left by the link case, so the rewrite creates a
    // regular file instead of writing through the link.
    const auto restorePlan = [&] {
        QFile::remove(splitPlanPath(dataset.dir()));
        fixture::writeBytes(splitPlanPath(dataset.dir()), planBytes);
    };
    const Change changes[] = {
        {"excluded sample", [&] { dataset.editSidecar(stem, "excluded", true); }, restoreSidecar},
        {"relabelled sample", [&] {
             // GO becomes STOP and any other class becomes GO, so the label changes whatever it
             // was.
             const bool go = dataset.sidecar(stem).value("class_id") == fixture::kGo.id;
             dataset.editSidecar(stem, "class_id", go ? fixture::kStop.id : fixture::kGo.id);
         }, restoreSidecar},
        {"role reserved after saving",
         [&] { writeSessionRoles({{"session-0", verified.planAssignments.value(stem)}}, dataset.dir()); }, removeRoles},
        {"plan of 33 MiB",
         [&] { fixture::writeBytes(splitPlanPath(dataset.dir()), planBytes + QByteArray(33 * 1024 * 1024, ' ')); },
         restorePlan},
        {"plan as a symbolic link",
         [&] {
             // The link points at a byte-identical copy of the plan, so only the link itself can
             // make the plan stale.
             fixture::writeBytes(dataset.root() + "/plan.json", planBytes);
             QFile::remove(splitPlanPath(dataset.dir()));
             QFile::link(dataset.root() + "/plan.json", splitPlanPath(dataset.dir()));
         },
         restorePlan},
        {"plan not JSON", [&] { fixture::writeBytes(splitPlanPath(dataset.dir()), "{"); }, restorePlan},
    };
    for (const Change &change : changes) {
        change.apply();
        const SplitStatus stale = dataset.scan();
        EXPECT_EQ(stale.text, kStale) << change.name;
        EXPECT_TRUE(stale.planAssignments.isEmpty()) << change.name;
        // A stale plan is reported but left in place: the path still exists as a file or as a
        // link.
        EXPECT_TRUE(QFileInfo(splitPlanPath(dataset.dir())).isSymLink() || QFileInfo::exists(splitPlanPath(dataset.dir())))
            << change.name;
        change.undo();
        EXPECT_EQ(dataset.scan().planAssignments, preview.plan.assignments) << change.name;
    }

    // Renaming class 1 changes only the vocabulary passed to the scan, and that alone makes the
    // plan stale.
    QVector<ClassRecord> renamed = fixture::kVocabulary;
    renamed[1].name = "VAI";
    EXPECT_EQ(dataset.scan(true, renamed).text, kStale);
    // Reporting staleness must not rewrite or delete the plan file.
    EXPECT_EQ(fixture::readBytes(splitPlanPath(dataset.dir())), planBytes);
}

// Each rule of a plan checked alone: the plan carries the current fingerprint and breaks one rule.
TEST(SplitPlanFileTest, PlanRules)
{
    fixture::SplitDataset dataset(6);
    // Tone 0 repeats the PCM of the first sample the constructor made; tones 100 and 101 lie
    // outside the 18 it used.
    dataset.add(fixture::kStop, "session-6", fixture::tone(800, 1, 8000, 0));
    dataset.add(fixture::kGo, "session-6", fixture::tone(800, 1, 8000, 100));
    dataset.add(fixture::kSilence, "session-6", fixture::tone(800, 1, 8000, 101));
    dataset.scan();
    const QVector<SampleRecord> &records = dataset.index.records();
    // The fingerprint is computed with no roles, matching the empty role maps most cases pass to
    // checkSplitPlan.
    const QString fingerprint = datasetFingerprint(fixture::kVocabulary, {}, records);
    const SplitPreview preview = previewSplit({{70, 15}, 3, fixture::kVocabulary}, records, true, dataset.scan(), false);
    ASSERT_TRUE(preview.canSave()) << preview.warning.toStdString();
    const PlanAssignments good = preview.plan.assignments;
    const QString first = dataset.index.records().first().stem;

    // Serialises the previewed plan with the given assignments and then overwrites the schema, so
    // every other field stays that of a valid plan.
    const auto planBytes = [&](const PlanAssignments &assignments, int schema = 1) {
        SplitPlan plan = preview.plan;
        plan.assignments = assignments;
        QJsonObject object;
        parseJsonObject(splitPlanJson(plan), &object);
        object["schema"] = schema;
        return QJsonDocument(object).toJson();
    };
    // The unmodified plan must pass, so each failure below comes from its single change.
    ASSERT_TRUE(checkSplitPlan(planBytes(good), fingerprint, fixture::kVocabulary, {}, records).valid);

    // session-6 holds a copy of the STOP sample of session-0, so the two sessions share their role.
    const QString sessionOfCopy = "session-6";
    PlanAssignments splitSession = good;
    // Moving one sample to another role separates it from the rest of its session.
    splitSession[first] = good[first] == "train" ? "test" : "train";
    PlanAssignments capitalised = good;
    capitalised[first] = "Train";
    PlanAssignments unknownSample = good;
    unknownSample.insert("not-a-sample", "train");
    PlanAssignments missingSample = good;
    missingSample.remove(first);
    // Session-6 goes to test and session-0 to train, putting the two copies of the same PCM in
    // different roles while sessions stay whole.
    PlanAssignments hashAcrossRoles;
    PlanAssignments oneRole;
    for (const SampleRecord &record : records) {
        const QString session = sidecarText(record.sidecar.sessionId);
        hashAcrossRoles.insert(record.stem, session == sessionOfCopy ? "test" : session == "session-0" ? "train" : "validation");
        // Everything in train leaves validation and test without any class.
        oneRole.insert(record.stem, "train");
    }
    // Role the good plan gives session-1, used to build a reservation that contradicts it.
    QString roleOfSession1;
    for (const SampleRecord &record : records) {
        if (sidecarText(record.sidecar.sessionId) == "session-1")
            roleOfSession1 = good.value(record.stem);
    }
    // Test maps to train and train or validation to test, so otherRole always differs from the
    // planned role.
    const QString otherRole = roleOfSession1 == "test" ? "train" : "test";

    struct Case {
        const char *name;
        QByteArray plan;
        SessionRoleMap roles;
        QString fingerprint;
    };
    const Case cases[] = {
        {"schema 2", planBytes(good, 2), {}, fingerprint},
        {"other fingerprint", planBytes(good), {}, QString(64, 'a')},
        {"session split across roles", planBytes(splitSession), {}, fingerprint},
        {"role in capitals", planBytes(capitalised), {}, fingerprint},
        {"unknown sample", planBytes(unknownSample), {}, fingerprint},
        {"sample missing", planBytes(missingSample), {}, fingerprint},
        {"identical PCM in two roles", planBytes(hashAcrossRoles), {}, fingerprint},
        {"class missing from two roles", planBytes(oneRole), {}, fingerprint},
        {"reserved role disagrees", planBytes(good), {{"session-1", otherRole}}, fingerprint},
        {"empty plan", planBytes({}), {}, fingerprint},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(checkSplitPlan(c.plan, c.fingerprint, fixture::kVocabulary, c.roles, records).valid) << c.name;

    // An Invalid record makes any plan invalid unless its sidecar says it is excluded.
    QVector<SampleRecord> withInvalid = records;
    // Record 1 is marked excluded before previewing, so the plan is built without relying on it.
    withInvalid[1].sidecar.excluded = true;
    const SplitPreview withoutIt = previewSplit({{70, 15}, 3, fixture::kVocabulary}, withInvalid, true, dataset.scan(), false);
    ASSERT_TRUE(withoutIt.canSave()) << withoutIt.warning.toStdString();
    // An issue on an excluded record leaves the plan valid.
    withInvalid[1].issue = "Missing WAV";
    EXPECT_TRUE(checkSplitPlan(planBytes(withoutIt.plan.assignments), fingerprint, fixture::kVocabulary, {}, withInvalid).valid);
    // Clearing the excluded flag makes the same bytes invalid because of that issue.
    withInvalid[1].sidecar.excluded.reset();
    EXPECT_FALSE(checkSplitPlan(planBytes(withoutIt.plan.assignments), fingerprint, fixture::kVocabulary, {}, withInvalid).valid);
}

} // namespace
