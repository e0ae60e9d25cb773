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

// The Training log's text for a trainer line: the pass tag reads as a sentence, every other line as it is.
QString autoLogLine(const QString &line);

// The trainer's line for a CUDA device that is not there (its traceback ends with it).
bool isCudaUnavailableLine(const QString &line);

// "CUDA is not available on this computer: set <control> to CPU and <action> again."
QString cudaSwitchLine(const QString &control, const QString &action);

// The failure summary, followed for a missing CUDA device by the one line that says how to switch.
QString failureSummary(const QString &failed, bool cudaUnavailable);

// The summary after a successful run: the loaded model's validation accuracy in percent, then on their own
// lines the validation commands accepted-correct and wrong accepts at the threshold, and the warning for a
// model that accepts few of its own commands.
QString successSummary(const LoadedModel &model);
