#pragma once

#include "audio/PcmClip.h"
#include "features/AugmentationSettings.h"
#include "features/FeatureManifest.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Writing the tensors of a feature cache run: one split file after the other, every verified sample of
// the split in index order, in augmented runs each TRAIN original followed by its variants.

inline constexpr quint64 kMaxAugmentedTensors = 100000;

// A verified sample as the export needs it.
struct ExportSample {
    QString sampleId;
    QString role; // verified role: train, validation or test
    QString classId;
    QString sessionId;
    QString pcmSha256;
    bool backgroundClass = false; // the class is of type background in the vocabulary
};

struct FeatureExportInput {
    QString runDir;
    QJsonArray classes;             // the project's classes; a row's class index is the position of its id
    QVector<ExportSample> samples;  // in index order
    std::optional<AugmentationSettings> augmentation; // set for augmented runs
    QStringList backgroundIds;      // verified TRAIN samples of background classes
    // Reads a sample's WAV and checks it against its sidecar; false with the message on failure.
    std::function<bool(const QString &sampleId, PcmClip *clip, QString *error)> readSample;
    // Called after every tensor with the rows done so far and the progress text; returning false cancels.
    std::function<bool(quint64 done, const QString &text)> progress;
};

// Planned rows per split (train, validation, test); TRAIN counts each original with its variants.
std::array<quint64, 3> plannedRowCounts(const FeatureExportInput &input);

// "More than 100000 tensors requested; reduce variants." when an augmented run asks for more, else empty.
QString tensorCapMessage(const std::array<quint64, 3> &planned);

// Creates (cache)/features_v1 and a new run folder named by a fresh UUID inside it. Fails with
// "Cannot create features_v1 in configured cache." when features_v1 is a symbolic link or cannot be
// created, and with "Cache directory error" when the run folder cannot be created.
bool createFeatureRunFolder(const QString &cacheDir, QString *runDir, QString *error);

// Writes train.npy, validation.npy and test.npy into the run folder and fills the manifest's splits
// (and the augmentation entry). Stops at the first failure with its message ("Cancelled", the sample id
// and the feature or read message, "Invalid label or tensor write: " + id, ...); files of an unfinished
// split are discarded, committed ones stay for the caller to remove with the run folder.
bool writeFeatureSplits(const FeatureExportInput &input, FeatureManifest *manifest, QString *error);
