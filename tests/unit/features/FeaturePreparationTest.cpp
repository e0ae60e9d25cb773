/*
 * Drives prepareFeatureRun end to end on a split fixture dataset saved to disk. A verified split
 * plan and an existing absolute cache lead to a published run folder under features_v1 with its
 * manifest, which discoverFeatureRuns then lists. PreparedProject owns the dataset, project, log
 * and hooks, and its exportEnded hook rescans dataset and project so changes made while writing
 * are caught. Refusal cases break a precondition before the call and expect neither a run folder
 * nor a log line. Failure cases act from the progress hook while rows are written and expect the
 * partial run to be removed, with the same message in every status text.
 */
#include "features/FeaturePreparation.h"

#include "SplitDatasetFixture.h"
#include "common/RunFolder.h"
#include "features/DatasetFeatureInput.h"
#include "features/FeatureManifest.h"
#include "features/FeatureRuns.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Stage = FeaturePreparationOutcome::Stage;

// Four verified sessions of the fixture vocabulary split by a saved plan, a project naming the dataset
// and an existing cache directory.
struct PreparedProject {
    fixture::SplitDataset dataset{8};
    Project project;
    QString projectFile;
    QStringList log;
    FeaturePreparationHooks hooks;

    PreparedProject()
    {
        // Saves a split plan, and the later scan verifies the WAVs against it. Refusal cases undo
        // either step.
        dataset.prepareAndSave();
        project.name = "Fixture";
        project.classes = fixture::kVocabulary;
        project.paths.insert("dataset", dataset.dir());
        project.paths.insert("cache", dataset.root() + "/cache");
        // The cache must already exist, since the MissingCache case shows preparation refuses a
        // missing one instead of creating it.
        QDir().mkpath(cache());
        projectFile = dataset.root() + "/Fixture.snx.json";
        dataset.scan();
        // log collects every emitted line. exportEnded rescans so the state after writing can be
        // compared with the state at start.
        hooks.log = [this](const QString &line) { log << line; };
        hooks.exportEnded = [this] { return rescanFeatureDataset(dataset.index, projectFile, project); };
    }

    QString cache() const { return dataset.root() + "/cache"; }
    QString runs() const { return cache() + "/features_v1"; }
    QStringList runFolders() const { return QDir(runs()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // Omitting augmentation prepares an original-only run.
    FeaturePreparationOutcome prepare(const std::optional<AugmentationSettings> &augmentation = std::nullopt)
    {
        return prepareFeatureRun({projectFile, project, augmentation}, dataset.index, hooks);
    }

    // Rebuilds the context discoverFeatureRuns uses to match runs to the current dataset: plan
    // assignments, loaded roles, vocabulary and fingerprint. It comes from a scan without
    // verification, which leaves the dataset unverified again.
    FeatureRunContext context()
    {
        const SplitStatus status = dataset.scan(false);
        return featureRunContext(dataset.index, {status.planAssignments, status.loadedRoles},
                                 classRecordsToJson(fixture::kVocabulary),
                                 featureDatasetState(dataset.index, status, projectFile, project).fingerprint);
    }
};

TEST(FeaturePreparation, OriginalRunIsPublishedAndDiscoverable)
{
    PreparedProject p;
    const FeaturePreparationOutcome outcome = p.prepare();
    ASSERT_EQ(outcome.stage, Stage::Published) << outcome.message.toStdString();
    // 24 rows over three splits. Without augmentation, every TRAIN row is an original.
    EXPECT_EQ(outcome.totalRows(), 24u);
    EXPECT_EQ(outcome.trainOriginals, outcome.rows[0]);
    EXPECT_EQ(outcome.manifestPath, outcome.runDir + "/manifest.json");
    EXPECT_TRUE(QFile::exists(outcome.manifestPath));
    EXPECT_EQ(featureStatusText(outcome), "PASS: 24 samples (this run)");
    // Success writes exactly one log entry: settings summary, run folder and per-split row counts.
    ASSERT_EQ(p.log.size(), 1);
    EXPECT_EQ(p.log[0], QString("Native Log-Mel v1, centered 1.5 s, channel 1, no gain normalization.\nCache run: %1\n"
                                "TRAIN %2 | VALIDATION %3 | TEST %4")
                            .arg(outcome.runDir).arg(outcome.rows[0]).arg(outcome.rows[1]).arg(outcome.rows[2]));
    // The result log puts the elapsed time between these fixed ends.
    EXPECT_TRUE(preparationResultLog(outcome).startsWith("PASS: 24 tensors in "));
    EXPECT_TRUE(preparationResultLog(outcome).endsWith(" s\nManifest: " + outcome.manifestPath));

    const std::optional<QJsonObject> manifest = readFeatureManifest(outcome.manifestPath);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->value("project_file").toString(), p.projectFile);
    EXPECT_EQ(manifest->value("dataset_root").toString(), p.dataset.dir());
    // An original-only run stores no augmentation block.
    EXPECT_FALSE(manifest->contains("augmentation"));
    // Discovery must find exactly the new run when given a context built from the unchanged
    // dataset.
    const QVector<FeatureRunItem> runs = discoverFeatureRuns(p.cache(), p.context());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].manifestPath, outcome.manifestPath);
    EXPECT_TRUE(runs[0].text.contains(QString(" | Original | TRAIN %1 | ").arg(outcome.rows[0])));
}

