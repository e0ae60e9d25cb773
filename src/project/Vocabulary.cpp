#include "project/Vocabulary.h"

#include <QHash>
#include <QUuid>

namespace {

QString matchKey(const ClassRecord &record)
{
    return record.type + QLatin1Char(':') + foldedClassName(record.name);
}

} // namespace

const QStringList &classTypes()
{
    static const QStringList types = {QStringLiteral("command"), QStringLiteral("unknown"),
                                      QStringLiteral("background")};
    return types;
}

QString foldedClassName(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

QString newClassId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ClassRecord classRecordFromJson(const QJsonObject &object)
{
    return {object.value(QLatin1String("id")).toString(), object.value(QLatin1String("name")).toString(),
            object.value(QLatin1String("type")).toString()};
}

QJsonObject classRecordToJson(const ClassRecord &record)
{
    return {{QStringLiteral("id"), record.id}, {QStringLiteral("name"), record.name},
            {QStringLiteral("type"), record.type}};
}

QVector<ClassRecord> classRecordsFromJson(const QJsonArray &array)
{
    QVector<ClassRecord> records;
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
    for (const ClassRecord &record : current)
        idByKey.insert(matchKey(record), record.id);
    QVector<ClassRecord> merged;
    merged.reserve(preset.size());
    for (ClassRecord record : preset) {
        record.id = idByKey.value(matchKey(record), record.id);
        merged << record;
    }
    return merged;
}
