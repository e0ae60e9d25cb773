#pragma once

#include "models/LoadedModel.h"
#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

// What the VCM export compares the held model with: the open project as saved and as edited.
struct VcmExportProject {
    QString filePath;                 // empty when no project file is open
    bool modified = false;            // the editor differs from the saved project
    QVector<ClassRecord> savedClasses;
    QString nextTrainBand;            // "low-high" or "off", as TRAIN would pass it
};

// Why the held model cannot be exported, or empty: no model at all, or (with a project file) an unsaved
// project or a saved vocabulary other than the model's class records.
QString vcmExportRefusal(const LoadedModel &model, const VcmExportProject &project);

// With a project file, the question to ask when the model's band ("off", "low-high" or "unknown") differs
// from the project's band for the next TRAIN; empty when there is nothing to ask.
QString vcmBandQuestion(const LoadedModel &model, const VcmExportProject &project);

// <reports dir>/<project file's complete base name without a trailing ".snx", or "VoiceCommandModel">.vcm
// (the bare name without a reports folder)
QString suggestedVcmPath(const QString &projectFilePath, const QString &reportsDir);

// The chosen name with ".vcm" appended unless it already ends so (in any letter case).
QString vcmTargetPath(const QString &chosen);

// The held package converted once more to VCM bytes: the conversion the loader ran and `snxrun pack` runs.
// Throws std::runtime_error with the engine's or the loader's message.
QByteArray exportedVcm(const LoadedModel &model);
