/*
 * Checks a clip-model binary against its model.json and converts the pair into VCM bytes for the
 * engine. The checks run in a fixed order: the metadata shape and checksum, then each class
 * record, then parsing the binary, then comparing its class count with the records. The first
 * failing check throws and nothing is built.
 */
#include "models/PackageConversion.h"

#include "common/Json.h"
#include "models/ModelFiles.h"

#include <QJsonArray>
#include <QSet>

#include <stdexcept>

namespace {

QJsonObject checkedMetadata(const QByteArray &clipModel, const QByteArray &metadataBytes)
{
    QJsonObject metadata;
    const bool parsed = parseJsonObject(metadataBytes, &metadata);
    const QJsonArray records = metadata.value(QStringLiteral("class_records")).toArray();
    const QJsonArray classes = metadata.value(QStringLiteral("classes")).toArray();
    // Both arrays must have the same length and hold at least two classes. The clip must be 16 kHz
    // with 32,000 samples (2 s), and weights_sha256 must match the binary. A missing sample rate
    // reads as -1 and fails.
    const bool valid = parsed && !clipModel.isEmpty() && records.size() == classes.size() && records.size() >= 2
        && metadata.value(QStringLiteral("sample_rate")).toInt(-1) == 16000
        && metadata.value(QStringLiteral("input_samples")).toInt(-1) == 32000
        && metadata.value(QStringLiteral("weights_sha256")).toString() == modelfiles::sha256Hex(clipModel);
    if (!valid)
        throw std::runtime_error("Invalid model metadata or SHA256");
    return metadata;
}

std::vector<snx::PackageClassRecord> checkedClassRecords(const QJsonObject &metadata)
{
    const QJsonArray records = metadata.value(QStringLiteral("class_records")).toArray();
    const QJsonArray classes = metadata.value(QStringLiteral("classes")).toArray();
    std::vector<snx::PackageClassRecord> result;
    QSet<QString> ids;
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject record = records[i].toObject();
        const QString id = record.value(QStringLiteral("id")).toString();
        const QString name = record.value(QStringLiteral("name")).toString();
        const QString type = record.value(QStringLiteral("type")).toString();
        // Records pair with classes by index, so record 2's name must equal classes[2]. Ids must
        // be non-empty and distinct, and the type must be a name the engine knows.
        if (id.isEmpty() || ids.contains(id) || name.isEmpty() || !classes[i].isString()
            || name != classes[i].toString() || !snx::classTypeFromName(type.toStdString()))
            throw std::runtime_error("Invalid class records");
        ids.insert(id);
        result.push_back({id.toStdString(), name.toStdString(), type.toStdString()});
    }
    return result;
}

} // namespace

PackageConversion convertPackage(const QByteArray &clipModel, const QByteArray &metadataBytes)
{
    PackageConversion result;
    result.metadata = checkedMetadata(clipModel, metadataBytes);
    const std::vector<snx::PackageClassRecord> records = checkedClassRecords(result.metadata);
    // The same std::string feeds both the clip-model parser and the VCM builder.
    const std::string clipBytes = clipModel.toStdString();
    result.clipModel = snx::parseClipModel(clipBytes);
    if (result.clipModel.classCount != int(records.size()))
        throw std::runtime_error("Class count mismatch");
    result.vcm = snx::buildVcmFromPackage(clipBytes, records);
    return result;
}
