#pragma once

#include "project/Vocabulary.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

// What model discovery needs to know about the open project (from its saved form).
struct ProjectModelQuery {
    QString projectFilePath;  // empty when the project was never saved
    QString checkpointsPath;  // paths.checkpoints as stored
    QVector<ClassRecord> classes; // the vocabulary
};

// The package folders (<run>/model) under <checkpoints>/simple_v1 whose model.json class_records equal
// `classes` exactly and that hold report.json and best_model.pt, newest run first. Run and package
// folders that are symbolic links are skipped.
QStringList compatibleRunModelFolders(const QString &checkpointsDir, const QJsonArray &classes);
