#pragma once

#include "dataset/DatasetProgress.h"
#include "models/LoadedModel.h"
#include "models/TestEvaluation.h"

#include <QString>

// Evaluate TEST: the native recognizer decides every active TEST clip of the dataset with the loaded
// model, in a recognizer of its own (the live one is left alone). The trainer never reads these clips.

struct TestSetOutcome {
    TestEvaluation evaluation;
    QString error;           // why nothing was evaluated; empty on success
    bool cancelled = false;
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Reads the session roles and sidecars of datasetDir, then every TEST clip (PCM16 mono 16 kHz, 2 s),
// reporting progress after each. `createdUtc` is the time stamp to store.
TestSetOutcome evaluateTestSet(const LoadedModel &model, const QString &datasetDir, const QString &createdUtc,
                               const DatasetProgress &progress = {});

// "TEST (held-out): top-1 8 / 9 | commands accepted-correct 5 / 6 at 95%, wrong accepts 1"
QString testEvaluationSummary(const TestEvaluation &evaluation);
