/*
 * Unit tests of planGroupedSplit and splitTrialCount on synthetic SplitItem lists of session, PCM
 * hash and class index. Helpers build sessions with one uniquely hashed item per listed class, and
 * expectConsistent checks a successful split: each session and each hash in one role, and counts
 * matching the item roles. Refused inputs must return a fixed error text, a group count and no
 * item roles. Other tests cover copies joining sessions, three sessions of any size, reserved
 * roles, seed reproducibility and the trial count table.
 */
#include "dataset/SplitPlanner.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {

// Error expected when fewer than three groups remain after sessions sharing a PCM hash are merged.
const char kTooFewGroups[] = "Need at least three independent groups (sessions joined by duplicate PCM)";

// Items of a session: one per class index listed, each with its own PCM hash.
void addSession(QVector<SplitItem> &items, const QString &session, const QVector<int> &classes)
{
    // The hash is the session plus the vector's current size, so hashes are unique across all
    // sessions: adding s0 with classes {0, 1} to an empty vector gives s0-0 and s0-1.
    for (const int c : classes)
        items.append({session, QString("%1-%2").arg(session).arg(items.size()), c});
}

// count sessions, each with one item of every class.
QVector<SplitItem> fullSessions(int count, int classCount)
{
    // For example, 3 sessions of 2 classes give six items, s0-0 to s2-5.
    QVector<SplitItem> items;
    QVector<int> classes;
    for (int c = 0; c < classCount; ++c)
        classes.append(c);
    for (int s = 0; s < count; ++s)
        addSession(items, QString("s%1").arg(s), classes);
    return items;
}

// Every session and every PCM hash ends up in one role; counts agree with the item roles.
void expectConsistent(const QVector<SplitItem> &items, int classCount, const GroupedSplit &split)
{
    ASSERT_TRUE(split.ok()) << split.error.toStdString();
    ASSERT_EQ(split.itemRoles.size(), items.size());
    // value(key, role) falls back to the item's own role when the key is unseen, so only a later
    // item with a different role fails.
    QHash<QString, int> roleOfSession;
    QHash<QString, int> roleOfHash;
    RoleClassCounts counts;
    for (auto &roleCounts : counts)
        roleCounts.fill(0, classCount);
    for (int i = 0; i < items.size(); ++i) {
        const int role = split.itemRoles[i];
        ASSERT_TRUE(role >= 0 && role < 3);
        EXPECT_EQ(roleOfSession.value(items[i].sessionId, role), role) << items[i].sessionId.toStdString();
        EXPECT_EQ(roleOfHash.value(items[i].pcmHash, role), role) << items[i].pcmHash.toStdString();
        roleOfSession.insert(items[i].sessionId, role);
        roleOfHash.insert(items[i].pcmHash, role);
        ++counts[role][items[i].classIndex];
    }
    // The split's own per-role class counts must equal those recomputed from itemRoles.
    EXPECT_EQ(split.counts, counts);
}

TEST(SplitPlannerTest, RefusedInputs)
{
    struct Case {
        const char *name;
        QVector<SplitItem> items;
        int classCount;
        SplitTargets targets;
        QHash<QString, int> reserved;
        const char *error;
        int groupCount;
    };
    const QVector<SplitItem> three = fullSessions(3, 2);
    QVector<SplitItem> copiedAcross = fullSessions(3, 1);
    // The s3 item repeats the first hash of s0, joining s0 and s3 into one group.
    copiedAcross.append({"s3", copiedAcross[0].pcmHash, 0});
    QVector<SplitItem> relabelledCopy = copiedAcross;
    // The same hash labelled with class 1 here and class 0 in s0 gives conflicting labels.
    relabelledCopy.last().classIndex = 1;
    QVector<SplitItem> joinedToTwo = fullSessions(3, 1);
    // s2 repeats a hash of s0, so three sessions form only two groups.
    joinedToTwo.append({"s2", joinedToTwo[0].pcmHash, 0});
    const QVector<SplitItem> noHash = {{"s0", "h0", 0}, {"s1", "", 0}, {"s2", "h2", 0}};
    const QVector<SplitItem> noSession = {{"s0", "h0", 0}, {"", "h1", 0}, {"s2", "h2", 0}};
    QVector<SplitItem> outOfVocabulary = three;
    // With classCount 2, valid indexes are 0 and 1, so -1 here and 2 below are both refused.
    outOfVocabulary[2].classIndex = -1;
    QVector<SplitItem> classTooLarge = three;
    classTooLarge[2].classIndex = 2;
    QVector<SplitItem> classMissing = fullSessions(4, 1);
    // Four sessions of class 0 plus s9, the only session with class 1, make five groups, but class
    // 1 can reach only one role.
    addSession(classMissing, "s9", {1});

    // Targets are train and validation percentages with test as the remainder, so {85, 15} leaves
    // zero test and {90, 15} a negative one.
    const Case cases[] = {
        {"no items", {}, 2, {70, 15}, {}, "Empty dataset or invalid ratios", 0},
        {"no classes", three, 0, {70, 15}, {}, "Empty dataset or invalid ratios", 0},
        {"zero train", three, 2, {0, 15}, {}, "Empty dataset or invalid ratios", 0},
        {"zero validation", three, 2, {70, 0}, {}, "Empty dataset or invalid ratios", 0},
        {"zero test", three, 2, {85, 15}, {}, "Empty dataset or invalid ratios", 0},
        {"negative test", three, 2, {90, 15}, {}, "Empty dataset or invalid ratios", 0},
        {"empty hash", noHash, 1, {70, 15}, {}, "Missing session/hash/class", 0},
        {"empty session", noSession, 1, {70, 15}, {}, "Missing session/hash/class", 0},
        {"class not in vocabulary", outOfVocabulary, 2, {70, 15}, {}, "Missing session/hash/class", 0},
        {"class index too large", classTooLarge, 2, {70, 15}, {}, "Missing session/hash/class", 0},
        {"two sessions", fullSessions(2, 1), 1, {70, 15}, {}, kTooFewGroups, 2},
        {"copy joins two of three sessions", joinedToTwo, 1, {70, 15}, {}, kTooFewGroups, 2},
        {"copy labelled differently", relabelledCopy, 2, {70, 15}, {}, "Identical PCM has conflicting class labels", 0},
        {"test session holds a copy of a train sample", copiedAcross, 1, {70, 15}, {{"s0", 0}, {"s3", 2}},
         "Conflicting reserved split roles (possibly duplicate PCM)", 0},
        {"class in one session only", classMissing, 2, {70, 15}, {},
         "At least one class is missing from a split; collect more independent sessions or try another seed", 5},
    };
    for (const Case &c : cases) {
        const GroupedSplit split = planGroupedSplit(c.items, c.classCount, c.targets, 12345, c.reserved);
        EXPECT_EQ(split.error.toStdString(), c.error) << c.name;
        EXPECT_EQ(split.groupCount, c.groupCount) << c.name;
        EXPECT_TRUE(split.itemRoles.isEmpty()) << c.name;
    }
}

