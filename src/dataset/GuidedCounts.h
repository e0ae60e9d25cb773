#pragma once

#include "dataset/SessionRoles.h"

#include <QHash>
#include <QString>

#include <array>

// What guided recording counts in guided/: accepted samples per class for the current stage, for the
// current session and for every stage, read from the sidecars and session_roles.json on disk.

// Per class id: accepted samples.
using ClassCounts = QHash<QString, int>;

struct GuidedCounts {
    ClassCounts stageCounts;             // current stage, all its sessions
    ClassCounts sessionCounts;           // current session
    std::array<ClassCounts, 3> roleCounts; // train, validation, test
    int unassignedCount = 0;             // counted samples whose session has no role
    int incompleteCount = 0;             // invalid sidecars and WAV files without one
    bool missingSessionSeen = false;     // a counted sample without session id
    bool rolesValid = false;             // session_roles.json readable
    SessionRoleMap roles;
    // The current session after counting: cleared when it is reserved for another stage or holds
    // samples without a role.
    QString sessionId;

    // Samples counted for a stage, whatever their class.
    int stageSampleCount(int stage) const;
};

// Counts the dataset for the stage (0 train, 1 validation, 2 test) and the current session. Excluded
// samples are skipped; a sidecar counts only when its pair is sound (no symbolic link, readable within
// the sidecar limit, matching its file name, with its WAV present).
GuidedCounts countGuidedSamples(const QString &datasetDir, int stage, const QString &sessionId);

// The count of a class in the counting mode: the current session's or the stage's.
int guidedClassCount(const GuidedCounts &counts, bool perSession, const QString &classId);