TEST(FeaturePreparation, AugmentedRunFollowsEveryTrainOriginalWithItsVariants)
{
    PreparedProject p;
    AugmentationSettings settings;
    settings.copies = 2;
    settings.seed = 7;
    const FeaturePreparationOutcome outcome = p.prepare(settings);
    ASSERT_EQ(outcome.stage, Stage::Published) << outcome.message.toStdString();
    // Two variants per original triple TRAIN.
    EXPECT_EQ(outcome.rows[0], 3 * outcome.trainOriginals);
    EXPECT_TRUE(p.log[0].endsWith(QString("\nTRAIN originals %1 | variants per sample 2 | seed 7").arg(outcome.trainOriginals)));
    EXPECT_EQ(augmentationStatusText(outcome), QString("PASS: %1 TRAIN (%2 original), %3 VALIDATION, %4 TEST\n%5")
                                                   .arg(outcome.rows[0]).arg(outcome.trainOriginals)
                                                   .arg(outcome.rows[1]).arg(outcome.rows[2]).arg(outcome.manifestPath));
    const QJsonArray rows = readFeatureManifest(outcome.manifestPath)->value("splits").toObject()
                                .value("train").toObject().value("rows").toArray();
    ASSERT_EQ(quint64(rows.size()), outcome.rows[0]);
    // Walks the TRAIN rows in groups of three: the parent followed by its two numbered variants.
    for (int i = 0; i < rows.size(); i += 3) {
        const QString parent = rows[i].toObject().value("sample_id").toString();
        EXPECT_EQ(rows[i + 1].toObject().value("sample_id").toString(), parent + "__aug_1");
        EXPECT_EQ(rows[i + 2].toObject().value("sample_id").toString(), parent + "__aug_2");
    }
    const QVector<FeatureRunItem> runs = discoverFeatureRuns(p.cache(), p.context());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].text.contains(" | Augmented | "));
}

struct RefusalCase {
    const char *name;
    std::function<void(PreparedProject &)> arrange;
    const char *status;
    const char *title;
    const char *message; // RUN stands for the run folder
};

class FeaturePreparationRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each case breaks a precondition before the call. Preparation must refuse without creating a run
// folder or logging anything.
TEST_P(FeaturePreparationRefusal, CreatesNothingAndNamesTheReason)
{
    PreparedProject p;
    GetParam().arrange(p);
    const FeaturePreparationOutcome outcome = p.prepare();
    EXPECT_EQ(outcome.stage, Stage::Refused);
    EXPECT_EQ(featureStatusText(outcome), GetParam().status);
    EXPECT_EQ(outcome.warningTitle, GetParam().title);
    EXPECT_EQ(outcome.message, GetParam().message);
    EXPECT_TRUE(p.runFolders().isEmpty());
    EXPECT_TRUE(p.log.isEmpty());
}

