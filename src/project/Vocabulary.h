#pragma once

#include "engine/snx.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One vocabulary entry: a class of the recognizer. The id is a UUID without braces that never changes
// once the class exists; recordings refer to the class by it.
struct ClassRecord {
    QString id;
    QString name;
    snx::ClassType type = snx::ClassType::Command;

    bool operator==(const ClassRecord &other) const
    {
        return id == other.id && name == other.name && type == other.type;
    }
};

// The class types in the order the type drop-down offers them: command, unknown, background.
const QVector<snx::ClassType> &classTypes();

// The engine's name of a class type ("command", "unknown", "background"), as files write it.
QString classTypeString(snx::ClassType type);
// The type a name stands for; empty for any other text.
std::optional<snx::ClassType> classTypeFromString(const QString &name);

// The name as compared for uniqueness: trimmed, then Unicode case-folded.
QString foldedClassName(const QString &name);

QString newClassId();

// Reads a record of a checked vocabulary (a project file or a model's metadata, whose checks refuse a
// type that is not one of the three names); such a type would read as command.
ClassRecord classRecordFromJson(const QJsonObject &object);
QJsonObject classRecordToJson(const ClassRecord &record);
QVector<ClassRecord> classRecordsFromJson(const QJsonArray &array);
QJsonArray classRecordsToJson(const QVector<ClassRecord> &records);

// The preset's classes in its order, each keeping the id of a current class with the same type and
// folded name, so recordings of those classes stay attached; other classes take the preset's id.
QVector<ClassRecord> presetKeepingIds(const QVector<ClassRecord> &current, const QVector<ClassRecord> &preset);
