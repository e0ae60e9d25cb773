#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>

// The grouped split search: every sample gets train (0), validation (1) or test (2) so that samples of
// one session, and samples with identical PCM, share a role, reserved session roles are kept, and the
// per-class counts come close to the target percentages. A seed reproduces the same plan.

struct SplitItem {
    QString sessionId;
    QString pcmHash;
    int classIndex = -1; // index into the vocabulary; -1 when the class is not in it
};

struct SplitTargets {
    int trainPct = 70;
    int validationPct = 15;
    int testPct() const { return 100 - trainPct - validationPct; }
    int pct(int role) const { return role == 0 ? trainPct : role == 1 ? validationPct : testPct(); }
};

// Per role, the item count of every class.
using RoleClassCounts = std::array<QVector<int>, 3>;

struct GroupedSplit {
    QString error;           // empty on success
    QVector<int> itemRoles;  // per item, on success
    RoleClassCounts counts;  // of the best trial; empty when the search did not run
    int groupCount = 0;      // independent groups; 0 when grouping did not finish
    bool ok() const { return error.isEmpty(); }
    bool hasCounts() const { return !counts[0].isEmpty(); }
};

// reservedRoles: session id -> role index 0..2.
GroupedSplit planGroupedSplit(const QVector<SplitItem> &items, int classCount, const SplitTargets &targets,
                              std::uint32_t seed, const QHash<QString, int> &reservedRoles);

// Trials of a search over this many classes and groups: 2,000,000 / (classes x groups), 32 to 1024.
int splitTrialCount(int classCount, int groupCount);
