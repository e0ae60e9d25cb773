#pragma once

#include "dataset/Sidecar.h"
#include "live/LiveReview.h"
#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

#include <functional>

struct SamplePairWrite;

// Saving a reviewed microphone clip with the class the user actually spoke as a new TRAIN sample in a
// session of its own, marked as live feedback and carrying the decision that was wrong.

inline const QString kFeedbackTitle = QStringLiteral("Feedback");

// What a review is checked against when it is to be saved.
struct FeedbackContext {
    bool projectSavedAndClean = false;
    QString projectFilePath;
    QString datasetPathText;  // the datasetPath field as it reads now
    QString modelSha256;      // of the held clip-model bytes; empty without a model
    QVector<ClassRecord> savedClasses;
    QVector<ClassRecord> modelClasses;
};

// True when the review was captured for the project, dataset and model in force, and the saved vocabulary
// is the model's.
bool canSaveFeedback(const LiveReview &review, const FeedbackContext &now);

// The fields of the feedback sample that do not come from the review.
struct CorrectionSample {
    ClassRecord actual;
    QString sampleId;
    QString sessionId;
    QString speaker;    // trimmed here
    QString conditions; // trimmed here
    bool guidedPrompt = false;
};

// The sidecar of a feedback sample (schema 1, source live_feedback, split train) with its feedback object.
Sidecar feedbackSidecar(const LiveReview &review, const CorrectionSample &sample);

struct CorrectionRequest {
    QString classId;   // the chosen actual class
    QString datasetDir; // the saved project's dataset directory
    QVector<ClassRecord> savedClasses;
    QString speaker;
    QString conditions;
    bool guidedPrompt = false;
    // Source of the new sample and session ids; a fresh UUID without braces when unset.
    std::function<QString()> newId;
};

struct CorrectionSave {
    enum class Outcome { Ignored, Refused, Saved };
    Outcome outcome = Outcome::Ignored;
    bool information = false; // a refusal shown as information rather than a warning
    QString message;          // the refusal, titled kFeedbackTitle
    QStringList logLines;     // what was written, or why a write failed
    QString sidecarPath;      // of the saved sample

    bool saved() const { return outcome == Outcome::Saved; }
};

// The correction save: checks the class and the decision, the guided folder and the role file, every
// sidecar already in guided/ (no links, no invalid metadata, not the same PCM), then reserves the new
// session as train and writes the WAV and the sidecar. A failed write leaves no new WAV or sidecar.
CorrectionSave saveCorrection(const LiveReview &review, const CorrectionRequest &request);

// The refusal for a pair write that failed; empty when it succeeded.
QString correctionWriteMessage(const SamplePairWrite &write, const QString &wavPath);
