#pragma once

#include "project/TrainingOptions.h"
#include "project/Vocabulary.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

// A project as the program works with it: the typed form of the project file's object.
struct Project {
    QString name;
    QMap<QString, QString> paths; // by path key, as stored (native separators possible)
    QVector<ClassRecord> classes;
    TrainingOptions training;

    // Absent or mistyped entries read as empty or as the training defaults; validateProject decides
    // whether a file's object is acceptable.
    static Project fromJson(const QJsonObject &object);
    // schema 1, name, paths, classes and the training options.
    QJsonObject toJson() const;

    // The stored directory of a path key ("dataset", "checkpoints", ...) with native separators as '/'.
    QString path(const QString &key) const;

    bool operator==(const Project &other) const;
    bool operator!=(const Project &other) const { return !(*this == other); }
};
