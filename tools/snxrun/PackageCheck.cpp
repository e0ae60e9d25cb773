/*
 * Validates a trained model package and converts it to VCM bytes, throwing std::runtime_error at
 * the first check that does not hold. The metadata is parsed and compared with the clip model
 * bytes and their SHA-256. Next, each class record is checked against the class list. Last, the
 * class count decoded from the clip model must equal the number of records before the VCM is
 * built.
 */
#include "PackageCheck.h"

#include "common/BoundedRead.h"
#include "common/Json.h"
#include "engine/snx.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

namespace {

// vcmFromPackageFolder uses this as the read limit for each of the two files.
constexpr qint64 kMaxPackageFileBytes = 16 * 1024 * 1024;

[[noreturn]] void fail(const char *message) { throw std::runtime_error(message); }

bool metadataMatches(const QJsonObject &meta, const QByteArray &clipModel)
{
    const QJsonArray records = meta.value("class_records").toArray();
    const QJsonArray classes = meta.value("classes").toArray();
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(clipModel, QCryptographicHash::Sha256).toHex());
    // A missing number reads as 0 and fails the rate and length checks. The hash must equal the
    // lowercase hex digest exactly, and at least two classes are required.
    return !clipModel.isEmpty() && meta.value("class_records").isArray() && meta.value("classes").isArray()
        && records.size() == classes.size() && records.size() >= 2
        && meta.value("sample_rate").toDouble() == 16000.0 && meta.value("input_samples").toDouble() == 32000.0
        && meta.value("weights_sha256").toString() == sha;
}

std::vector<snx::PackageClassRecord> checkedClassRecords(const QJsonObject &meta)
{
    const QJsonArray records = meta.value("class_records").toArray();
    const QJsonArray classes = meta.value("classes").toArray();
    static const QSet<QString> types = {"command", "unknown", "background"};
    std::vector<snx::PackageClassRecord> checked;
    QSet<QString> ids;
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject record = records.at(i).toObject();
        const QString id = record.value("id").toString();
        const QString name = record.value("name").toString();
        const QString type = record.value("type").toString();
        // Every record needs a non-empty id not seen before, a non-empty name equal to the string
        // at the same index of classes, and one of the three types.
        if (id.isEmpty() || ids.contains(id) || name.isEmpty() || classes.at(i).toString() != name
            || !classes.at(i).isString() || !types.contains(type))
            fail("Invalid class records");
        ids.insert(id);
        checked.push_back({id.toStdString(), name.toStdString(), type.toStdString()});
    }
    return checked;
}

}  // namespace

std::string vcmFromPackage(const QByteArray &modelJson, const QByteArray &clipModel)
{
    QJsonObject meta;
    if (!parseJsonObject(modelJson, &meta) || !metadataMatches(meta, clipModel))
        fail("Invalid model metadata or SHA256");
    const std::vector<snx::PackageClassRecord> records = checkedClassRecords(meta);
    const std::string clipBytes = clipModel.toStdString();
    if (static_cast<std::size_t>(snx::parseClipModel(clipBytes).classCount) != records.size())
        fail("Class count mismatch");
    return snx::buildVcmFromPackage(clipBytes, records);
}

std::string vcmFromPackageFolder(const QString &folder)
{
    const QDir dir(folder);
    return vcmFromPackage(readFileOrEmpty(dir.filePath("model.json"), kMaxPackageFileBytes),
                          readFileOrEmpty(dir.filePath("kova_clip_model.bin"), kMaxPackageFileBytes));
}
