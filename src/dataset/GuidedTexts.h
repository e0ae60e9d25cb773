#pragma once

#include "common/BusyFlags.h"
#include "dataset/GuidedCounts.h"
#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

#include <array>

// The texts of the guided recording panel, recomputed from its state after every change.

inline constexpr std::array<int, 3> kDefaultStageTargets{20, 5, 5};

struct GuidedView {
    bool ready = false;
    GuidedPhase phase = GuidedPhase::Idle;
    int stage = 0;
    std::array<int, 3> targets = kDefaultStageTargets;
    QVector<ClassRecord> classes; // the saved vocabulary
    GuidedCounts counts;
    bool perSession = false;
    int selectedClass = -1;       // index into classes
    ClassRecord pendingClass;     // the class of the clip in progress
    qint64 capturedBytes = 0;
    qint64 expectedBytes = 0;
    bool playing = false;
    QString captureStatus;        // what the end of the capture said
    QString datasetDir;           // in native form
};

struct GuidedTexts {
    QString roleProgress;
    QString nextRole;
    QString prompt;
    QString status;
    int progress = 0; // 0..1000
};

GuidedTexts guidedTexts(const GuidedView &view);

// Classes whose count in the counting mode reached the current target.
int completeClassCount(const GuidedView &view);
bool selectedClassComplete(const GuidedView &view);

// Next stage is possible: ready, idle, valid roles, every class at the target and not on TEST.
bool nextStageAllowed(const GuidedView &view);

// The suffix that reports sidecars and WAV files that are not counted; empty when there are none.
QString incompleteSuffix(int incompleteCount);
