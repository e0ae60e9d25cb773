/*
 * Turns a feature run's manifest into JSON and moves it to and from disk. Each FeatureRow becomes
 * one JSON row, and the three splits are written in featureSplitNames() order with their file
 * name, hash, count and rows, beside the fixed Log-Mel constants and the dataset identity.
 * variantRow derives an augmented row from its TRAIN original, and only rows with a parent id
 * carry the variant fields. writeFeatureManifest publishes the object atomically as indented JSON,
 * and readFeatureManifest is the bounded read that run discovery uses later.
 */
#include "features/FeatureManifest.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "features/LogMelV1.h"

#include <QDir>

const QStringList &featureSplitNames()
{
    // Built once on first call; this order is both the file order and the index into
    // FeatureManifest::splits and every planned or written row count.
    static const QStringList names = {"train", "validation", "test"};
    return names;
}

QJsonObject FeatureRow::toJson() const
{
    // The unsigned fields are passed as double because that is how QJsonValue stores numbers.
    QJsonObject row{{"sample_id", sampleId},
                    {"class_index", classIndex},
                    {"class_id", classId},
                    {"session_id", sessionId},
                    {"pcm_sha256", pcmSha256},
                    {"offset_ms", double(offsetMs)},
                    {"source_rate", double(sourceRate)},
                    {"source_channels", double(sourceChannels)},
                    {"valid_samples", double(validSamples)}};
    // An empty parent id marks an original; run discovery tells variants from originals only by
    // whether the parent_sample_id key is present.
    if (!parentSampleId.isEmpty()) {
        row.insert("parent_sample_id", parentSampleId);
        row.insert("variant", variant);
        row.insert("augmentation", augmentation);
    }
    return row;
}

FeatureRow variantRow(const FeatureRow &parent, int k, const QJsonObject &record, quint32 offsetMs,
                      quint64 validSamples, const QString &pcmSha256)
{
    FeatureRow row = parent;
    // Example: parent "s12" with k = 3 gives the id "s12__aug_3".
    row.sampleId = parent.sampleId + "__aug_" + QString::number(k);
    row.parentSampleId = parent.sampleId;
    row.variant = k;
    row.augmentation = record;
    // Variants are always stored as one channel, while sourceRate and the class fields stay the
    // parent's.
    row.sourceChannels = 1;
    row.offsetMs = offsetMs;
    row.validSamples = validSamples;
    row.pcmSha256 = pcmSha256;
    return row;
}

namespace {

QJsonObject splitJson(const QString &name, const FeatureSplit &split)
{
    QJsonArray rows;
    for (const FeatureRow &row : split.rows)
        rows.append(row.toJson());
    // count is the number of rows written; isCompatibleFeatureRun rejects a split whose count
    // differs from the length of its rows.
    return {{"file", name + ".npy"}, {"sha256", split.sha256}, {"count", rows.size()}, {"rows", rows}};
}

QJsonObject augmentationJson(const AugmentationSettings &settings, quint64 trainOriginals)
{
    return {{"version", "waveform-v1"},
            {"seed", double(settings.seed)},
            {"copies_per_train_sample", settings.copies},
            {"train_original_count", double(trainOriginals)},
            {"gain_db_range", settings.gainDb},
            {"shift_ms_range", settings.shiftMs},
            {"speed_percent_range", settings.speedPercent},
            {"real_train_background", settings.mixBackground},
            {"snr_db", settings.snrDb},
            {"scope", "train-only"}};
}

} // namespace

QJsonObject featureManifestJson(const FeatureManifest &manifest)
{
    QJsonObject splits;
    // Index i selects both the split name and manifest.splits[i], so splits[0] is always written
    // as "train".
    for (int i = 0; i < 3; ++i)
        splits.insert(featureSplitNames().at(i), splitJson(featureSplitNames().at(i), manifest.splits[size_t(i)]));
    QJsonObject json{{"schema", kFeatureManifestSchema},
                     {"feature_version", kFeatureVersion},
                     {"project_file", manifest.projectFile},
                     {"dataset_root", manifest.datasetRoot},
                     {"dataset_fingerprint", manifest.datasetFingerprint},
                     {"created_utc", manifest.createdUtc.toUTC().toString(Qt::ISODateWithMs)},
                     {"classes", manifest.classes},
                     {"layout", "NCHW"},
                     {"dtype", "float32-le"},
                     {"shape", QJsonArray{1, LogMel::kFrames, LogMel::kBands}},
                     {"rate", double(LogMel::kRate)},
                     {"clip_samples", LogMel::kOutputSamples},
                     {"window", LogMel::kWindow},
                     {"hop", LogMel::kHop},
                     {"fft", LogMel::kFftSize},
                     {"mel_bands", LogMel::kBands},
                     {"epsilon", LogMel::kEpsilon},
                     {"channel_index", 0},
                     {"crop", "center-floor-ms"},
                     {"normalization", "none"},
                     {"splits", splits}};
    // The key exists only for augmented runs; the run list labels a run "Augmented" just by its
    // presence.
    if (manifest.augmentation)
        json.insert("augmentation", augmentationJson(*manifest.augmentation, manifest.trainOriginalCount));
    return json;
}

bool writeFeatureManifest(const QString &runDir, const FeatureManifest &manifest, QString *error)
{
    const QString path = QDir(runDir).filePath(kFeatureManifestName);
    QString reason;
    if (writeFileAtomically(path, indentedJson(featureManifestJson(manifest)), &reason))
        return true;
    // Example: the reason "disk full" for /r/manifest.json becomes "Cannot publish feature
    // manifest: /r/manifest.json: disk full"; a reason that already contains the path is kept
    // unchanged.
    if (!reason.contains(path))
        reason = path + QStringLiteral(": ") + reason;
    if (error)
        *error = QStringLiteral("Cannot publish feature manifest: ") + reason;
    return false;
}

std::optional<QJsonObject> readFeatureManifest(const QString &path)
{
    // Checked before reading so that a linked manifest is refused rather than followed.
    if (isSymbolicLink(path))
        return std::nullopt;
    const BoundedRead read = readFileBounded(path, kMaxFeatureManifestBytes);
    QJsonObject object;
    // A failed or oversized read and text that is not a JSON object give the same nullopt, with no
    // reason passed on.
    if (!read.ok() || !parseJsonObject(read.bytes, &object))
        return std::nullopt;
    return object;
}
