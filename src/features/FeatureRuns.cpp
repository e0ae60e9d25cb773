/*
 * Decides which feature runs in the cache still match the current dataset and builds the list the
 * trainer offers. discoverFeatureRuns reads each run folder's manifest and keeps the run only when
 * isCompatibleFeatureRun accepts it. That check first compares the manifest header with the
 * context, then walks every split's rows through splitRowsCompatible, which shares one set of seen
 * original ids across all three splits. A run is kept only when its originals are exactly the
 * verified samples, each in its own role with unchanged sidecar labels.
 */
#include "features/FeatureRuns.h"

#include "features/FeatureManifest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QSet>

namespace {

bool isNumber(const QJsonValue &value, double expected)
{
    // Requires an actual JSON number with exactly this value, so the string "1" never matches
    // schema 1.
    return value.isDouble() && value.toDouble() == expected;
}

bool matchesSidecar(const QJsonObject &row, const VerifiedSample &sample)
{
    // A missing key reads as undefined and never equals a string, so rows lacking a field fail.
    return row.value("class_id") == QJsonValue(sample.classId) && row.value("session_id") == QJsonValue(sample.sessionId)
        && row.value("pcm_sha256") == QJsonValue(sample.pcmSha256);
}

// Checks the rows of one split; counts its originals and records their ids in `seen`.
bool splitRowsCompatible(const QJsonValue &splitValue, const QString &split, const FeatureRunContext &context,
                         QSet<QString> &seen)
{
    const QJsonObject entry = splitValue.toObject();
    const QJsonValue rowsValue = entry.value("rows");
    if (!rowsValue.isArray())
        return false;
    const QJsonArray rows = rowsValue.toArray();
    // Each of the three splits must have rows, and count must equal their number, e.g. count 3
    // with 2 rows fails.
    if (rows.isEmpty() || !isNumber(entry.value("count"), double(rows.size())))
        return false;
    for (const QJsonValue &rowValue : rows) {
        if (!rowValue.isObject())
            return false;
        const QJsonObject row = rowValue.toObject();
        // Variants only need a verified TRAIN parent and the train split; they are neither added
        // to seen nor compared with sidecars.
        if (row.contains("parent_sample_id")) {
            const auto parent = context.verified.constFind(row.value("parent_sample_id").toString());
            if (split != "train" || parent == context.verified.constEnd() || parent->role != "train")
                return false;
            continue;
        }
        const QJsonValue idValue = row.value("sample_id");
        const QString id = idValue.toString();
        // Because seen is shared by all splits, an id repeated in another split is rejected as
        // well.
        if (!idValue.isString() || id.isEmpty() || seen.contains(id))
            return false;
        seen.insert(id);
        const auto sample = context.verified.constFind(id);
        if (sample == context.verified.constEnd() || sample->role != split || !matchesSidecar(row, *sample))
            return false;
    }
    return true;
}

} // namespace

bool isCompatibleFeatureRun(const QJsonObject &manifest, const FeatureRunContext &context)
{
    if (!isNumber(manifest.value("schema"), kFeatureManifestSchema)
        || manifest.value("feature_version") != QJsonValue(kFeatureVersion))
        return false;
    // classes must equal the current array element for element, order included.
    if (manifest.value("dataset_fingerprint") != QJsonValue(context.datasetFingerprint)
        || manifest.value("classes") != QJsonValue(context.classes) || context.verified.isEmpty())
        return false;
    const QJsonObject splits = manifest.value("splits").toObject();
    QSet<QString> originals;
    for (const QString &split : featureSplitNames())
        if (!splitRowsCompatible(splits.value(split), split, context, originals))
            return false;
    // Every original is a distinct verified sample of its own split, so equal counts mean equal sets.
    return originals.size() == context.verified.size();
}

namespace {

QString runItemText(const QJsonObject &manifest, const QString &folderName)
{
    // Missing keys give empty objects here, so the TRAIN count then shows as 0.
    const QJsonObject train = manifest.value("splits").toObject().value("train").toObject();
    return QStringLiteral("%1 | %2 | TRAIN %3 | %4")
        .arg(manifest.value("created_utc").toString(),
             manifest.contains("augmentation") ? QStringLiteral("Augmented") : QStringLiteral("Original"),
             QString::number(qint64(train.value("count").toDouble())), folderName.left(8));
}

} // namespace

QVector<FeatureRunItem> discoverFeatureRuns(const QString &cacheDir, const FeatureRunContext &context)
{
    QVector<FeatureRunItem> items;
    const QString runsPath = QDir(cacheDir).filePath(kFeatureRunsFolder);
    const QFileInfo runsInfo(runsPath);
    // An empty cache path, a linked features_v1 or a missing folder all give an empty list.
    if (cacheDir.isEmpty() || runsInfo.isSymLink() || !runsInfo.isDir())
        return items;
    const QFileInfoList folders =
        QDir(runsPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Time);
    for (const QFileInfo &folder : folders) {
        const QString manifestPath = QDir(folder.absoluteFilePath()).filePath(kFeatureManifestName);
        const std::optional<QJsonObject> manifest = readFeatureManifest(manifestPath);
        // Unreadable and incompatible manifests are skipped without any message.
        if (manifest && isCompatibleFeatureRun(*manifest, context))
            items.append({runItemText(*manifest, folder.fileName()), manifestPath});
    }
    return items;
}
