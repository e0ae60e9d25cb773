#include "dataset/SampleScan.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/SampleVerification.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

void appendIssue(SampleRecord &record, const QString &issue)
{
    record.issue = record.issue.isEmpty() ? issue : record.issue + QStringLiteral("; ") + issue;
}

} // namespace

QStringList listSampleStems(const QString &guidedDir)
{
    if (isSymbolicLink(guidedDir))
        return {};
    const QStringList names = QDir(guidedDir).entryList({QStringLiteral("*.json"), QStringLiteral("*.wav")},
                                                        QDir::Files | QDir::Hidden);
    QSet<QString> unique;
    for (const QString &name : names)
        unique.insert(name.left(name.lastIndexOf(QLatin1Char('.'))));
    QStringList stems(unique.begin(), unique.end());
    std::sort(stems.begin(), stems.end());
    return stems;
}

SampleRecord readSampleRecord(const QString &guidedDir, const QString &stem)
{
    SampleRecord record;
    record.stem = stem;
    record.jsonPath = guidedDir + QLatin1Char('/') + sidecarFileName(stem);
    record.wavPath = guidedDir + QLatin1Char('/') + wavFileName(stem);
    if (isSymbolicLink(record.jsonPath) || isSymbolicLink(record.wavPath)) {
        record.issue = kSymbolicLinkIssue;
        return record;
    }
    BoundedRead read = readFileBounded(record.jsonPath, kMaxSidecarBytes);
    if (!read.ok()) {
        record.issue = kUnreadableSidecarIssue;
        return record;
    }
    record.sidecarBytes = std::move(read.bytes);
    if (!parseJsonObject(record.sidecarBytes, &record.sidecar) || !sidecarMatchesStem(record.sidecar, stem))
        record.issue = kInvalidMetadataIssue;
    else if (!QFileInfo(record.wavPath).isFile())
        record.issue = kMissingWavIssue;
    else
        record.valid = true;
    return record;
}

void verifySampleRecord(SampleRecord &record, const QVector<ClassRecord> &vocabulary)
{
    QByteArray bytes;
    WavInfo info;
    QString message;
    if (readPcm16WavFile(record.wavPath, &bytes, &info, &message))
        message = verifySamplePcm(record.sidecar, bytes, info);
    if (!message.isEmpty()) {
        appendIssue(record, message);
        record.integrity = kIntegrityFailed;
        return;
    }
    record.integrity = kIntegrityOk;
    const PcmLevels levels = measurePcmLevels(bytes.constData() + info.dataOffset, qint64(info.dataSize));
    record.qualityFlags = qualityFlags(info, levels, isBackgroundClass(vocabulary, sidecarClassId(record.sidecar)),
                                       sidecarSessionId(record.sidecar))
                              .join(QStringLiteral("; "));
}

void completeSampleRecord(SampleRecord &record, const QVector<ClassRecord> &vocabulary)
{
    if (!record.valid) {
        record.integrity = kIntegrityFailed;
        return;
    }
    if (!findVocabularyClass(vocabulary, sidecarClassId(record.sidecar)))
        appendIssue(record, kClassMissingIssue);
}

void markDuplicatePcm(QVector<SampleRecord> &records)
{
    QHash<QString, int> occurrences;
    for (const SampleRecord &record : records) {
        if (record.valid && !sidecarPcmSha256(record.sidecar).isEmpty())
            ++occurrences[sidecarPcmSha256(record.sidecar)];
    }
    for (SampleRecord &record : records) {
        record.duplicatePcm = record.valid && !sidecarPcmSha256(record.sidecar).isEmpty()
            && occurrences.value(sidecarPcmSha256(record.sidecar)) >= 2;
    }
}
