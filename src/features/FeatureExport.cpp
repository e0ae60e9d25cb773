/*
 * Writes the feature cache of one run: each split's verified samples become Log-Mel tensors
 * appended to <split>.npy in the run folder, with one FeatureRow per tensor. writeFeatureSplits
 * sizes every file from plannedRowCounts and drives one SplitWriter over the three split names in
 * order. SplitWriter reads each sample, computes its features and appends them. For TRAIN with
 * augmentation, each original is followed by its variants. A shared counter and clock give
 * progress and an ETA across all splits, and a cancel from the progress callback stops the run at
 * the next sample or variant.
 */
#include "features/FeatureExport.h"

#include "common/RunFolder.h"
#include "features/LogMelV1.h"
#include "features/NpyTensorFile.h"
#include "features/VariantMaker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>

namespace {

int classIndexOf(const QJsonArray &classes, const QString &classId)
{
    // This is a linear search. The written label is the class's position in the classes array, or
    // -1 when the id is absent.
    for (int i = 0; i < classes.size(); ++i)
        if (classes.at(i).toObject().value("id").toString() == classId)
            return i;
    return -1;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Writes the tensors of one split into its file and collects the rows.
class SplitWriter
{
public:
    // The clock and the done counter are owned by writeFeatureSplits and held by reference, so
    // progress keeps counting across all three splits.
    SplitWriter(const FeatureExportInput &input, quint64 total, QElapsedTimer &clock, quint64 &done)
        : m_input(input)
        , m_total(total)
        , m_clock(clock)
        , m_done(done)
    {
    }

    bool write(const QString &split, quint64 planned, FeatureSplit *out, QString *error);

private:
    bool writeSample(const QString &split, const ExportSample &sample, NpyTensorFile &file, FeatureSplit *out,
                     QString *error);
    bool writeVariants(const ExportSample &sample, const PcmClip &clip, const FeatureRow &parent, NpyTensorFile &file,
                       FeatureSplit *out, QString *error);
    // Advances the progress; false once the caller has cancelled.
    bool advance(const QString &format, const QString &split);

    const FeatureExportInput &m_input;
    quint64 m_total;
    QElapsedTimer &m_clock;
    quint64 &m_done;
    bool m_cancelled = false;
};

bool SplitWriter::advance(const QString &format, const QString &split)
{
    ++m_done;
    // The ETA is elapsed milliseconds times remaining rows divided by rows done, converted to
    // seconds. For example, 2000 ms after 4 of 10 rows gives 2000*6/4/1000 = 3.0 s. The min keeps
    // the remaining count from wrapping if done passes total, and the max avoids dividing by zero.
    const double eta = double(m_clock.elapsed()) * double(m_total - std::min(m_done, m_total))
        / double(std::max<quint64>(m_done, 1)) / 1000.0;
    QString text = format;
    if (!split.isEmpty())
        text = text.arg(split);
    text = text.arg(m_done).arg(m_total).arg(eta, 0, 'f', 1);
    // Once set, the cancelled flag stays set, so every later call also returns false.
    if (m_input.progress && !m_input.progress(m_done, text))
        m_cancelled = true;
    return !m_cancelled;
}

bool SplitWriter::write(const QString &split, quint64 planned, FeatureSplit *out, QString *error)
{
    // The file is opened for the planned row count, which for the train split includes the
    // variants.
    NpyTensorFile file(QDir(m_input.runDir).filePath(split + ".npy"));
    if (!file.open(planned, error))
        return false;
    for (const ExportSample &sample : m_input.samples) {
        if (sample.role != split)
            continue;
        // The cancel flag is checked before each original sample.
        if (m_cancelled) {
            *error = QStringLiteral("Cancelled");
            return false;
        }
        if (!writeSample(split, sample, file, out, error))
            return false;
    }
    if (!file.commit(error))
        return false;
    out->sha256 = file.sha256Hex();
    return true;
}

bool SplitWriter::writeSample(const QString &split, const ExportSample &sample, NpyTensorFile &file,
                              FeatureSplit *out, QString *error)
{
    PcmClip clip;
    QString message;
    LogMel::ResultPtr feature;
    // A read failure and a feature failure both end below with that message prefixed by the sample
    // id.
    if (m_input.readSample(sample.sampleId, &clip, &message))
        feature = computeCentredLogMel(clip.pcm.constData(), clip.pcm.size(), clip.sampleRate, clip.channels, &message);
    if (!feature) {
        *error = sample.sampleId + ": " + message;
        return false;
    }
    FeatureRow row;
    row.sampleId = sample.sampleId;
    row.classIndex = classIndexOf(m_input.classes, sample.classId);
    // Because of short-circuit evaluation, the tensor is appended only when the class is known.
    if (row.classIndex < 0 || !file.append(feature->values)) {
        *error = "Invalid label or tensor write: " + sample.sampleId;
        return false;
    }
    row.classId = sample.classId;
    row.sessionId = sample.sessionId;
    row.pcmSha256 = sample.pcmSha256;
    row.offsetMs = feature->offsetMs;
    row.sourceRate = clip.sampleRate;
    row.sourceChannels = clip.channels;
    row.validSamples = feature->validSamples;
    out->rows.append(row);
    // The result is ignored here. A cancel takes effect after the next variant or before the next
    // sample.
    advance(QStringLiteral("%1: %2/%3 | ETA %4 s"), split);
    if (split != QLatin1String("train") || !m_input.augmentation)
        return true;
    return writeVariants(sample, clip, row, file, out, error);
}

bool SplitWriter::writeVariants(const ExportSample &sample, const PcmClip &clip, const FeatureRow &parent,
                                NpyTensorFile &file, FeatureSplit *out, QString *error)
{
    const VariantSource source{sample.sampleId, sample.role, sample.backgroundClass, clip};
    const BackgroundLibrary backgrounds{m_input.backgroundIds, m_input.readSample};
    // Variants are numbered from 1. Each gets its own row, linked to the parent row by variantRow,
    // together with the SHA-256 of its PCM bytes.
    for (int k = 1; k <= m_input.augmentation->copies; ++k) {
        const std::optional<Variant> variant = makeVariant(source, *m_input.augmentation, k, backgrounds, error);
        if (!variant)
            return false;
        QString message;
        const PcmClip &pcm = variant->clip;
        const LogMel::ResultPtr feature =
            computeCentredLogMel(pcm.pcm.constData(), pcm.pcm.size(), pcm.sampleRate, pcm.channels, &message);
        if (!feature) {
            *error = sample.sampleId + ": augmentation feature error " + message;
            return false;
        }
        if (!file.append(feature->values)) {
            *error = "Invalid label or tensor write: " + sample.sampleId;
            return false;
        }
        out->rows.append(variantRow(parent, k, variant->record.toJson(), feature->offsetMs, feature->validSamples,
                                    sha256Hex(pcm.pcm)));
        if (!advance(QStringLiteral("TRAIN augmentation: %1/%2 | ETA %3 s"), QString())) {
            *error = QStringLiteral("Cancelled");
            return false;
        }
    }
    return true;
}

} // namespace

std::array<quint64, 3> plannedRowCounts(const FeatureExportInput &input)
{
    std::array<quint64, 3> counts{};
    for (const ExportSample &sample : input.samples) {
        const int split = featureSplitNames().indexOf(sample.role);
        if (split >= 0)
            ++counts[size_t(split)];
    }
    if (input.augmentation)
        counts[0] *= quint64(input.augmentation->copies) + 1;
    return counts;
}

QString tensorCapMessage(const std::array<quint64, 3> &planned)
{
    // The cap counts originals and variants across all three splits.
    if (planned[0] + planned[1] + planned[2] > kMaxAugmentedTensors)
        return QStringLiteral("More than 100000 tensors requested; reduce variants.");
    return QString();
}

bool createFeatureRunFolder(const QString &cacheDir, QString *runDir, QString *error)
{
    return createRunFolder(cacheDir, QString::fromLatin1(kFeatureRunsFolder), QStringLiteral("Cannot create features_v1 in configured cache."), QStringLiteral("Cache directory error"), runDir, error);
}

bool writeFeatureSplits(const FeatureExportInput &input, FeatureManifest *manifest, QString *error)
{
    const std::array<quint64, 3> planned = plannedRowCounts(input);
    QElapsedTimer clock;
    clock.start();
    quint64 done = 0;
    SplitWriter writer(input, planned[0] + planned[1] + planned[2], clock, done);
    for (int i = 0; i < 3; ++i) {
        FeatureSplit &split = manifest->splits[size_t(i)];
        // Each split entry is cleared first, so rows from an earlier use of the manifest are not
        // carried over. A failure returns at once and leaves the later splits as they were.
        split = FeatureSplit();
        if (!writer.write(featureSplitNames().at(i), planned[size_t(i)], &split, error))
            return false;
    }
    manifest->augmentation = input.augmentation;
    // The TRAIN original count is taken from the samples, because the planned counts include the
    // variants.
    manifest->trainOriginalCount = 0;
    if (input.augmentation)
        for (const ExportSample &sample : input.samples)
            manifest->trainOriginalCount += sample.role == QLatin1String("train") ? 1 : 0;
    return true;
}
