#pragma once

#include <QString>
#include <QStringList>

// What an interrupted writer can leave in a dataset and the project cache: a WAV whose sidecar was never
// written (a sample pair is committed by its sidecar, written last), the temporary files of a replaced file
// (NAME.XXXXXX beside the file it was to replace) and feature runs whose preparation was killed (a run
// folder without its manifest, which is written last, and no longer locked by its writer). The repair
// lists them first and removes them only when asked.

struct DatasetLeftovers {
    QStringList orphanWavs;  // absolute paths, sorted
    QStringList temporaries; // absolute paths, sorted
    QStringList partialRuns; // feature run folders, absolute, sorted
    bool isEmpty() const { return all().isEmpty(); }
    QStringList all() const { return orphanWavs + temporaries + partialRuns; }
};

// Regular files and run folders only; symbolic links, a linked guided/ or features_v1 folder, and a
// published run (one that has its manifest) are never touched. cacheDir may be empty (no cache).
DatasetLeftovers findDatasetLeftovers(const QString &datasetDir, const QString &cacheDir);

// The question before the removal (titled "Dataset", default No): the count and every path.
QString repairQuestion(const DatasetLeftovers &leftovers);

// Removes the files and run folders; returns "path: reason" for each that could not be removed.
QStringList removeDatasetLeftovers(const DatasetLeftovers &leftovers);