// Shared by the three split-plan cases: unverified scan, missing plan and stale plan.
const char kNoSplitWarning[] = "Dataset must have a valid split plan and complete WAV verification. Use Dataset > "
                               "Prepare split... first (then confirm). No features written.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FeaturePreparationRefusal,
    ::testing::Values(
        RefusalCase{"NotVerified", [](PreparedProject &p) { p.dataset.scan(false); }, "No verified split",
                    "Preprocessing", kNoSplitWarning},
        RefusalCase{"NoPlan",
                    [](PreparedProject &p) {
                        // With the plan file gone, the rescan finds no split plan.
                        QFile::remove(splitPlanPath(p.dataset.dir()));
                        p.dataset.scan();
                    },
                    "No verified split", "Preprocessing", kNoSplitWarning},
        RefusalCase{"StalePlan",
                    [](PreparedProject &p) {
                        // A session added after the plan was saved leaves the saved plan stale.
                        p.dataset.add(fixture::kGo, "late-session", fixture::tone(800, 1, 8000, 99));
                        p.dataset.scan();
                    },
                    "No verified split", "Preprocessing", kNoSplitWarning},
        RefusalCase{"MissingCache", [](PreparedProject &p) { QDir(p.cache()).removeRecursively(); },
                    "Cache unavailable", "Preprocessing", "Project cache missing or unwritable. No fallback."},
        RefusalCase{"RelativeCache", [](PreparedProject &p) { p.project.paths.insert("cache", "cache"); },
                    "Cache unavailable", "Preprocessing", "Project cache missing or unwritable. No fallback."},
        RefusalCase{"CacheIsAFile",
                    [](PreparedProject &p) {
                        // The cache path exists but is a regular file.
                        QDir(p.cache()).removeRecursively();
                        fixture::writeBytes(p.cache(), "x");
                    },
                    "Cache unavailable", "Preprocessing", "Project cache missing or unwritable. No fallback."},
        RefusalCase{"LinkedFeaturesFolder",
                    [](PreparedProject &p) {
                        // features_v1 is a symbolic link to another folder, which must be refused,
                        // not followed.
                        QDir().mkpath(p.dataset.root() + "/elsewhere");
                        QFile::link(p.dataset.root() + "/elsewhere", p.runs());
                    },
                    "Cache directory error", "Preprocessing", "Cannot create features_v1 in configured cache."},
        RefusalCase{"FeaturesFolderIsAFile", [](PreparedProject &p) { fixture::writeBytes(p.runs(), "x"); },
                    "Cache directory error", "Preprocessing", "Cannot create features_v1 in configured cache."}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *name;
    // Called from the progress callback once `done` rows are written; returns whether to go on.
    std::function<bool(PreparedProject &, quint64 done)> during;
    const char *message;
};

class FeaturePreparationFailure : public ::testing::TestWithParam<FailureCase> {};

