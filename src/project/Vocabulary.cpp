/*
 * Converts vocabulary records between ClassRecord and JSON, maps class types to and from the
 * engine's names, and folds names for comparison. presetKeepingIds merges a preset with the
 * current vocabulary by matching type and folded name, so existing class ids survive.
 */
#include "project/Vocabulary.h"

#include <QHash>
#include <QUuid>

namespace {

QString matchKey(const ClassRecord &record)
{
    // Example: a command named " Stop " gives "command:stop"; because the type is part of the key,
    // the same name under another type does not match.
    return classTypeString(record.type) + QLatin1Char(':') + foldedClassName(record.name);
}

} // namespace

const QVector<snx::ClassType> &classTypes()
{
    static const QVector<snx::ClassType> types = {snx::ClassType::Command, snx::ClassType::Unknown,
                                                  snx::ClassType::Background};
    return types;
}

QString classTypeString(snx::ClassType type)
{
    return QString::fromLatin1(snx::classTypeName(type));
}

std::optional<snx::ClassType> classTypeFromString(const QString &name)
{
    return snx::classTypeFromName(name.toStdString());
}

QString foldedClassName(const QString &name)
{
    // Case folding rather than lowercasing, so the comparison follows Unicode's case-insensitive
    // rules.
    return name.trimmed().toCaseFolded();
}

QString newClassId()
{
    // WithoutBraces gives the 36-character form that is stored as the class id.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ClassRecord classRecordFromJson(const QJsonObject &object)
{
    return {object.value(QLatin1String("id")).toString(), object.value(QLatin1String("name")).toString(),
            classTypeFromString(object.value(QLatin1String("type")).toString()).value_or(snx::ClassType::Command)};
}

QJsonObject classRecordToJson(const ClassRecord &record)
{
    return {{QStringLiteral("id"), record.id}, {QStringLiteral("name"), record.name},
            {QStringLiteral("type"), classTypeString(record.type)}};
}

QVector<ClassRecord> classRecordsFromJson(const QJsonArray &array)
{
    QVector<ClassRecord> records;
    // A non-object array entry becomes a record with an empty id and name.
    records.reserve(array.size());
    for (const QJsonValue &value : array)
        records << classRecordFromJson(value.toObject());
    return records;
}

QJsonArray classRecordsToJson(const QVector<ClassRecord> &records)
{
    QJsonArray array;
    for (const ClassRecord &record : records)
        array.append(classRecordToJson(record));
    return array;
}

QVector<ClassRecord> presetKeepingIds(const QVector<ClassRecord> &current, const QVector<ClassRecord> &preset)
{
    QHash<QString, QString> idByKey;
    // When two current classes share a key, the later one's id wins, since insert replaces the
    // earlier value.
    for (const ClassRecord &record : current)
        idByKey.insert(matchKey(record), record.id);
    QVector<ClassRecord> merged;
    merged.reserve(preset.size());
    for (ClassRecord record : preset) {
        // A preset class with no match keeps its own id.
        record.id = idByKey.value(matchKey(record), record.id);
        merged << record;
    }
    return merged;
}
