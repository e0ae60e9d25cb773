#pragma once

#include <QString>

// What must hold before the dataset may be changed or verified.
struct DatasetEditConditions {
    bool scanRunning = false;
    bool guidedRecordingIdle = true;
    bool clipRecordingOrPlayback = false;
    bool projectSavedAndClean = false;
    QString indexDatasetDir;  // the directory the current index was built from
    QString savedDatasetDir;  // paths.dataset of the saved project
};

inline const QString kDatasetTitle = QStringLiteral("Dataset");

// Empty when editing is allowed; otherwise the warning to show under the title "Dataset".
QString canEditDataset(const DatasetEditConditions &conditions);
