#pragma once

#include "models/ValidationAcceptance.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The automatic training runs of a project, under <checkpoints>/simple_v1: the trained models with their
// date and result, and the folders that failed runs left behind.

struct TrainedRun {
    QString runFolder;     // <checkpoints>/simple_v1/<uuid>
    QString packageFolder; // <run>/model
    QDateTime created;     // the report's created_utc, else the folder's modification time (UTC)
    bool complete = false; // the package verifies as a finished training's output
    double validationAccuracy = 0.0;
    ValidationAcceptance acceptance;
};

// Every run folder (symbolic links skipped), newest first.
QVector<TrainedRun> projectTrainingRuns(const QString &checkpointsDir);

// "2026-12-13 15:40 UTC | validation 100.0% | commands accepted-correct 0 / 9 at 95%, wrong accepts 0", or
// "2026-12-13 15:40 UTC | failed run (no complete model)", or for the run TRAIN is writing
// "2026-12-13 15:40 UTC | training in progress".
QString trainedRunText(const TrainedRun &run, bool inProgress = false);

// The package folder of the project's finished run whose model exports to exactly these VCM bytes (a VCM
// file exported from it), or empty.
QString runPackageOfVcm(const QString &checkpointsDir, const QByteArray &vcm);

// Deletes a failed run's folder. Refuses a folder that is not directly under <checkpoints>/simple_v1, a
// symbolic link, or a run whose package is complete.
bool removeFailedRun(const QString &checkpointsDir, const QString &runFolder, QString *error);
