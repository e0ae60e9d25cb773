#pragma once

#include "models/LoadedModel.h"
#include "project/Project.h"

#include <QString>

// The pieces of an automatic training run that need no window: the band argument and status, the
// checks before a run, the run folder, and the summary texts.

inline constexpr char kTrainingTitle[] = "Training";

// "off", or "<low>-<high>" in whole Hz.
QString bandArgument(const TrainingOptions &options);

// The band-pass is on and the low cut is not below the high cut.
bool isInvalidBand(const TrainingOptions &options);

// "Next TRAIN: <band> | Loaded model: <model band>" with a hint when they differ, or the invalid-band text.
QString bandStatusText(const TrainingOptions &options, const LoadedModel &model);

// A checked run: the interpreter and the run directory, or the warning that refused it.
struct AutoRunPreparation {
    QString interpreter;
    QString runDirectory;
    QString warning; // empty on success
    bool ok() const { return warning.isEmpty(); }
};

// Checks the interpreter path text and the saved project's temporary, cache and checkpoint directories,
// then creates <checkpoints>/simple_v1/<uuid> and writes the trainer into it as a new train.py.
AutoRunPreparation prepareAutoRun(const QString &interpreterText, const Project &saved,
                                  const QByteArray &trainerScript);

// Creates <run>/model, the trainer's output directory.
bool createModelDirectory(const QString &runDirectory);

// The summary after a successful run: the loaded model's validation accuracy in percent.
QString successSummary(const LoadedModel &model);
