#pragma once

#include "dataset/DatasetIndex.h"
#include "dataset/EffectiveSplit.h"

#include <QJsonObject>
#include <QString>

// manifest.json: an exported snapshot of the index, its vocabulary and split state.

inline const QString kManifestLinkRefusal = QStringLiteral("Manifest is a symbolic link; refusing write.");
inline const QString kManifestReplaceQuestion = QStringLiteral("Replace generated manifest.json?");

enum class ManifestTarget { Absent, Exists, SymbolicLink };

// What is at the manifest's place: the caller refuses a link and asks before replacing a file.
ManifestTarget inspectManifestTarget(const QString &datasetDir);

// The manifest of the index (every record, Invalid ones included, in index order). split_plan_valid
// is true when the view holds a valid plan's assignments.
QJsonObject buildManifest(const QJsonObject &project, const DatasetIndex &index, const SplitView &view,
                          const QString &createdUtc);

struct ManifestWrite {
    bool ok = false;
    QString warning;     // titled "Dataset": the link refusal or the file error text
    QString information; // titled "Dataset" on success
    QString log;
};

// Writes the manifest atomically, refusing a symbolic link at its place.
ManifestWrite writeManifest(const QString &datasetDir, const QJsonObject &manifest);
