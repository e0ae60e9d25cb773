/*
 * Takes one feature preparation from the verified dataset to a published run. prepareFeatureRun
 * checks, in this order, the verified split, the cache directory and the tensor cap, then creates
 * and locks the run folder, writes the split files through writeFeatureSplits, compares the
 * dataset state from before the export with the one the exportEnded hook returns, and only then
 * writes the manifest. Refusals come before the folder exists and leave nothing behind; each later
 * failure goes through failed(), which deletes the folder. The text functions turn the resulting
 * outcome into status and log lines.
 */
#include "features/FeaturePreparation.h"

#include "common/RunFolder.h"
#include "dataset/DatasetFingerprint.h"
#include "features/DatasetFeatureInput.h"
#include "features/FeatureExport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

using Stage = FeaturePreparationOutcome::Stage;

SplitView splitViewOf(const SplitStatus &status)
{
    return SplitView{status.planAssignments, status.loadedRoles};
}

FeaturePreparationOutcome refused(const QString &status, const QString &title, const QString &message)
{
    // Stage defaults to Refused, so a refusal only needs its texts.
    FeaturePreparationOutcome outcome;
    outcome.status = status;
    outcome.warningTitle = title;
    outcome.message = message;
    return outcome;
}

bool usableCacheDirectory(const QString &cacheDir)
{
    const QFileInfo info(cacheDir);
    // An empty path is rejected before the file system is asked; a relative path is refused even
    // when the folder exists.
    return !cacheDir.isEmpty() && QDir::isAbsolutePath(cacheDir) && info.isDir() && info.isWritable();
}

// Removes the run folder of a failed preparation and records whether that worked.
FeaturePreparationOutcome failed(FeaturePreparationOutcome outcome, const QString &message)
{
    outcome.stage = Stage::Failed;
    outcome.message = message;
    // runRemoved is false when the deletion fails; preparationResultLog then adds the folder to
    // the failure text.
    outcome.runRemoved = QDir(outcome.runDir).removeRecursively();
    return outcome;
}

QString startLog(const FeaturePreparationOutcome &run, const std::array<quint64, 3> &planned,
                 const std::optional<AugmentationSettings> &augmentation, quint64 trainOriginals)
{
    // planned holds the train, validation and test rows in that order.
    QString text = QStringLiteral("Native Log-Mel v1, centered 1.5 s, channel 1, no gain normalization.\nCache run: ")
        + run.runDir + QStringLiteral("\nTRAIN %1 | VALIDATION %2 | TEST %3").arg(planned[0]).arg(planned[1]).arg(planned[2]);
    // The second line is added only for augmented runs.
    if (augmentation)
        text += QStringLiteral("\nTRAIN originals %1 | variants per sample %2 | seed %3")
                    .arg(trainOriginals)
                    .arg(augmentation->copies)
                    .arg(augmentation->seed);
    return text;
}

} // namespace

bool FeatureDatasetState::operator==(const FeatureDatasetState &other) const
{
    // Every field must match; a sample whose verified role changes, appears or disappears makes
    // the states differ.
    return projectFile == other.projectFile && project == other.project && fingerprint == other.fingerprint
        && verifiedRoles == other.verifiedRoles;
}

FeatureDatasetState featureDatasetState(const DatasetIndex &index, const SplitStatus &status,
                                        const QString &projectFile, const Project &project)
{
    FeatureDatasetState state;
    state.projectFile = projectFile;
    state.project = project;
    state.fingerprint = datasetFingerprint(project.classes, status.loadedRoles, index.records());
    // Only samples that pass verification enter verifiedRoles, keyed by sample id.
    for (const ExportSample &sample :
         verifiedFeatureSamples(index, splitViewOf(status), classRecordsToJson(project.classes)))
        state.verifiedRoles.insert(sample.sampleId, sample.role);
    return state;
}

FeatureDatasetState rescanFeatureDataset(DatasetIndex &index, const QString &projectFile, const Project &project)
{
    const QString datasetDir = project.path(QStringLiteral("dataset"));
    // false skips WAV verification, so the rescan that follows an export is a quick one.
    index.refresh(datasetDir, project.classes, false);
    const SplitStatus status = updateSplitStatus(datasetDir, project.classes, index.records(), false);
    return featureDatasetState(index, status, projectFile, project);
}

