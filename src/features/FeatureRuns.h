#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// Which feature cache runs still describe the current dataset, and the list the CNN trainer offers.

// A sample of the verified split, as its sidecar reads now.
struct VerifiedSample {
    QString role; // train, validation or test
    QString classId;
    QString sessionId;
    QString pcmSha256;
};

// The current dataset state a run is compared with.
struct FeatureRunContext {
    QString datasetFingerprint;
    QJsonArray classes;                       // the project's classes array
    QHash<QString, VerifiedSample> verified;  // sample id -> its verified role and sidecar labels
};

// True when the parsed manifest belongs to this dataset state: schema 1 and "logmel-v1", the same
// fingerprint and classes, a non-empty verified set, every split's rows consistent with its count and
// with the current sidecars, variants only in train under verified TRAIN parents, and the originals
// equal to the verified sample-to-role set.
bool isCompatibleFeatureRun(const QJsonObject &manifest, const FeatureRunContext &context);

// One entry of the "Feature run" list.
struct FeatureRunItem {
    QString text;         // "created | Original/Augmented | TRAIN n | first 8 characters of the folder"
    QString manifestPath; // the item's data
};

// The compatible runs under (cache)/features_v1, newest folder first; symbolic links (the features_v1
// folder, run folders, manifests) are never followed. Empty when features_v1 is missing or a link.
QVector<FeatureRunItem> discoverFeatureRuns(const QString &cacheDir, const FeatureRunContext &context);

// Tool tips of the "Feature run" list.
inline constexpr char kFeatureRunsNoProjectTip[] = "Open/save project first.";
inline constexpr char kFeatureRunsListedTip[] =
    "Compatible runs only. Select Original or Augmented; newest is suggested if no previous selection.";
inline constexpr char kFeatureRunsEmptyTip[] = "No matching cache. Prepare features or Prepare augmented features.";
