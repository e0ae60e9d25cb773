#pragma once

#include "dataset/SampleRecord.h"
#include "dataset/SplitPlanFile.h"
#include "dataset/SplitPlanner.h"
#include "project/Vocabulary.h"

#include <QString>
#include <QStringList>
#include <QVector>

// "Prepare split...": the preview of a grouped split and, after the user's Yes, its save. The texts are
// returned with their titles; the caller shows them and asks the question.

inline const QString kSplitTitle = QStringLiteral("Split");
inline const QString kSplitUnavailableTitle = QStringLiteral("Split unavailable");
inline const QString kPreviewSplitTitle = QStringLiteral("Preview split");

struct SplitRequest {
    SplitTargets targets;
    std::uint32_t seed = 12345;
    QVector<ClassRecord> vocabulary;
};

// What the search works on: one item per sound non-excluded record, and the invalid ones named.
struct SplitInputs {
    QVector<SplitItem> items;
    QStringList stems; // per item
    QStringList invalidRecords; // "<stem>: <issue>" of each invalid non-excluded record
};

SplitInputs collectSplitInputs(const QVector<SampleRecord> &records, const QVector<ClassRecord> &vocabulary);

// Role indices of the reserved roles: train 0, validation 1, anything else 2.
QHash<QString, int> reservedRoleIndices(const SessionRoleMap &roles);

// "Target: ..." and, when the search counted, the per-class table.
QStringList splitPreviewLines(const SplitRequest &request, const GroupedSplit &split);

struct SplitPreview {
    QString warningTitle; // set when the split cannot be saved
    QString warning;
    QStringList invalidRecords; // when the warning is about them: "<stem>: <issue>" each
    QString question;     // titled "Preview split" when it can
    QStringList lines;
    GroupedSplit search;  // the search's result, once it ran
    SplitPlan plan;       // fingerprint before the question, seed, targets and assignments
    bool canSave() const { return warningTitle.isEmpty(); }
};

// Everything after the edit check: the targets, the completed full verification, no invalid record,
// a valid role file, then the search. status is the split status of the verified index.
SplitPreview previewSplit(const SplitRequest &request, const QVector<SampleRecord> &records,
                          bool fullVerificationDone, const SplitStatus &status, bool planExists);

// After Yes and a rescan: refuses when the fingerprint of the rescanned dataset differs, otherwise writes
// the plan with createdUtc.
DatasetFileWrite saveSplit(const SplitPreview &preview, const QString &currentFingerprint,
                         const QString &datasetDir, const QString &createdUtc);

// The information shown after a save, with the updated status text.
QString splitSavedInformation(const QString &statusText);
