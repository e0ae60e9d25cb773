/*
 * Resolves a record's split in priority order: its stem's plan entry first, then its session's
 * reserved role for Active records only, else unassigned.
 */
#include "dataset/EffectiveSplit.h"

#include "dataset/Sidecar.h"

EffectiveSplit effectiveSplit(const SampleRecord &record, const SplitView &view)
{
    const auto planned = view.planAssignments.constFind(record.stem);
    if (planned != view.planAssignments.cend())
        return {planned.value(), false};
    if (recordState(record) == RecordState::Active) {
        const auto reserved = view.sessionRoles.constFind(sidecarText(record.sidecar.sessionId));
        // A session reserved as unassigned gives plain unassigned, with fromSessionRole false.
        if (reserved != view.sessionRoles.cend() && reserved.value() != kUnassigned)
            return {reserved.value(), true};
    }
    return {kUnassigned, false};
}

QString planAssignment(const SampleRecord &record, const SplitView &view)
{
    return view.planAssignments.value(record.stem, kUnassigned);
}

QString reservedSessionRole(const SampleRecord &record, const SplitView &view)
{
    return view.sessionRoles.value(sidecarText(record.sidecar.sessionId), kAutomaticRole);
}