// The progress hook runs per written row and each case acts from there. Afterwards the run folder
// must be gone, and all three text helpers must report the same message.
TEST_P(FeaturePreparationFailure, RemovesThePartialRun)
{
    PreparedProject p;
    // Replaces the fixture's progress hook for this test only.
    p.hooks.progress = [&p](quint64 done, const QString &) { return GetParam().during(p, done); };
    const FeaturePreparationOutcome outcome = p.prepare();
    // Messages naming the run folder are checked against the folder actually used.
    const QString message = QString(GetParam().message).replace("RUN", outcome.runDir);
    EXPECT_EQ(outcome.stage, Stage::Failed);
    EXPECT_EQ(outcome.message, message);
    EXPECT_TRUE(outcome.runRemoved);
    EXPECT_FALSE(QFileInfo::exists(outcome.runDir));
    EXPECT_TRUE(p.runFolders().isEmpty());
    EXPECT_EQ(featureStatusText(outcome), "Features: " + message);
    EXPECT_EQ(preparationResultLog(outcome), "FAIL: " + message);
    EXPECT_EQ(augmentationStatusText(outcome), "FAIL: " + message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeaturePreparationFailure,
    ::testing::Values(
        FailureCase{"CancelledHalfway", [](PreparedProject &, quint64 done) { return done < 12; }, "Cancelled"},
        FailureCase{"WavTouched",
                    [](PreparedProject &p, quint64 done) {
                        // After three rows, the first WAV's modification time moves 60 s ahead, so
                        // the dataset state no longer matches the one at start.
                        if (done == 3) {
                            const QString wav = p.dataset.index.records().first().wavPath;
                            QFile file(wav);
                            file.open(QIODevice::ReadWrite);
                            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
                        }
                        return true;
                    },
                    "Dataset or project changed during preprocessing"},
        FailureCase{"SidecarEdited",
                    [](PreparedProject &p, quint64 done) {
                        // A sidecar edit at row 20 of 24 shows that late changes are caught too.
                        if (done == 20)
                            p.dataset.editSidecar(p.dataset.index.records().last().stem, "notes", "changed");
                        return true;
                    },
                    "Dataset or project changed during preprocessing"},
        FailureCase{"ManifestUnwritable",
                    [](PreparedProject &p, quint64 done) {
                        // A directory named manifest.json blocks publishing the manifest. The run
                        // being written is the only folder, so first() picks it.
                        if (done == 1)
                            QDir().mkpath(p.runs() + "/" + p.runFolders().first() + "/manifest.json/blocked");
                        return true;
                    },
                    "Cannot publish feature manifest: RUN/manifest.json exists and is not a regular file"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(FeaturePreparation, TheRunBeingWrittenIsNoLeftoverOfARepair)
{
    PreparedProject p;
    // Starts non-empty so the final check fails if the hook never ran.
    QStringList unfinished{"not called"};
    p.hooks.progress = [&p, &unfinished](quint64, const QString &) {
        // Checked while rows are being written: the active run must not count as unfinished.
        unfinished = unfinishedRunFolders(p.runs(), kFeatureManifestName);
        return true;
    };
    ASSERT_EQ(p.prepare().stage, FeaturePreparationOutcome::Stage::Published);
    EXPECT_EQ(unfinished, QStringList());
    // The same folder without its manifest and writer is one.
    ASSERT_TRUE(QFile::remove(p.runs() + "/" + p.runFolders().first() + "/manifest.json"));
    // Removing the published run's manifest makes the same folder a listed unfinished run.
    EXPECT_EQ(unfinishedRunFolders(p.runs(), kFeatureManifestName), QStringList{p.runs() + "/" + p.runFolders().first()});
}

TEST(FeaturePreparation, ProjectChangedDuringTheExportIsRefused)
{
    PreparedProject p;
    Project renamed = p.project;
    renamed.name = "Renamed";
    // The rescan after export reports a renamed project, so its state differs from the one at
    // start and the run is discarded.
    p.hooks.exportEnded = [&] { return rescanFeatureDataset(p.dataset.index, p.projectFile, renamed); };
    const FeaturePreparationOutcome outcome = p.prepare();
    EXPECT_EQ(outcome.message, "Dataset or project changed during preprocessing");
    EXPECT_TRUE(p.runFolders().isEmpty());
}

TEST(FeaturePreparation, UnremovableRunIsNamedInTheLog)
{
    // Built by hand, without running preparation, to check the extra log line when the partial run
    // could not be removed.
    FeaturePreparationOutcome outcome;
    outcome.stage = Stage::Failed;
    outcome.message = "Cancelled";
    outcome.runDir = "/cache/features_v1/run";
    outcome.runRemoved = false;
    EXPECT_EQ(preparationResultLog(outcome), "FAIL: Cancelled\nPartial run could not be removed: /cache/features_v1/run");
}

} // namespace
