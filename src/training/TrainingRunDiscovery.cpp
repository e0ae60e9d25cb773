/*
 * Scans the CNN runs folder under the checkpoints directory for completed runs the current project
 * can reuse, and builds the texts shown about them. Each run folder's metrics are read and passed
 * through exclusion. An accepted folder becomes a list item, and every folder adds one note either
 * way, between header notes and a final count. curvesSummary compares the best epochs of two runs
 * and whether both were validated on the same split.
 */
#include "training/TrainingRunDiscovery.h"

#include "features/FeatureManifest.h"
#include "training/CnnTrainingRun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace {

bool hasModelFile(const QString &runDir)
{
    const QFileInfo model(QDir(runDir).filePath(QStringLiteral("best_model.pt")));
    // The model must be a real non-empty file; a symbolic link or a zero-byte file fails.
    return !model.isSymLink() && model.isFile() && model.size() > 0;
}

bool listed(const QVector<FeatureRunItem> &featureRuns, const QString &manifestPath)
{
    // Paths are compared after cleanPath, so "runs/x/../m.json" matches "runs/m.json".
    const QString wanted = QDir::cleanPath(manifestPath);
    for (const FeatureRunItem &item : featureRuns)
        if (QDir::cleanPath(item.manifestPath) == wanted)
            return true;
    return false;
}

QJsonObject validationSplit(const RunMetrics &metrics)
{
    const std::optional<QJsonObject> manifest = readFeatureManifest(metrics.featureManifest);
    // Without a readable manifest the split is empty.
    return manifest ? manifest->value(QLatin1String("splits")).toObject().value(QLatin1String("validation")).toObject()
                    : QJsonObject();
}

// Both runs were validated on the same tensor file and the same rows.
bool sameValidation(const RunMetrics &a, const RunMetrics &b)
{
    const QJsonObject first = validationSplit(a);
    const QJsonObject second = validationSplit(b);
    // An empty split on either side counts as different, so runs without manifests get the
    // warning.
    return !first.isEmpty() && !second.isEmpty() && first.value(QLatin1String("sha256")) == second.value(QLatin1String("sha256"))
        && first.value(QLatin1String("rows")) == second.value(QLatin1String("rows"));
}

// The reason a run folder is left out, or empty when it is offered.
QString exclusion(const QString &runDir, const std::optional<RunMetrics> &metrics, const TrainingRunScanInput &input)
{
    // Checks run in this order and the first failure is the reason reported, so a run with a
    // foreign vocabulary is never checked for its model file.
    if (!metrics || metrics->history.isEmpty())
        return QStringLiteral("Missing/invalid metrics.json or empty history.");
    if (!metrics->trainedOn(input.classes))
        return QStringLiteral("Vocabulary differs from current project.");
    if (!hasModelFile(runDir))
        return QStringLiteral("Missing/invalid best_model.pt.");
    if (!listed(input.featureRuns, metrics->featureManifest))
        return QStringLiteral("Feature manifest not compatible or missing: ") + metrics->featureManifest;
    return QString();
}

QString itemText(const QFileInfo &folder, const RunMetrics &metrics)
{
    const std::optional<QJsonObject> manifest = readFeatureManifest(metrics.featureManifest);
    // A missing manifest or train count shows as TRAIN 0.
    const qint64 trainCount = manifest ? qint64(manifest->value(QLatin1String("splits")).toObject()
                                                    .value(QLatin1String("train")).toObject()
                                                    .value(QLatin1String("count")).toDouble())
                                       : 0;
    // Only the first eight characters of the folder name are shown, matching the note prefix.
    return QStringLiteral("%1 | %2 | TRAIN %3 | %4")
        .arg(folder.fileName().left(8), metrics.architecture,
             QString::number(trainCount), folder.lastModified().toString(QStringLiteral("MM-dd HH:mm")));
}

} // namespace

TrainingRunScan discoverTrainingRuns(const TrainingRunScanInput &input)
{
    TrainingRunScan scan;
    // Without a project only this note is returned, with no runs and no count.
    if (!input.hasProject) {
        scan.notes << QStringLiteral("Open/save project first; dataset path must exist.");
        return scan;
    }
    const QString runsPath = cnnRunsFolder(input.checkpointsDir);
    scan.notes << QStringLiteral("Checkpoint directory: ") + runsPath
               << QStringLiteral("Compatible feature manifests: %1").arg(input.featureRuns.size());
    const QFileInfo runsInfo(runsPath);
    if (runsInfo.isSymLink() || !runsInfo.isDir()) {
        scan.notes << QStringLiteral("Checkpoint directory missing or symbolic link.");
    } else {
        // Hidden folders are included and symbolic links left out, sorted by modification time.
        const QFileInfoList folders = QDir(runsPath).entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Time);
        for (const QFileInfo &folder : folders) {
            const QString prefix = folder.fileName().left(8) + QStringLiteral(" | ");
            const std::optional<RunMetrics> metrics = readRunMetrics(folder.absoluteFilePath());
            const QString reason = exclusion(folder.absoluteFilePath(), metrics, input);
            if (!reason.isEmpty()) {
                scan.notes << prefix + reason;
                continue;
            }
            scan.runs.append({itemText(folder, *metrics), folder.absoluteFilePath()});
            scan.notes << prefix + QStringLiteral("Available.");
        }
    }
    // The split status text is added only when there are no verified samples.
    if (!input.hasVerifiedSamples)
        scan.notes << input.splitStatusText;
    scan.notes << QStringLiteral("Completed compatible runs: %1").arg(scan.runs.size());
    return scan;
}

QString bestEpochText(const RunMetrics &metrics)
{
    // Example: best epoch 7 with validation loss 0.31416 and accuracy 0.9312 reads "epoch 7, loss
    // 0.3142, accuracy 93.1%".
    return QStringLiteral("epoch %1, loss %2, accuracy %3%")
        .arg(metrics.best.epoch)
        .arg(metrics.best.validationLoss, 0, 'f', 4)
        .arg(metrics.best.validationAccuracy * 100.0, 0, 'f', 1);
}

QString curvesSummary(const std::optional<RunMetrics> &primary, const std::optional<RunMetrics> &comparison)
{
    if (!primary)
        return QString::fromLatin1(kNoCompletedRunsSummary);
    QString text = QStringLiteral("Solid: ") + bestEpochText(*primary);
    if (comparison) {
        text += QStringLiteral(" | Dashed: ") + bestEpochText(*comparison);
        text += sameValidation(*primary, *comparison) ? QStringLiteral(" | Same validation tensors and rows.")
                                                       : QStringLiteral(" | WARNING: validation tensors/rows differ.");
    }
    return text + QStringLiteral(" | Best by validation loss. TEST reserved.");
}
