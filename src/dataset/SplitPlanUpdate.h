#pragma once

#include "dataset/SplitPlanFile.h"

#include <optional>

// A saved split plan goes stale with any change to the dataset. The common change, new recordings or saved
// corrections in sessions reserved for TRAIN, keeps every decision of the plan true: such a plan is brought
// up to date by adding those samples to TRAIN, without a new split.

// The stale plan with every Active sample it does not name, all in sessions reserved for TRAIN, added as
// train, bound to the current fingerprint. nullopt when the plan cannot be read, nothing was added, or
// anything else changed: without the new samples (and the roles of their new sessions) the dataset must
// have the plan's own fingerprint. The result always passes checkSplitPlan.
std::optional<SplitPlan> planWithNewTrainSamples(const QByteArray &planBytes, const QString &fingerprint,
                                                 const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles,
                                                 const QVector<SampleRecord> &records);

// The update a stale plan of the directory allows, read from its file; nullopt when the status already
// has a valid plan, the roles are invalid, or the plan allows none.
std::optional<SplitPlan> pendingPlanUpdate(const QString &datasetDir, const QVector<ClassRecord> &vocabulary,
                                           const QVector<SampleRecord> &records, const SplitStatus &status);

// The split status line when an update is possible.
QString planUpdateOfferText(const SplitStatus &status);
