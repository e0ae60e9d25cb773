#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What an interrupted writer can leave in a dataset and the project cache: a WAV whose sidecar was never
// written (a sample pair is committed by its sidecar, written last), the temporary files of a replaced file
// (NAME.XXXXXX beside the file it was to replace) and feature runs whose preparation was killed (a run
// folder without its manifest, which is written last, and no longer locked by its writer), and from a
// killed move to the trash an empty trash folder or a WAV whose sidecar went first. The repair lists them
// first and removes them (finishes the trash moves) only when asked.

// A WAV left in guided/ by a killed move to the trash, whose sidecar already went to its trash folder: the
// repair finishes the move instead of removing the WAV, since the trash never loses a file.
struct TrashMoveLeft {
    QString wav;         // absolute path in guided/
    QString trashFolder; // the folder of trash/ that holds its sidecar
};

struct DatasetLeftovers {
    QStringList orphanWavs;  // absolute paths, sorted
    QStringList temporaries; // absolute paths, sorted
    QStringList partialRuns; // feature run folders, absolute, sorted
    QStringList emptyTrashFolders; // folders of trash/ a killed move created and left empty, sorted
    QVector<TrashMoveLeft> trashMoves; // sorted by WAV path
    bool isEmpty() const { return all().isEmpty(); }
    QStringList all() const; // the paths of all of them, in the order above, the WAVs of trashMoves last
};

// Regular files and run folders only; symbolic links, a linked guided/ or features_v1 folder, and a
// published run (one that has its manifest) are never touched. cacheDir may be empty (no cache).
DatasetLeftovers findDatasetLeftovers(const QString &datasetDir, const QString &cacheDir);

// The question before the removal (titled "Dataset", default No): the counts and every path.
QString repairQuestion(const DatasetLeftovers &leftovers);

struct DatasetRepair {
    int removed = 0;      // files, run folders and empty trash folders
    int moved = 0;        // WAVs moved after their sidecar into the trash
    QStringList failures; // "path: reason" for each that failed
    // "Dataset repair removed N item(s)", and " and moved M WAV file(s) after their sidecar into the trash".
    QString logText() const;
};

// Removes the files and run folders and finishes the trash moves.
DatasetRepair removeDatasetLeftovers(const DatasetLeftovers &leftovers);
