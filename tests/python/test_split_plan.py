"""`snxdata split` against the independent Python implementation in split_reference.py.

Random datasets of 3 to 300 sessions and 1 to 12 classes are written as projects, with PCM copied across
sessions (now and then relabelled), reserved session roles and random seeds and ratios; the native
preview must give every sample the same role, the same counts and group count, and the same refusals.
"""

import json
import os
import random
import subprocess
import tempfile
import unittest
import uuid

import numpy as np

import split_reference as reference
from sonavex_fixtures import DatasetBuilder, tool_path

UNAVAILABLE_TAIL = ("\n\nRecord the vocabulary in separate sessions (Recording > Dataset stage: TRAIN, VALIDATION, "
                    "TEST). No plan was changed.\n")


def random_items(rng, sessions, classes):
    """(session, pcm key, class index) per sample; copies reuse an earlier sample's pcm key."""
    copy_rate = rng.choice([0.0, 0.005, 0.03])
    relabel_rate = rng.choice([0.0, 0.0, 0.05])
    items = []
    for s in range(sessions):
        for _ in range(rng.randint(1, 6)):
            if items and rng.random() < copy_rate:
                _, key, klass = rng.choice(items)
                if rng.random() < relabel_rate:
                    klass = (klass + 1) % classes
                items.append(("session-%d" % s, key, klass))
            else:
                items.append(("session-%d" % s, len(items), rng.randrange(classes)))
    return items


class SplitCase:
    """A project on disk holding the items, and the same items in index order for the reference."""

    def __init__(self, root, items, classes, reserved):
        self.builder = DatasetBuilder(root, [("C%d" % c, "command") for c in range(classes)])
        self.stems = []
        for session, key, klass in items:
            # Four samples that spell out the pcm key: identical keys give identical PCM.
            pcm = np.array([key & 0x3FFF, key >> 14, 1000, -1000], dtype=np.int16)
            self.stems.append(self.builder.add(pcm, "C%d" % klass, session, sample_id=str(uuid.uuid4())))
        for session, role in reserved.items():
            self.builder.set_role(session, reference.ROLES[role])
        self.project = self.builder.write()
        order = sorted(range(len(items)), key=lambda i: self.stems[i])
        self.sorted_items = [(items[i][0], "pcm-%d" % items[i][1], items[i][2]) for i in order]
        self.sorted_stems = [self.stems[i] for i in order]
        self.classes = classes
        self.reserved = reserved

    def native(self, train, validation, seed, *options):
        command = [tool_path("snxdata"), "split", self.project, "--train", str(train), "--validation",
                   str(validation), "--seed=%d" % seed, *options]
        return subprocess.run(command, capture_output=True, text=True, timeout=600)

    def expected(self, train, validation, seed):
        """The reference's answer in the form snxdata gives it."""
        try:
            roles, counts, groups = reference.plan(self.sorted_items, self.classes, train, validation, seed,
                                                   self.reserved)
        except reference.SplitError as error:
            return {"error": error.args[0], "groups": error.args[1]}
        return {"groups": groups,
                "assignments": {stem: reference.ROLES[role] for stem, role in zip(self.sorted_stems, roles)},
                "counts": [[counts[k][c] for k in range(3)] for c in range(self.classes)]}


def native_answer(result):
    """The same form from snxdata's output: the plan, or the search's refusal and the group count."""
    if result.returncode == 0:
        preview, assignments = [json.loads(line) for line in result.stdout.splitlines()[:2]]
        return {"groups": preview["groups"], "assignments": assignments["assignments"],
                "counts": [[c["train"], c["validation"], c["test"]] for c in preview["classes"]]}
    assert result.returncode == 2, result.stderr
    assert result.stderr.endswith(UNAVAILABLE_TAIL), result.stderr
    lines, error = result.stderr[:-len(UNAVAILABLE_TAIL)].split("\n\n")
    groups = int(lines.split("\n")[0].split("Independent groups: ")[1].split(" |")[0])
    return {"error": error, "groups": groups}


class SplitPlanTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def case(self, items, classes, reserved=None):
        return SplitCase(os.path.join(self.tmp.name, str(uuid.uuid4())), items, classes, reserved or {})

    def assertSamePlan(self, case, train, validation, seed):
        native = native_answer(case.native(train, validation, seed))
        self.assertEqual(native, case.expected(train, validation, seed),
                         "%d items, %d classes, %d/%d, seed %d" % (len(case.stems), case.classes, train,
                                                                    validation, seed))
        return native

    def test_reference_generator_matches_the_standard_one(self):
        generator = reference.MT19937(5489)
        values = [generator.next() for _ in range(10000)]
        self.assertEqual(values[0], 3499211612)
        self.assertEqual(values[-1], 4123659995)

    def test_random_datasets_plan_alike(self):
        rng = random.Random(20261213)
        outcomes = set()
        sizes = [(rng.randint(3, 12), rng.randint(1, 12)) for _ in range(24)]
        sizes += [(rng.randint(13, 120), rng.randint(1, 12)) for _ in range(4)] + [(300, 12), (300, 1)]
        for sessions, classes in sizes:
            items = random_items(rng, sessions, classes)
            reserve_rate = rng.choice([0.0, 0.03, 0.15])
            reserved = {"session-%d" % s: rng.randrange(3) for s in range(sessions) if rng.random() < reserve_rate}
            train = rng.randint(1, 97)
            validation = rng.randint(1, 98 - train)
            result = self.assertSamePlan(self.case(items, classes, reserved), train, validation,
                                         rng.randrange(2 ** 31))
            outcomes.add(result.get("error", ""))
        # The cases reach successful plans and the search's refusals.
        self.assertIn("", outcomes)
        self.assertIn("At least one class is missing from a split; collect more independent sessions or try "
                      "another seed", outcomes)

    def test_many_seeds_on_one_dataset(self):
        rng = random.Random(7)
        case = self.case(random_items(rng, 25, 4), 4, {"session-3": 2, "session-8": 1})
        plans = set()
        for seed in [0, 1, 2, 12345, 2147483647] + [rng.randrange(2 ** 31) for _ in range(6)]:
            result = self.assertSamePlan(case, 70, 15, seed)
            plans.add(json.dumps(result.get("assignments"), sort_keys=True))
        self.assertGreater(len(plans), 1)

    def test_refusals_agree(self):
        three = [("a", 1, 0), ("b", 2, 0), ("c", 3, 0)]
        cases = {
            "Need at least three independent groups (sessions joined by duplicate PCM)": (three + [("c", 1, 0)], {}),
            "Identical PCM has conflicting class labels": (three + [("c", 1, 1)], {}),
            "Conflicting reserved split roles (possibly duplicate PCM)": (three + [("d", 1, 0)], {"a": 0, "d": 2}),
        }
        for message, (items, reserved) in cases.items():
            result = self.assertSamePlan(self.case(items, 2, reserved), 70, 15, 1)
            self.assertEqual(result["error"], message)


if __name__ == "__main__":
    unittest.main()
