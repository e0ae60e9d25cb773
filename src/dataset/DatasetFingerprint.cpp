/*
 * Folds the saved vocabulary, the session roles and each record's identity and WAV metadata into
 * one SHA-256 digest. Vocabulary and roles go in as compact JSON, then four length-prefixed fields
 * per record, in record order.
 */
#include "dataset/DatasetFingerprint.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void addField(QCryptographicHash &hash, const QByteArray &bytes)
{
    // The length prefix keeps field boundaries apart: "ab" then "c" hashes as "2:ab1:c", but "a"
    // then "bc" as "1:a2:bc".
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

QByteArray compactJson(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Compact);
}

} // namespace

QString datasetFingerprint(const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles,
                           const QVector<SampleRecord> &records)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addField(hash, compactJson(QJsonDocument(classRecordsToJson(vocabulary))));
    // QJsonObject keeps its keys sorted, so the role JSON depends only on the map's contents.
    QJsonObject roleObject;
    for (auto it = roles.begin(); it != roles.end(); ++it)
        roleObject.insert(it.key(), it.value());
    addField(hash, compactJson(QJsonDocument(roleObject)));
    for (const SampleRecord &record : records) {
        const QFileInfo wav(record.wavPath);
        const bool present = wav.exists();
        addField(hash, record.stem.toUtf8());
        addField(hash, record.sidecarBytes);
        addField(hash, QByteArray::number(present ? wav.size() : 0));
        addField(hash, QByteArray::number(present ? wav.lastModified().toMSecsSinceEpoch() : 0));
    }
    return QString::fromLatin1(hash.result().toHex());
}
