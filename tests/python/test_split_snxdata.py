"""`snxdata split`, `roles` and `fingerprint` on small projects written by the test: the saved plan and its
status, the refusals (exit 2, message on stderr, nothing written) and the usage errors (exit 64)."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

from sonavex_fixtures import DatasetBuilder, tool_path, tree_digest

STALE = "Split: stale or invalid plan. Review dataset and prepare a new split explicitly."


def run(*args):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=120)


def json_lines(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


class SplitCommandTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.builder = DatasetBuilder(os.path.join(self.tmp.name, "p"), [("STOP", "command"), ("NOISE", "background")])
        self.next_pcm = 0
        for session in range(5):
            for name in ("STOP", "NOISE"):
                self.add(name, "session-%d" % session)
        self.project = self.builder.write()
        self.dataset = self.builder.paths["dataset"]
        self.plan_path = os.path.join(self.dataset, "split_plan.json")
        self.roles_path = os.path.join(self.dataset, "session_roles.json")

    def add(self, name, session, **extra):
        self.next_pcm += 1
        pcm = np.array([self.next_pcm, 7, -7, 300], dtype=np.int16)
        return self.builder.add(pcm, name, session, **extra)

    def status(self):
        result = run("fingerprint", self.project)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json_lines(result)[0]

    def assertRefused(self, message, *args):
        before = tree_digest(self.tmp.name)
        result = run(*args)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertEqual(result.stderr, message + "\n")
        self.assertEqual(tree_digest(self.tmp.name), before)

    def test_preview_then_save(self):
        preview = run("split", self.project, "--seed", "3")
        self.assertEqual(preview.returncode, 0, preview.stderr)
        head, assignments = json_lines(preview)
        self.assertFalse(os.path.exists(self.plan_path))
        self.assertEqual(head["target"], {"train": 70, "validation": 15, "test": 15})
        self.assertEqual((head["groups"], head["seed"]), (5, 3))
        self.assertEqual(head["preview"][0], "Target: 70 / 15 / 15 % | Independent groups: 5 | Seed: 3")
        self.assertEqual(head["preview"][1], "Class | Train / Validation / Test")
        self.assertTrue(head["question"].endswith("Save this split?"))
        self.assertEqual(sorted(assignments["assignments"]), sorted(self.builder.sample_ids()))

        saved = run("split", self.project, "--seed=3", "--save")
        self.assertEqual(saved.returncode, 0, saved.stderr)
        head_again, assignments_again, result = json_lines(saved)
        self.assertEqual(assignments_again, assignments)
        with open(self.plan_path, encoding="utf-8") as handle:
            plan = json.load(handle)
        self.assertEqual(plan["assignments"], assignments["assignments"])
        self.assertEqual((plan["schema"], plan["seed"], plan["train_pct"], plan["validation_pct"], plan["test_pct"]),
                         (1, 3, 70, 15, 15))
        status = self.status()
        self.assertEqual(plan["fingerprint"], status["fingerprint"])
        counts = [list(assignments["assignments"].values()).count(role) for role in ("train", "validation", "test")]
        self.assertEqual(result["status"], "Split: valid snapshot | train %d | validation %d | test %d | verify WAV "
                                           "before training" % tuple(counts))
        self.assertEqual(result["information"], result["status"] + "\nWAVs and sidecars unchanged. Export manifest "
                                                                   "to produce a current snapshot.")
        self.assertEqual(result["log"], "Dataset split saved: " + self.plan_path)
        self.assertIn("\nWARNING: replaces the existing plan.", json_lines(run("split", self.project))[0]["question"])

        # Any later change of a sidecar makes the plan stale; it stays on disk untouched.
        plan_bytes = read_bytes(self.plan_path)
        self.builder.edit_sidecar(self.builder.sample_ids()[0], excluded=True)
        self.assertEqual(self.status()["status"], STALE)
        self.assertEqual(read_bytes(self.plan_path), plan_bytes)

    def test_split_refusals(self):
        os.symlink(os.path.join(self.tmp.name, "elsewhere.json"), self.plan_path)
        self.assertRefused("Split plan is a symbolic link; refusing write.", "split", self.project, "--save")
        os.unlink(self.plan_path)
        self.assertRefused("Train + validation must be less than 100%. The remainder is test.", "split",
                           self.project, "--train", "80", "--validation", "20")
        with open(self.roles_path, "w") as handle:
            json.dump({"schema": 1, "roles": {"session-0": "Train"}}, handle)
        self.assertRefused("Invalid session role file.", "split", self.project, "--save")
        self.builder.write()
        with open(os.path.join(self.builder.guided, "orphan.wav"), "wb") as handle:
            handle.write(b"RIFF")
        self.assertRefused("1 invalid non-excluded records. Repair or explicitly remove/exclude them before "
                           "splitting.\norphan: Missing/unreadable/oversized JSON", "split", self.project, "--save")

    def test_usage_errors(self):
        for args in (["split"], ["split", self.project, "--train", "0"], ["split", self.project, "--seed=-1"],
                     ["split", self.project, "--validation", "abc"], ["split", self.project, "--unknown"],
                     ["roles", self.project, "--set", "session-1=Train"], ["roles", self.project, "--set", "=test"],
                     ["roles", self.project, "--set", "session-1=test", "--clear", "session-1"]):
            result = run(*args)
            self.assertEqual(result.returncode, 64, args)
            self.assertEqual(result.stdout, "", args)
        self.assertFalse(os.path.exists(self.plan_path))

    def test_roles(self):
        listed = json_lines(run("roles", self.project))[0]
        self.assertEqual(listed, {"roles": {}, "roles_valid": True,
                                  "status": "Split: not assigned. Use Quality report, then Prepare split."})
        before = self.status()["fingerprint"]
        changed = run("roles", self.project, "--set", "session-1=test", "--set=session-2=validation")
        self.assertEqual(changed.returncode, 0, changed.stderr)
        line = json_lines(changed)[0]
        self.assertEqual(line["roles"], {"session-1": "test", "session-2": "validation"})
        self.assertEqual(line["log"], "Session roles saved: " + self.roles_path)
        self.assertTrue(line["status"].endswith(" | 2 reserved session(s); not a final split."))
        self.assertNotEqual(self.status()["fingerprint"], before)
        cleared = json_lines(run("roles", self.project, "--clear", "session-1"))[0]
        self.assertEqual(cleared["roles"], {"session-2": "validation"})

        # The plan keeps the reserved roles.
        saved = run("split", self.project, "--save")
        self.assertEqual(saved.returncode, 0, saved.stderr)
        assignments = json_lines(saved)[1]["assignments"]
        for sample in self.builder.samples:
            if sample["session"] == "session-2":
                self.assertEqual(assignments[sample["sample_id"]], "validation")

        self.add("STOP", "session-9", source="live_feedback")
        self.assertRefused("Live feedback must remain in TRAIN. Session: session-9", "roles", self.project,
                           "--set", "session-9=validation")
        self.assertRefused("No active sessions selected.", "roles", self.project, "--set", "nobody=train")
        with open(self.roles_path, "w") as handle:
            json.dump({"schema": 1, "roles": {"session-0": "Train"}}, handle)
        self.assertRefused("Verify dataset and repair invalid role file first.", "roles", self.project,
                           "--set", "session-9=train")
        self.assertEqual(json_lines(run("roles", self.project))[0]["status"],
                         "Split: invalid session_roles.json; repair before splitting.")


if __name__ == "__main__":
    unittest.main()
