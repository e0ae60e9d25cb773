#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// One vocabulary entry: a class of the recognizer. The id is a UUID without braces that never changes
// once the class exists; recordings refer to the class by it.
struct ClassRecord {
    QString id;
    QString name;
    QString type; // command, unknown or background

    bool operator==(const ClassRecord &other) const
    {
        return id == other.id && name == other.name && type == other.type;
    }
};

// The class types in the order the type drop-down offers them: command, unknown, background.
const QStringList &classTypes();

// The name as compared for uniqueness: trimmed, then Unicode case-folded.
QString foldedClassName(const QString &name);

QString newClassId();

ClassRecord classRecordFromJson(const QJsonObject &object);
QJsonObject classRecordToJson(const ClassRecord &record);
QVector<ClassRecord> classRecordsFromJson(const QJsonArray &array);
QJsonArray classRecordsToJson(const QVector<ClassRecord> &records);

// The preset's classes in its order, each keeping the id of a current class with the same type and
// folded name, so recordings of those classes stay attached; other classes take the preset's id.
QVector<ClassRecord> presetKeepingIds(const QVector<ClassRecord> &current, const QVector<ClassRecord> &preset);
