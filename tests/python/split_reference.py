"""An independent implementation of the grouped split search, written from its description.

The random source is the reference suite's MT19937 written from the published algorithm (not Python's
random module), so the comparison with the native planner also checks the random numbers drawn.
"""

from features_reference import MT19937

ROLES = ("train", "validation", "test")


def square(x):
    """x times x, rounded once like the native code (pow may round differently)."""
    return x * x


class SplitError(Exception):
    pass


def trial_count(class_count, group_count):
    return min(1024, max(32, 2000000 // max(1, class_count * group_count)))


def _groups(items, class_count, reserved):
    """items: (session, hash, class index). Returns item -> group and the groups in first-item order."""
    parent = list(range(len(items)))

    def root(i):
        while parent[i] != i:
            i = parent[i]
        return i

    def join(a, b):
        a, b = root(a), root(b)
        if a != b:
            parent[max(a, b)] = min(a, b)

    first_session, first_hash = {}, {}
    for i, (session, pcm_hash, klass) in enumerate(items):
        join(first_session.setdefault(session, i), i)
        j = first_hash.setdefault(pcm_hash, i)
        if items[j][2] != klass:
            raise SplitError("Identical PCM has conflicting class labels")
        join(j, i)
    number, item_group, groups = {}, [], []
    for i, (session, _, klass) in enumerate(items):
        r = root(i)
        if r not in number:
            number[r] = len(groups)
            groups.append({"counts": [0] * class_count, "size": 0, "reserved": None})
        g = groups[number[r]]
        item_group.append(number[r])
        g["counts"][klass] += 1
        g["size"] += 1
        role = reserved.get(session)
        if role is not None:
            if g["reserved"] is not None and g["reserved"] != role:
                raise SplitError("Conflicting reserved split roles (possibly duplicate PCM)")
            g["reserved"] = role
    for g in groups:
        g["present"] = [(c, n) for c, n in enumerate(g["counts"]) if n > 0]
    return item_group, groups


def plan(items, class_count, train, validation, seed, reserved):
    """Returns (roles per item, counts[role][class], group count); raises SplitError(message, groups)."""
    test = 100 - train - validation
    if not items or class_count <= 0 or train <= 0 or validation <= 0 or test <= 0:
        raise SplitError("Empty dataset or invalid ratios", 0)
    for session, pcm_hash, klass in items:
        if not session or not pcm_hash or not 0 <= klass < class_count:
            raise SplitError("Missing session/hash/class", 0)
    try:
        item_group, groups = _groups(items, class_count, reserved)
    except SplitError as error:
        raise SplitError(error.args[0], 0)
    count = len(groups)
    if count < 3:
        raise SplitError("Need at least three independent groups (sessions joined by duplicate PCM)", count)

    pcts = (train, validation, test)
    ratio = [p / 100 for p in pcts]
    totals = [sum(g["counts"][c] for g in groups) for c in range(class_count)]
    total = len(items)
    rng = MT19937(seed)
    order = list(range(count))
    best_score, best = None, None
    for t in range(trial_count(class_count, count)):
        for i in range(count - 1, 0, -1):
            j = rng.next() % (i + 1)
            order[i], order[j] = order[j], order[i]
        role_of = [None] * count
        have = [[0] * class_count for _ in range(3)]
        size = [0, 0, 0]

        # Classes a group does not hold add exactly zero to the cost sum, so only its own are visited.
        def place(g, k):
            role_of[g] = k
            for c, n in groups[g]["present"]:
                have[k][c] += n
            size[k] += groups[g]["size"]

        def cost(g, k):
            group = groups[g]
            value = 0.0
            for c, n in group["present"]:
                w = have[k][c] - totals[c] * ratio[k]
                value += (square(n + w) - square(w)) / (totals[c] ** 2 + 1)
            for c, n in group["present"]:
                if have[k][c] == 0:
                    value -= 0.5
            w = size[k] - total * ratio[k]
            return value + (square(group["size"] + w) - square(w)) / (total ** 2 + 1)

        for g in order:
            if groups[g]["reserved"] is not None:
                place(g, groups[g]["reserved"])
        for g in order:
            if groups[g]["reserved"] is not None:
                continue
            empty = [k for k in ((t + d) % 3 for d in range(3)) if size[k] == 0]
            if empty:
                place(g, empty[0])
            elif t % 2 == 1:
                v = rng.next() % 100
                place(g, 0 if v < train else 1 if v < train + validation else 2)
            else:
                costs = [cost(g, k) for k in range(3)]
                place(g, costs.index(min(costs)))

        score = 0.0
        for k in range(3):
            part = square((size[k] - ratio[k] * total) / total)
            for c in range(class_count):
                d = totals[c] if totals[c] > 1 else 1
                part += square((have[k][c] - ratio[k] * totals[c]) / d) / max(1, class_count)
                if have[k][c] == 0:
                    part += 100
            score += part
        if best_score is None or score < best_score:
            best_score, best = score, (list(role_of), [list(row) for row in have])

    role_of, counts = best
    if any(0 in row for row in counts):
        raise SplitError("At least one class is missing from a split; collect more independent sessions "
                         "or try another seed", count, counts)
    return [role_of[g] for g in item_group], counts, count
