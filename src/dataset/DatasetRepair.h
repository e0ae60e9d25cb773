#pragma once

#include <QString>
#include <QStringList>

// What an interrupted writer can leave in a dataset: a WAV whose sidecar was never written (a sample pair
// is committed by its sidecar, written last) and the temporary files of a replaced file (NAME.XXXXXX
// beside the file it was to replace). The repair lists them first and removes them only when asked.

struct DatasetLeftovers {
    QStringList orphanWavs;  // absolute paths, sorted
    QStringList temporaries; // absolute paths, sorted
    bool isEmpty() const { return orphanWavs.isEmpty() && temporaries.isEmpty(); }
    QStringList all() const { return orphanWavs + temporaries; }
};

// Regular files only; symbolic links and a linked guided/ are never touched.
DatasetLeftovers findDatasetLeftovers(const QString &datasetDir);

// The question before the removal (titled "Dataset", default No): the count and every path.
QString repairQuestion(const DatasetLeftovers &leftovers);

// Removes the files; returns "path: reason" for each that could not be removed.
QStringList removeDatasetLeftovers(const DatasetLeftovers &leftovers);
