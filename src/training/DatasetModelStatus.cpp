/*
 * Decides whether the loaded model matches the dataset on disk by rescanning every JSON sidecar in
 * the guided folder. Each non-test sample becomes a row digest, and the sorted digests are hashed
 * into one fingerprint that is compared with the model's dataset_sha256_v1. The same scan counts
 * live-feedback samples whose ids are not in the model's feedback_ids. A bad dataset folder,
 * invalid session roles or a single failing sidecar makes the whole scan fail, and the status then
 * reports the dataset as unverifiable and advises retraining.
 */
#include "training/DatasetModelStatus.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/SessionRoles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

// A sidecar larger than 64 KiB fails the bounded read, and with it the whole scan.
constexpr qint64 kMaxSidecarBytes = 65536;

// rowDigests holds one entry per counted non-test sample. newFeedback counts feedback samples
// missing from the model's ids.
struct SampleScanResult {
    QList<QByteArray> rowDigests;
    int newFeedback = 0;
};

void addLengthPrefixed(QCryptographicHash &hash, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The length prefix keeps field boundaries apart: without it, ("ab","c") and ("a","bc") would
    // hash the same bytes. Little-endian order gives the same digest on any host.
    const quint32 length = qToLittleEndian(quint32(bytes.size()));
    hash.addData(reinterpret_cast<const char *>(&length), sizeof length);
    hash.addData(bytes);
}

// Adds one sidecar to the scan; false when it fails the check.
bool scanSidecar(const QString &path, const SessionRoleMap &roles, const QSet<QString> &seenFeedback,
                 SampleScanResult &scan)
{
    // A symbolic link fails the scan instead of being skipped.
    if (isSymbolicLink(path))
        return false;
    QJsonObject object;
    const BoundedRead read = readFileBounded(path, kMaxSidecarBytes);
    if (!read.ok() || !parseJsonObject(read.bytes, &object) || object.isEmpty())
        return false;
    const Sidecar sidecar = Sidecar::fromJson(object);
    // An excluded sample passes the check but adds neither a digest nor a feedback count.
    if (sidecar.isExcluded())
        return true;
    const QString sampleId = sidecarText(sidecar.sampleId);
    const QString classId = sidecarText(sidecar.classId);
    const QString role = roles.value(sidecarText(sidecar.sessionId));
    const QString checksum = sidecarText(sidecar.pcmSha256);
    // The role is empty when the session id is missing from the roles map. 64 characters is the
    // length of a hex SHA-256.
    if (sampleId.isEmpty() || classId.isEmpty() || role.isEmpty() || checksum.size() != 64)
        return false;
    // Feedback samples must belong to a train session, and one elsewhere fails the scan.
    if (isFeedbackSample(sidecar) && role != QLatin1String("train"))
        return false;
    if (isUnseenFeedback(sidecar, seenFeedback))
        ++scan.newFeedback;
    // Test samples never enter the fingerprint, so changes to them never advise retraining.
    if (role != QLatin1String("test"))
        scan.rowDigests << sampleRowDigest(sampleId, classId, role, checksum);
    return true;
}

std::optional<SampleScanResult> scanDataset(const QString &datasetDir, const QSet<QString> &seenFeedback)
{
    const QFileInfo dataset(datasetDir);
    // A relative dataset path is rejected even if it exists.
    if (!QDir::isAbsolutePath(datasetDir) || !dataset.isDir() || !dataset.isReadable())
        return std::nullopt;
    const SessionRoles roles = readSessionRoles(datasetDir);
    const QString guided = QDir(datasetDir).filePath(QStringLiteral("guided"));
    const QFileInfo guidedInfo(guided);
    if (!roles.valid || isSymbolicLink(guided) || !guidedInfo.isDir() || !guidedInfo.isReadable())
        return std::nullopt;
    SampleScanResult scan;
    const QDir folder(guided);
    // Hidden and system files are listed too, so every .json file is checked. The listing order
    // does not matter because the fingerprint sorts the digests.
    const QStringList names = folder.entryList({QStringLiteral("*.json")},
                                               QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!scanSidecar(folder.filePath(name), roles.roles, seenFeedback, scan))
            return std::nullopt;
    }
    return scan;
}

} // namespace

