/*
 * Decides whether the dataset may be edited, returning an empty string when allowed or one fixed
 * warning otherwise.
 */
#include "dataset/DatasetEditGate.h"

QString canEditDataset(const DatasetEditConditions &conditions)
{
    // The index must come from the saved project's dataset folder: an empty index folder, or one
    // that differs from the saved one, blocks editing.
    if (!conditions.scanRunning && conditions.guidedRecordingIdle && !conditions.clipRecordingOrPlayback
        && conditions.projectSavedAndClean && !conditions.indexDatasetDir.isEmpty()
        && conditions.indexDatasetDir == conditions.savedDatasetDir)
        return QString();
    return QStringLiteral("Open/save the project, refresh the dataset and stop recording/playback first.");
}
