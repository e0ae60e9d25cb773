#pragma once

#include <QString>
#include <QtGlobal>

// The counters of the most recent guided test session.
struct GuidedCounters {
    int valid = 0;
    int correct = 0;
    int saved = 0;
    int invalid = 0;

    int errors() const { return valid - correct; }
    // correct × 100 / valid with one decimal, "0" without valid trials.
    QString accuracyText() const;
    // "Valid trials %1 | Correct %2 (%3%) | Errors %4 | Saved %5 | Invalid %6"
    QString text() const;
};

// The in-memory counters of the live and guided tests for the current model: reviews, errors added to
// TRAIN, the last continuous run and the guided session. All return to 0 when a model is loaded.
struct LiveCounters {
    int reviewCorrect = 0;
    int errorsAdded = 0;
    quint64 events = 0;
    quint64 monitoredSamples = 0;
    float runThreshold = 0.95f;
    GuidedCounters guided;

    int reviewed() const { return reviewCorrect + errorsAdded; }
    // "Current model: reviewed %1 | correct %2 | errors added to TRAIN %3"
    QString reviewText() const;
    // The run summary of the last continuous run.
    QString continuousRunSummary() const;
    // Undo of the last automatic correction: saved, valid and errors added each down by 1 (not below 0),
    // invalid up by 1.
    void undoGuidedSave();
};
