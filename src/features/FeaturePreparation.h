#pragma once

#include "dataset/DatasetIndex.h"
#include "dataset/SplitPlanFile.h"
#include "features/AugmentationSettings.h"
#include "project/Project.h"

#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// Prepare features and Prepare augmented features without their widgets: from the verified dataset to
// a published feature cache run, or to a refusal or a failure whose partial run is gone. The caller
// scans the dataset, shows the texts and runs the progress dialog; both buttons and `snxdata features`
// go through prepareFeatureRun().

inline const QString kPreprocessingTitle = QStringLiteral("Preprocessing");
inline const QString kPreparationRefusedText =
    QStringLiteral("Open/save the project and stop recording/playback/diagnostics first.");
inline const QString kFeaturesNotPreparedText = QStringLiteral("Features: not prepared in this session");
inline const QString kCheckingDatasetText = QStringLiteral("Checking dataset...");
inline const QString kExtractingFeaturesText = QStringLiteral("Extracting features...");
inline const QString kExtractingDialogText = QStringLiteral("Extracting Log-Mel features...");

// The project and dataset state a run is made from; it must not change while the run is written.
struct FeatureDatasetState {
    QString projectFile;
    Project project;
    QString fingerprint;                  // dataset fingerprint of the saved vocabulary, roles and records
    QMap<QString, QString> verifiedRoles; // verified sample id -> train, validation or test

    bool operator==(const FeatureDatasetState &other) const;
    bool operator!=(const FeatureDatasetState &other) const { return !(*this == other); }
};

FeatureDatasetState featureDatasetState(const DatasetIndex &index, const SplitStatus &status,
                                        const QString &projectFile, const Project &project);

// Rescans the project's dataset without WAV verification and returns its state now.
FeatureDatasetState rescanFeatureDataset(DatasetIndex &index, const QString &projectFile, const Project &project);

struct FeaturePreparationRequest {
    QString projectFile;
    Project project;                                  // the saved project
    std::optional<AugmentationSettings> augmentation; // set by Prepare augmented features
};

struct FeaturePreparationHooks {
    // The run folder was created; its log lines follow.
    std::function<void(const QString &runDir)> runCreated;
    std::function<void(const QString &line)> log;
    // The run folder exists and the export is about to start with this many rows.
    std::function<void(quint64 totalRows)> exportStarting;
    // After every tensor: rows done and the progress text; false cancels.
    std::function<bool(quint64 done, const QString &text)> progress;
    // The tensors are written: end the progress display and the dataset operation, rescan the dataset
    // without verification and return its state.
    std::function<FeatureDatasetState()> exportEnded;
};

struct FeaturePreparationOutcome {
    enum class Stage {
        Refused,   // nothing was created; show `status` (when set) and the warning
        Failed,    // the run was started and removed (see runRemoved)
        Published, // manifestPath holds the new run
    };
    Stage stage = Stage::Refused;
    QString status;       // featureStatus text of a refusal, empty to keep it
    QString warningTitle; // of a refusal
    QString message;      // the refusal's warning or the failure's message
    QString runDir;
    bool runRemoved = true;
    QString manifestPath;
    std::array<quint64, 3> rows{}; // written rows of train, validation and test
    quint64 trainOriginals = 0;
    double seconds = 0.0;

    quint64 totalRows() const { return rows[0] + rows[1] + rows[2]; }
};

// Steps after the verified scan: the verified split, the cache directory, the 100,000-tensor cap of
// augmented runs, the run folder, the export, the unchanged-dataset check and the manifest. Every
// failure after the run folder exists removes the folder again.
FeaturePreparationOutcome prepareFeatureRun(const FeaturePreparationRequest &request, const DatasetIndex &index,
                                            const FeaturePreparationHooks &hooks);

// The texts of an outcome.
QString featureStatusText(const FeaturePreparationOutcome &outcome);
QString preparationResultLog(const FeaturePreparationOutcome &outcome);
QString augmentationStatusText(const FeaturePreparationOutcome &outcome);
