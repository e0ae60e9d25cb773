#pragma once

#include "features/FeatureRuns.h"
#include "project/Vocabulary.h"
#include "training/RunMetrics.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The completed CNN training runs under (checkpoints)/cnn_v1 that still fit the current project and
// dataset, with the notes that explain every folder left out, and the texts that compare two runs.

struct TrainingRunItem {
    QString text; // "folder[0..8] | architecture | TRAIN n | MM-dd HH:mm"
    QString path; // the run folder
};

struct TrainingRunScanInput {
    bool hasProject = false;               // a saved project whose dataset directory exists
    QString checkpointsDir;
    QVector<ClassRecord> classes;          // the project's classes
    QVector<FeatureRunItem> featureRuns;   // the compatible feature runs
    bool hasVerifiedSamples = false;
    QString splitStatusText;
};

struct TrainingRunScan {
    QVector<TrainingRunItem> runs; // newest folder first
    QStringList notes;
};

TrainingRunScan discoverTrainingRuns(const TrainingRunScanInput &input);

// "epoch %1, loss %2, accuracy %3%" of a run's best epoch.
QString bestEpochText(const RunMetrics &metrics);

// The text under the curves: the primary run's best epoch, the comparison's and whether both were
// validated on the same tensors and rows; the note to look at the log when there is no primary run.
QString curvesSummary(const std::optional<RunMetrics> &primary, const std::optional<RunMetrics> &comparison);

inline constexpr char kNoCompletedRunsSummary[] = "No compatible completed runs. See Log for scan details.";
