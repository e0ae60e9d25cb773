#pragma once

#include <QString>

// The dataset directory: every sample pair flat in guided/, the role and plan files, the exported
// manifest and the trash folder beside it.

inline const QString kGuidedFolder = QStringLiteral("guided");
inline const QString kManifestFile = QStringLiteral("manifest.json");
inline const QString kTrashFolder = QStringLiteral("trash");

inline QString guidedDirectory(const QString &datasetDir)
{
    return datasetDir + QLatin1Char('/') + kGuidedFolder;
}

inline QString manifestPath(const QString &datasetDir)
{
    return datasetDir + QLatin1Char('/') + kManifestFile;
}

inline QString trashDirectory(const QString &datasetDir)
{
    return datasetDir + QLatin1Char('/') + kTrashFolder;
}