TEST(SplitPlannerTest, ACopyAcrossSessionsJoinsThemIntoOneGroup)
{
    QVector<SplitItem> items = fullSessions(5, 2);
    // The appended copy is item 10; item 9 is an original item of s4, so s0 and s4 merge and five
    // sessions give four groups.
    items.append({"s4", items[0].pcmHash, items[0].classIndex});
    const GroupedSplit split = planGroupedSplit(items, 2, {70, 15}, 7, {});
    EXPECT_EQ(split.groupCount, 4);
    expectConsistent(items, 2, split);
    EXPECT_EQ(split.itemRoles[0], split.itemRoles[9]); // s0 and s4 share the role
}

TEST(SplitPlannerTest, ThreeSessionsGiveEveryRoleOneSessionWhateverTheirSizes)
{
    // Session sizes are deliberately uneven, so role choice cannot follow item counts alone.
    for (const auto &sizes : {QVector<int>{50, 1, 1}, QVector<int>{1, 1, 50}, QVector<int>{3, 40, 2}}) {
        QVector<SplitItem> items;
        for (int s = 0; s < 3; ++s)
            addSession(items, QString("s%1").arg(s), QVector<int>(sizes[s], 0));
        for (const std::uint32_t seed : {0u, 1u, 12345u}) {
            const GroupedSplit split = planGroupedSplit(items, 1, {70, 15}, seed, {});
            expectConsistent(items, 1, split);
            QSet<int> roles(split.itemRoles.begin(), split.itemRoles.end());
            // Three groups must fill all three roles, one session each, whatever the seed.
            EXPECT_EQ(roles.size(), 3);
            EXPECT_EQ(split.counts[0][0] + split.counts[1][0] + split.counts[2][0], items.size());
        }
    }
}

TEST(SplitPlannerTest, ReservedRolesAreKept)
{
    // Twelve sessions of three classes, with four of them reserved to fixed roles.
    const QVector<SplitItem> items = fullSessions(12, 3);
    const QHash<QString, int> reserved = {{"s0", 2}, {"s1", 2}, {"s5", 1}, {"s7", 0}};
    for (const std::uint32_t seed : {1u, 2u, 3u, 99u}) {
        const GroupedSplit split = planGroupedSplit(items, 3, {60, 20}, seed, reserved);
        expectConsistent(items, 3, split);
        for (int i = 0; i < items.size(); ++i) {
            if (reserved.contains(items[i].sessionId)) {
                EXPECT_EQ(split.itemRoles[i], reserved.value(items[i].sessionId));
            }
        }
    }
}

TEST(SplitPlannerTest, TheSeedReproducesThePlan)
{
    QVector<SplitItem> items;
    // A fixed generator seed gives the same sessions on every run: each has 1 to 6 items of
    // classes 0 to 3.
    std::mt19937 sizes(4);
    for (int s = 0; s < 40; ++s) {
        QVector<int> classes;
        for (int k = int(sizes() % 6); k >= 0; --k)
            classes.append(int(sizes() % 4));
        addSession(items, QString("session-%1").arg(s), classes);
    }
    const GroupedSplit first = planGroupedSplit(items, 4, {70, 15}, 12345, {});
    expectConsistent(items, 4, first);
    // All hashes are unique, so each of the 40 sessions is its own group.
    EXPECT_EQ(first.groupCount, 40);
    EXPECT_EQ(planGroupedSplit(items, 4, {70, 15}, 12345, {}).itemRoles, first.itemRoles);
    int differing = 0;
    // At least one of seeds 1 to 10 must give other roles than seed 12345.
    for (std::uint32_t seed = 1; seed <= 10; ++seed)
        differing += planGroupedSplit(items, 4, {70, 15}, seed, {}).itemRoles != first.itemRoles;
    EXPECT_GT(differing, 0);
}

TEST(SplitPlannerTest, TrialCount)
{
    struct Case {
        int classes, groups, trials;
    };
    // Expected counts per class count and group count, from 1024 for three groups or none down to
    // 32 for the largest inputs.
    const Case cases[] = {{10, 2000, 100}, {50, 40, 1000}, {1, 3, 1024}, {7, 3, 1024},
                          {10, 6000, 33}, {10, 7000, 32}, {100, 100000, 32}, {0, 0, 1024}};
    for (const Case &c : cases)
        EXPECT_EQ(splitTrialCount(c.classes, c.groups), c.trials) << c.classes << " x " << c.groups;
}

} // namespace
