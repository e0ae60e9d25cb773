/*
 * Assigns split items to train (0), validation (1) or test (2) through grouping and a randomized
 * search. groupItems joins items by session and by PCM hash with a union-find, and refuses
 * conflicting labels or conflicting reserved roles. planGroupedSplit then runs splitTrialCount
 * trials from one mt19937 seeded with the seed. Each trial shuffles the group order and fills the
 * shared Trial through runTrial, and the search keeps the group roles of the lowest score. Trial's
 * per-role class counts and sizes serve cost, for placing one group, and score, for ranking whole
 * trials. Each item finally takes its group's role.
 */
#include "dataset/SplitPlanner.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

namespace {

struct Group {
    // Items of each vocabulary class in the group, indexed by class.
    QVector<int> classCounts;
    int size = 0;
    // -1 when no session of the group has a reserved role, else that role's index.
    int reservedRole = -1;
};

struct Grouping {
    QString error;
    // Index into groups for each item.
    QVector<int> itemGroup;
    QVector<Group> groups;
};

// Path halving: each step points a node at its grandparent, so later lookups walk shorter chains.
int findRoot(QVector<int> &parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void unite(QVector<int> &parent, int a, int b)
{
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

// Joins items of one session and items of identical PCM; groups are numbered by their first item.
Grouping groupItems(const QVector<SplitItem> &items, int classCount, const QHash<QString, int> &reservedRoles)
{
    Grouping grouping;
    const int n = items.size();
    QVector<int> parent(n);
    QHash<QString, int> firstOfSession;
    QHash<QString, int> firstOfHash;
    for (int i = 0; i < n; ++i) {
        parent[i] = i;
        // The first item of the session, or i itself when the session is new; uniting i with
        // itself changes nothing.
        const int sessionFirst = firstOfSession.value(items[i].sessionId, i);
        firstOfSession.insert(items[i].sessionId, sessionFirst);
        unite(parent, sessionFirst, i);
        const int hashFirst = firstOfHash.value(items[i].pcmHash, i);
        // Two items with the same PCM hash but different classes stop the grouping with an error;
        // the partial grouping is not used further.
        if (items[hashFirst].classIndex != items[i].classIndex) {
            grouping.error = QStringLiteral("Identical PCM has conflicting class labels");
            return grouping;
        }
        firstOfHash.insert(items[i].pcmHash, hashFirst);
        unite(parent, hashFirst, i);
    }
    // Items are walked in index order, so groups are numbered in the order of their first item.
    QHash<int, int> groupOfRoot;
    grouping.itemGroup.resize(n);
    for (int i = 0; i < n; ++i) {
        const int root = findRoot(parent, i);
        auto found = groupOfRoot.constFind(root);
        if (found == groupOfRoot.constEnd()) {
            found = groupOfRoot.insert(root, grouping.groups.size());
            grouping.groups.append(Group{QVector<int>(classCount, 0), 0, -1});
        }
        Group &group = grouping.groups[*found];
        grouping.itemGroup[i] = *found;
        ++group.classCounts[items[i].classIndex];
        ++group.size;
        // Items of sessions without a reserved role leave the group's role unchanged. Two sessions
        // joined by duplicate PCM with different reserved roles are an error.
        const int reserved = reservedRoles.value(items[i].sessionId, -1);
        if (reserved < 0)
            continue;
        if (group.reservedRole >= 0 && group.reservedRole != reserved) {
            grouping.error = QStringLiteral("Conflicting reserved split roles (possibly duplicate PCM)");
            return grouping;
        }
        group.reservedRole = reserved;
    }
    return grouping;
}

// The counts of one trial and the cost and score formulas over them.
class Trial
{
public:
    // Only a reference to groups is kept, so the groups must outlive the trial. Ratios come from
    // the target percentages; for example, 70 becomes 0.70.
    Trial(const QVector<Group> &groups, int classCount, const SplitTargets &targets)
        : groups_(groups), classCount_(classCount), groupRoles_(groups.size(), -1)
    {
        totals_.fill(0, classCount);
        for (const Group &group : groups) {
            for (int c = 0; c < classCount; ++c)
                totals_[c] += group.classCounts[c];
            itemTotal_ += group.size;
        }
        for (int k = 0; k < 3; ++k)
            ratios_[k] = targets.pct(k) / 100.0;
    }

    // groupRoles_ is not reset here, but runTrial places every group again, so each entry is
    // overwritten.
    void clear()
    {
        for (int k = 0; k < 3; ++k) {
            counts_[k].fill(0, classCount_);
            sizes_[k] = 0;
        }
    }

    void place(int g, int role)
    {
        groupRoles_[g] = role;
        for (int c = 0; c < classCount_; ++c)
            counts_[role][c] += groups_[g].classCounts[c];
        sizes_[role] += groups_[g].size;
    }

    int roleSize(int role) const { return sizes_[role]; }

    // The role whose balance gains most from the group; the first role wins ties.
    int cheapestRole(int g) const
    {
        int best = 0;
        double bestCost = cost(g, 0);
        for (int k = 1; k < 3; ++k) {
            const double c = cost(g, k);
            if (c < bestCost) {
                best = k;
                bestCost = c;
            }
        }
        return best;
    }

    // The change in squared deviation from target that the group would cause, for each class and
    // for the role's size. Each part is divided by total squared plus one, which keeps empty
    // classes finite. For example, with a class total of 10, ratio 0.7 and 5 already placed, w is
    // -2; adding 3 gives (1 - 4) / 101, about -0.03, so negative means closer to target. Each
    // class the role lacks and the group brings earns a further 0.5 off.
    double cost(int g, int role) const
    {
        const Group &group = groups_[g];
        double sum = 0.0;
        for (int c = 0; c < classCount_; ++c) {
            const double w = counts_[role][c] - totals_[c] * ratios_[role];
            const double t = totals_[c];
            sum += ((group.classCounts[c] + w) * (group.classCounts[c] + w) - w * w) / (t * t + 1.0);
        }
        for (int c = 0; c < classCount_; ++c) {
            if (group.classCounts[c] > 0 && counts_[role][c] == 0)
                sum -= 0.5;
        }
        const double w = sizes_[role] - itemTotal_ * ratios_[role];
        const double n = itemTotal_;
        return sum + ((group.size + w) * (group.size + w) - w * w) / (n * n + 1.0);
    }

    // Lower is better. For each role, the score adds the squared relative size error and each
    // class's squared relative error divided by the class count; these add at most 2 per role. A
    // further 100 is added per class missing from a role, so any trial that misses a class ranks
    // below every trial that does not.
    double score() const
    {
        const double n = itemTotal_;
        const double classDivisor = std::max(1, classCount_);
        double score = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double sizeError = (sizes_[k] - ratios_[k] * n) / n;
            double roleScore = sizeError * sizeError;
            for (int c = 0; c < classCount_; ++c) {
                const double d = totals_[c] > 1 ? totals_[c] : 1;
                const double classError = (counts_[k][c] - ratios_[k] * totals_[c]) / d;
                roleScore += classError * classError / classDivisor;
                if (counts_[k][c] == 0)
                    roleScore += 100.0;
            }
            score += roleScore;
        }
        return score;
    }

    const QVector<int> &groupRoles() const { return groupRoles_; }
    const RoleClassCounts &counts() const { return counts_; }

private:
    const QVector<Group> &groups_;
    const int classCount_;
    QVector<int> totals_;
    int itemTotal_ = 0;
    std::array<double, 3> ratios_{};
    RoleClassCounts counts_;
    std::array<int, 3> sizes_{};
    QVector<int> groupRoles_;
};

// v is 0..99. With 70/15, values 0..69 give train, 70..84 validation and 85..99 test.
int randomRole(std::mt19937 &random, const SplitTargets &targets)
{
    const int v = int(random() % 100u);
    if (v < targets.trainPct)
        return 0;
    return v < targets.trainPct + targets.validationPct ? 1 : 2;
}

// Reserved groups first, then the others in the shuffled order: an empty role takes the group,
// else odd trials draw a role by the targets and even trials take the cheapest one.
void runTrial(Trial &trial, int t, const QVector<int> &order, const QVector<Group> &groups,
              const SplitTargets &targets, std::mt19937 &random)
{
    // Reserved groups go first so the empty-role check and cost already see them.
    trial.clear();
    for (const int g : order) {
        if (groups[g].reservedRole >= 0)
            trial.place(g, groups[g].reservedRole);
    }
    for (const int g : order) {
        if (groups[g].reservedRole >= 0)
            continue;
        int role = -1;
        // The check for an empty role starts at role t % 3, so trials differ in which role is
        // filled first. For example, t = 4 checks 1, 2, then 0.
        for (int k = 0; k < 3 && role < 0; ++k) {
            if (trial.roleSize((t + k) % 3) == 0)
                role = (t + k) % 3;
        }
        if (role < 0)
            role = t % 2 == 1 ? randomRole(random, targets) : trial.cheapestRole(g);
        trial.place(g, role);
    }
}

// A Fisher-Yates shuffle on the shared generator: every trial gets a new order, yet the whole
// search repeats for the same seed.
void shuffle(QVector<int> &order, std::mt19937 &random)
{
    for (int i = order.size() - 1; i >= 1; --i)
        std::swap(order[i], order[int(random() % std::uint32_t(i + 1))]);
}

// Rejects an empty session or hash and any class index outside the vocabulary, including -1 for an
// unknown class.
bool inputsValid(const QVector<SplitItem> &items, int classCount)
{
    return std::all_of(items.begin(), items.end(), [classCount](const SplitItem &item) {
        return !item.sessionId.isEmpty() && !item.pcmHash.isEmpty() && item.classIndex >= 0
               && item.classIndex < classCount;
    });
}

} // namespace

int splitTrialCount(int classCount, int groupCount)
{
    // 64-bit arithmetic keeps the product from overflowing, and a floor of 1 avoids dividing by
    // zero. For example, 10 classes by 500 groups gives 400 trials, while 2 by 10 clamps to 1024.
    const long long work = std::max(1LL, static_cast<long long>(classCount) * groupCount);
    return int(std::clamp(2000000LL / work, 32LL, 1024LL));
}

GroupedSplit planGroupedSplit(const QVector<SplitItem> &items, int classCount, const SplitTargets &targets,
                              std::uint32_t seed, const QHash<QString, int> &reservedRoles)
{
    GroupedSplit result;
    // A positive test percentage also means train plus validation stays below 100.
    if (items.isEmpty() || classCount <= 0 || targets.trainPct <= 0 || targets.validationPct <= 0
        || targets.testPct() <= 0) {
        result.error = QStringLiteral("Empty dataset or invalid ratios");
        return result;
    }
    if (!inputsValid(items, classCount)) {
        result.error = QStringLiteral("Missing session/hash/class");
        return result;
    }
    const Grouping grouping = groupItems(items, classCount, reservedRoles);
    if (!grouping.error.isEmpty()) {
        result.error = grouping.error;
        return result;
    }
    const QVector<Group> &groups = grouping.groups;
    result.groupCount = groups.size();
    // Fewer than three groups cannot give every role a group.
    if (groups.size() < 3) {
        result.error = QStringLiteral("Need at least three independent groups (sessions joined by duplicate PCM)");
        return result;
    }

    std::mt19937 random(seed);
    QVector<int> order(groups.size());
    for (int g = 0; g < groups.size(); ++g)
        order[g] = g;
    Trial trial(groups, classCount, targets);
    QVector<int> bestRoles;
    // Starting at infinity records the first trial. Strict less-than keeps the earliest of equal
    // scores.
    double bestScore = std::numeric_limits<double>::infinity();
    const int trials = splitTrialCount(classCount, groups.size());
    for (int t = 0; t < trials; ++t) {
        shuffle(order, random);
        runTrial(trial, t, order, groups, targets, random);
        const double score = trial.score();
        if (score < bestScore) {
            bestScore = score;
            bestRoles = trial.groupRoles();
            result.counts = trial.counts();
        }
    }

    // Even the best trial may lack a class in some role. Its counts stay in the result so the
    // preview can show the table, but itemRoles stays empty.
    for (const QVector<int> &roleCounts : result.counts) {
        if (std::find(roleCounts.begin(), roleCounts.end(), 0) != roleCounts.end()) {
            result.error = QStringLiteral(
                "At least one class is missing from a split; collect more independent sessions or try another seed");
            return result;
        }
    }
    result.itemRoles.resize(items.size());
    for (int i = 0; i < items.size(); ++i)
        result.itemRoles[i] = bestRoles[grouping.itemGroup[i]];
    return result;
}