FeaturePreparationOutcome prepareFeatureRun(const FeaturePreparationRequest &request, const DatasetIndex &index,
                                            const FeaturePreparationHooks &hooks)
{
    const Project &project = request.project;
    const QJsonArray classes = classRecordsToJson(project.classes);
    // The split status is computed with the index's own verification flag.
    const SplitStatus status =
        updateSplitStatus(index.indexDatasetDir(), project.classes, index.records(), index.fullVerificationDone());
    const FeatureDatasetState before = featureDatasetState(index, status, request.projectFile, project);
    // Both a dataset that is not fully verified and one with no verified samples are refused
    // before anything is created.
    if (!index.fullVerificationDone() || before.verifiedRoles.isEmpty())
        return refused(QStringLiteral("No verified split"), kPreprocessingTitle,
                       QStringLiteral("Dataset must have a valid split plan and complete WAV verification. Use "
                                      "Dataset > Prepare split... first (then confirm). No features written."));
    const QString cacheDir = project.path(QStringLiteral("cache"));
    if (!usableCacheDirectory(cacheDir))
        return refused(QStringLiteral("Cache unavailable"), kPreprocessingTitle,
                       QStringLiteral("Project cache missing or unwritable. No fallback."));

    // runDir stays empty until the run folder exists.
    FeatureExportInput input = featureExportInput(index, splitViewOf(status), classes, QString(), request.augmentation);
    const std::array<quint64, 3> planned = plannedRowCounts(input);
    // The cap is checked only for augmented runs; tensorCapMessage is empty when the planned rows
    // are within it.
    if (request.augmentation && !tensorCapMessage(planned).isEmpty())
        return refused(QString(), QStringLiteral("Augmentation"), tensorCapMessage(planned));

    FeaturePreparationOutcome outcome;
    QString error;
    // Up to here nothing has been created; every failure from here on goes through failed(), which
    // removes the folder.
    if (!createFeatureRunFolder(cacheDir, &outcome.runDir, &error))
        return refused(QStringLiteral("Cache directory error"), kPreprocessingTitle, error);
    // Held until the manifest is written or the run removed: the dataset repair never takes a run that
    // is still being written (should one remove it before this line, the first write names the folder).
    const RunFolderLock runLock(outcome.runDir);
    input.runDir = outcome.runDir;
    for (const ExportSample &sample : input.samples)
        outcome.trainOriginals += sample.role == QLatin1String("train") ? 1 : 0;
    if (hooks.runCreated)
        hooks.runCreated(outcome.runDir);
    if (hooks.log)
        hooks.log(startLog(outcome, planned, request.augmentation, outcome.trainOriginals));

    QElapsedTimer clock;
    clock.start();
    if (hooks.exportStarting)
        hooks.exportStarting(planned[0] + planned[1] + planned[2]);
    input.progress = hooks.progress;
    FeatureManifest manifest;
    const bool written = writeFeatureSplits(input, &manifest, &error);
    // exportEnded runs after success and failure alike so the progress display always ends; with
    // no hook the state counts as unchanged.
    const FeatureDatasetState after = hooks.exportEnded ? hooks.exportEnded() : before;
    // A write failure is reported ahead of any dataset change.
    if (!written)
        return failed(outcome, error);
    if (after != before)
        return failed(outcome, QStringLiteral("Dataset or project changed during preprocessing"));

    // The identity fields are filled only after both checks pass, and the fingerprint is the one
    // taken before the export.
    manifest.projectFile = request.projectFile;
    manifest.datasetRoot = index.indexDatasetDir();
    manifest.datasetFingerprint = before.fingerprint;
    manifest.classes = classes;
    manifest.createdUtc = QDateTime::currentDateTimeUtc();
    if (!writeFeatureManifest(outcome.runDir, manifest, &error))
        return failed(outcome, error);
    outcome.stage = Stage::Published;
    outcome.manifestPath = QDir(outcome.runDir).filePath(kFeatureManifestName);
    for (size_t i = 0; i < 3; ++i)
        outcome.rows[i] = quint64(manifest.splits[i].rows.size());
    // Measures the export and the manifest write, but not the checks before the clock started.
    outcome.seconds = double(clock.elapsed()) / 1000.0;
    return outcome;
}

QString featureStatusText(const FeaturePreparationOutcome &outcome)
{
    switch (outcome.stage) {
    case Stage::Refused:
        // The status may be empty, as in the tensor-cap refusal, which means the current status
        // text stays.
        return outcome.status;
    case Stage::Failed:
        return QStringLiteral("Features: ") + outcome.message;
    case Stage::Published:
        break;
    }
    return QStringLiteral("PASS: %1 samples (this run)").arg(outcome.totalRows());
}

QString preparationResultLog(const FeaturePreparationOutcome &outcome)
{
    if (outcome.stage == Stage::Published)
        return QStringLiteral("PASS: %1 tensors in %2 s\nManifest: %3")
            .arg(outcome.totalRows())
            .arg(outcome.seconds, 0, 'f', 2)
            .arg(outcome.manifestPath);
    QString text = QStringLiteral("FAIL: ") + outcome.message;
    // Refusals keep runRemoved at its default true, so only a failed removal adds this line.
    if (!outcome.runRemoved)
        text += QStringLiteral("\nPartial run could not be removed: ") + outcome.runDir;
    return text;
}

QString augmentationStatusText(const FeaturePreparationOutcome &outcome)
{
    // Refusals and failures both show their message here.
    if (outcome.stage != Stage::Published)
        return QStringLiteral("FAIL: ") + outcome.message;
    return QStringLiteral("PASS: %1 TRAIN (%2 original), %3 VALIDATION, %4 TEST\n%5")
        .arg(outcome.rows[0])
        .arg(outcome.trainOriginals)
        .arg(outcome.rows[1])
        .arg(outcome.rows[2])
        .arg(outcome.manifestPath);
}