QSet<QString> modelFeedbackIds(const LoadedModel &model)
{
    QSet<QString> ids;
    for (const QJsonValue &id : model.metadata.value(QStringLiteral("feedback_ids")).toArray())
        ids.insert(id.toString());
    return ids;
}

bool isFeedbackSample(const Sidecar &sidecar)
{
    return sidecar.source == SampleSource::LiveFeedback;
}

bool isUnseenFeedback(const Sidecar &sidecar, const QSet<QString> &modelFeedbackIds)
{
    return isFeedbackSample(sidecar) && !modelFeedbackIds.contains(sidecarText(sidecar.sampleId));
}

int unseenFeedbackCount(const QVector<SampleRecord> &records, const LoadedModel &model)
{
    const QSet<QString> seen = modelFeedbackIds(model);
    return int(std::count_if(records.begin(), records.end(), [&seen](const SampleRecord &record) {
        // Only Active records count. Unlike the disk scan, this check does not look at session
        // roles.
        return recordState(record) == RecordState::Active && isUnseenFeedback(record.sidecar, seen);
    }));
}

QByteArray sampleRowDigest(const QString &sampleId, const QString &classId, const QString &role,
                           const QString &pcmSha256)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The field order is fixed, so the same sample always gives the same digest.
    for (const QString *field : {&sampleId, &classId, &role, &pcmSha256})
        addLengthPrefixed(hash, *field);
    return hash.result().toHex();
}

QString trainingFingerprint(QList<QByteArray> rowDigests)
{
    // Sorting makes the fingerprint independent of directory listing order. Duplicate digests are
    // kept, and an empty list still yields a fingerprint.
    std::sort(rowDigests.begin(), rowDigests.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &digest : rowDigests)
        hash.addData(digest);
    return QString::fromLatin1(hash.result().toHex());
}

QString currentTrainingFingerprint(const QString &datasetDir)
{
    // An empty seen-set is enough here, because only the digests are used.
    const std::optional<SampleScanResult> scan = scanDataset(datasetDir, {});
    return scan ? trainingFingerprint(scan->rowDigests) : QString();
}

DatasetModelStatus datasetModelStatus(const QString &projectFilePath, const QString &datasetDir,
                                      const LoadedModel &model)
{
    DatasetModelStatus status;
    // Without a project file or a loaded model the default status is returned: empty text, valid,
    // and no retrain advice.
    if (projectFilePath.isEmpty() || !model.isLoaded())
        return status;
    const std::optional<SampleScanResult> scan = scanDataset(datasetDir, modelFeedbackIds(model));
    if (!scan) {
        status.text = QStringLiteral("Cannot verify the current dataset. Check the saved project paths, sample "
                                     "metadata and session roles.");
        status.retrainAdvised = true;
        status.valid = false;
        return status;
    }
    const QJsonValue stored = model.metadata.value(QStringLiteral("dataset_sha256_v1"));
    // Without a stored fingerprint, the metadata alone never advises retraining, so only new
    // feedback can.
    if (!stored.isString()) {
        status.text = QStringLiteral("This model has no saved dataset fingerprint. Only new feedback IDs can be "
                                     "compared.");
    } else if (stored.toString() == trainingFingerprint(scan->rowDigests)) {
        status.text = QStringLiteral("Active TRAIN and VALIDATION sample metadata match the training run.");
    } else {
        status.text = QStringLiteral("TRAIN or VALIDATION sample metadata changed since training. Retrain to "
                                     "include these changes.");
        status.retrainAdvised = true;
    }
    status.newFeedback = scan->newFeedback;
    // New feedback is appended and advises retraining in every one of the three cases above.
    if (scan->newFeedback > 0) {
        status.text += QStringLiteral(" New feedback samples: %1.").arg(scan->newFeedback);
        status.retrainAdvised = true;
    }
    return status;
}
