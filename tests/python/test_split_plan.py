"""The native split search against the independent Python implementation in split_reference.py.

Random datasets of 3 to 300 sessions and 1 to 12 classes, with PCM copied across sessions, reserved
session roles and random seeds and ratios, must give every item the same role, the same counts and
the same refusals on both sides.
"""

import json
import os
import random
import subprocess
import tempfile
import unittest

import split_reference as reference
from sonavex_fixtures import source_dir


def runner_path():
    build = os.environ.get("SONAVEX_BUILD_DIR") or os.path.join(source_dir(), "build")
    return os.path.join(build, "bin", "split_plan_runner")


def native_plan(case):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(case, f)
    try:
        out = subprocess.run([runner_path(), f.name], capture_output=True, text=True, check=True, timeout=60)
    finally:
        os.unlink(f.name)
    return json.loads(out.stdout)


def reference_plan(case):
    items = [tuple(item) for item in case["items"]]
    try:
        roles, counts, groups = reference.plan(items, case["class_count"], case["train"], case["validation"],
                                               case["seed"], case["reserved"])
        return {"error": "", "groups": groups, "roles": roles, "counts": counts}
    except reference.SplitError as error:
        message, groups = error.args[0], error.args[1]
        counts = error.args[2] if len(error.args) > 2 else []
        return {"error": message, "groups": groups, "roles": [], "counts": counts}


def random_case(rng, sessions, classes):
    copy_rate = rng.choice([0.0, 0.005, 0.03])
    relabel_rate = rng.choice([0.0, 0.0, 0.05])
    reserve_rate = rng.choice([0.0, 0.03, 0.15])
    items = []
    for s in range(sessions):
        session = "session-%d" % s
        for _ in range(rng.randint(1, 8)):
            if items and rng.random() < copy_rate:
                # A copy of an earlier recording filed in this session, now and then relabelled.
                _, pcm_hash, klass = rng.choice(items)
                if rng.random() < relabel_rate:
                    klass = (klass + 1) % classes
                items.append([session, pcm_hash, klass])
            else:
                items.append([session, "pcm-%d" % len(items), rng.randrange(classes)])
    reserved = {"session-%d" % s: rng.randrange(3) for s in range(sessions) if rng.random() < reserve_rate}
    train = rng.randint(1, 97)
    validation = rng.randint(1, 98 - train)
    if rng.random() < 0.05:
        validation = 100 - train  # no test share
    return {"items": items, "class_count": classes, "train": train, "validation": validation,
            "seed": rng.randrange(2 ** 31), "reserved": reserved}


class SplitPlanTest(unittest.TestCase):
    def test_reference_generator_matches_the_standard_one(self):
        generator = reference.MT19937()
        values = [generator.next() for _ in range(10000)]
        self.assertEqual(values[0], 3499211612)
        self.assertEqual(values[-1], 4123659995)

    def assertSamePlan(self, case):
        native, expected = native_plan(case), reference_plan(case)
        label = "%d items, %d classes, %d/%d, seed %d" % (
            len(case["items"]), case["class_count"], case["train"], case["validation"], case["seed"])
        self.assertEqual(native, expected, label)
        return native

    def test_random_datasets_plan_alike(self):
        rng = random.Random(20261213)
        outcomes = set()
        sizes = [(rng.randint(3, 12), rng.randint(1, 12)) for _ in range(40)]
        sizes += [(rng.randint(13, 300), rng.randint(1, 12)) for _ in range(8)] + [(300, 12), (300, 1)]
        for sessions, classes in sizes:
            result = self.assertSamePlan(random_case(rng, sessions, classes))
            outcomes.add(result["error"])
        # The cases reach both successful plans and the search's refusals.
        self.assertIn("", outcomes)
        self.assertIn("At least one class is missing from a split; collect more independent sessions or try "
                      "another seed", outcomes)

    def test_many_seeds_on_one_dataset(self):
        rng = random.Random(7)
        case = random_case(rng, 25, 4)
        case["reserved"] = {"session-3": 2, "session-8": 1}
        roles = set()
        for seed in [0, 1, 2, 12345, 2147483647] + [rng.randrange(2 ** 31) for _ in range(10)]:
            result = self.assertSamePlan(dict(case, seed=seed))
            roles.add(tuple(result["roles"]))
        self.assertGreater(len(roles), 1)

    def test_refusals_agree(self):
        three = [["a", "h1", 0], ["b", "h2", 0], ["c", "h3", 0]]
        cases = {
            "Empty dataset or invalid ratios": dict(items=[], class_count=1, train=70, validation=15),
            "Missing session/hash/class": dict(items=three + [["d", "", 0]], class_count=1, train=70,
                                               validation=15),
            "Need at least three independent groups (sessions joined by duplicate PCM)": dict(
                items=three + [["c", "h1", 0]], class_count=1, train=70, validation=15),
            "Identical PCM has conflicting class labels": dict(items=three + [["c", "h1", 1]], class_count=2,
                                                               train=70, validation=15),
        }
        for message, case in cases.items():
            result = self.assertSamePlan(dict(case, seed=1, reserved={}))
            self.assertEqual(result["error"], message)
        conflict = self.assertSamePlan(dict(items=three + [["d", "h1", 0]], class_count=1, train=70,
                                            validation=15, seed=1, reserved={"a": 0, "d": 2}))
        self.assertEqual(conflict["error"], "Conflicting reserved split roles (possibly duplicate PCM)")


if __name__ == "__main__":
    unittest.main()
