#pragma once

#include "features/AugmentationSettings.h"
#include "project/CacheLayout.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

// manifest.json of a feature cache run: what the run's split files hold and which dataset state and
// vocabulary they were made from.

inline constexpr int kFeatureManifestSchema = 1;
inline constexpr char kFeatureVersion[] = "logmel-v1";
inline constexpr qint64 kMaxFeatureManifestBytes = 128 * 1024 * 1024;

// train, validation, test: the split names in file order.
const QStringList &featureSplitNames();

// One manifest row: the tensor at the same position of its split file.
struct FeatureRow {
    QString sampleId;
    int classIndex = -1; // position of the class in the project's classes
    QString classId;
    QString sessionId;
    QString pcmSha256;
    quint32 offsetMs = 0;
    quint32 sourceRate = 0;
    quint32 sourceChannels = 0;
    quint64 validSamples = 0;
    // Augmented variants only.
    QString parentSampleId;
    int variant = 0;
    QJsonObject augmentation; // the variant's parameter record

    QJsonObject toJson() const;
};

// Row of variant k of a TRAIN original: the parent's labels and rate, the variant's own window and PCM.
FeatureRow variantRow(const FeatureRow &parent, int k, const QJsonObject &record, quint32 offsetMs,
                      quint64 validSamples, const QString &pcmSha256);

struct FeatureSplit {
    QString sha256; // of the whole split file
    QVector<FeatureRow> rows;
};

struct FeatureManifest {
    QString projectFile;
    QString datasetRoot;
    QString datasetFingerprint;
    QDateTime createdUtc;
    QJsonArray classes;                 // the project's classes, unchanged
    std::array<FeatureSplit, 3> splits; // in featureSplitNames() order
    std::optional<AugmentationSettings> augmentation;
    quint64 trainOriginalCount = 0;     // augmented runs only
};

QJsonObject featureManifestJson(const FeatureManifest &manifest);

// Writes manifest.json into the run folder atomically. On failure: "Cannot publish feature manifest: "
// followed by the file and the reason (the file named once, first when the reason does not name it).
bool writeFeatureManifest(const QString &runDir, const FeatureManifest &manifest, QString *error);

// Reads a run's manifest.json: refused when it is a symbolic link, larger than 128 MiB, unreadable or
// not a JSON object.
std::optional<QJsonObject> readFeatureManifest(const QString &path);
