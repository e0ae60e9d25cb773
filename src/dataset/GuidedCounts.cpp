/*
 * Tallies accepted guided samples by walking every stem listed in guided/ and reading its sample
 * record. Invalid records are only counted as incomplete, and excluded ones are skipped. Each
 * remaining sample is counted in its session's role, then in the current stage, then in the
 * current session. The session id passed in is cleared when session_roles.json gives it another
 * stage or when it owns a sample without a role, so later samples of it no longer reach
 * sessionCounts.
 */
#include "dataset/GuidedCounts.h"

#include "dataset/DatasetLayout.h"
#include "dataset/SampleScan.h"
#include "dataset/Sidecar.h"

// Sums every class count of one role; `stage` must be 0, 1 or 2, since it indexes the
// three-element array unchecked.
int GuidedCounts::stageSampleCount(int stage) const
{
    int total = 0;
    for (const int count : roleCounts[size_t(stage)])
        total += count;
    return total;
}

GuidedCounts countGuidedSamples(const QString &datasetDir, int stage, const QString &sessionId)
{
    GuidedCounts counts;
    counts.sessionId = sessionId;
    const SessionRoles roles = readSessionRoles(datasetDir);
    counts.rolesValid = roles.valid;
    counts.roles = roles.roles;
    // A session already reserved for a different stage gets no per-session counts at all.
    if (roles.valid && roles.roles.contains(sessionId) && splitRoleIndex(roles.roles.value(sessionId)) != stage)
        counts.sessionId.clear();

    const GuidedListing listing(guidedDirectory(datasetDir));
    for (const QString &stem : listing.stems()) {
        const SampleRecord record = readSampleRecord(listing, stem);
        if (!record.valid) {
            ++counts.incompleteCount;
            continue;
        }
        if (record.sidecar.isExcluded())
            continue;
        const QString session = sidecarText(record.sidecar.sessionId);
        const QString classId = sidecarText(record.sidecar.classId);
        if (session.isEmpty())
            counts.missingSessionSeen = true;
        // A session missing from the roles map looks up an empty role name; any role index below
        // zero is treated as unassigned.
        const int role = splitRoleIndex(counts.roles.value(session));
        if (role < 0) {
            ++counts.unassignedCount;
            // Clearing here stops later samples of the current session from counting, but samples
            // of it counted before this one stay in sessionCounts.
            if (!session.isEmpty() && session == counts.sessionId)
                counts.sessionId.clear();
            continue;
        }
        // Role counts are kept for all three roles whatever the current stage, for the progress
        // lines.
        ++counts.roleCounts[size_t(role)][classId];
        if (role != stage)
            continue;
        ++counts.stageCounts[classId];
        if (!counts.sessionId.isEmpty() && session == counts.sessionId)
            ++counts.sessionCounts[classId];
    }
    return counts;
}

int guidedClassCount(const GuidedCounts &counts, bool perSession, const QString &classId)
{
    return (perSession ? counts.sessionCounts : counts.stageCounts).value(classId);
}
