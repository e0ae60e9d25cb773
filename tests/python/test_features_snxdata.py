"""`snxdata features` on small projects written by the test: a published original and augmented run whose
files hold what the manifest says, the refusals (exit 2, message on stderr, no run left) and the usage
errors (exit 64)."""

import hashlib
import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

from sonavex_fixtures import DatasetBuilder, tool_path

NO_SPLIT = ("Dataset must have a valid split plan and complete WAV verification. Use Dataset > Prepare split... "
            "first (then confirm). No features written.")


def run(*args):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=300)


class FeaturesCommandTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.builder = DatasetBuilder(os.path.join(self.tmp.name, "p"), [("STOP", "command"), ("NOISE", "background")])
        rng = np.random.default_rng(5)
        for session in range(6):
            for name in ("STOP", "NOISE"):
                self.builder.add((rng.standard_normal(16000) * 3000).astype(np.int16), name, "session-%d" % session)
        self.project = self.builder.write()
        self.runs = os.path.join(self.builder.paths["cache"], "features_v1")

    def save_split(self):
        result = run("split", self.project, "--save")
        self.assertEqual(result.returncode, 0, result.stderr)

    def features(self, *options):
        result = run("features", self.project, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(len(lines), 1)
        return lines[0]

    def run_folders(self):
        return os.listdir(self.runs) if os.path.isdir(self.runs) else []

    def check_files(self, line):
        with open(line["manifest"], encoding="utf-8") as handle:
            manifest = json.load(handle)
        for split in ("train", "validation", "test"):
            entry = manifest["splits"][split]
            path = os.path.join(os.path.dirname(line["manifest"]), entry["file"])
            with open(path, "rb") as handle:
                self.assertEqual(hashlib.sha256(handle.read()).hexdigest(), entry["sha256"])
            tensors = np.load(path, allow_pickle=False)
            self.assertEqual(tensors.shape, (line[split], 1, 149, 40))
            self.assertEqual(entry["count"], line[split])
        return manifest

    def test_original_run(self):
        self.save_split()
        line = self.features()
        self.assertEqual(line["train"] + line["validation"] + line["test"], 12)
        self.assertEqual(line["tensors"], 12)
        self.assertEqual(line["status"], "PASS: 12 samples (this run)")
        self.assertEqual(line["log"][0].splitlines()[0],
                         "Native Log-Mel v1, centered 1.5 s, channel 1, no gain normalization.")
        self.assertTrue(line["log"][-1].startswith("PASS: 12 tensors in "))
        manifest = self.check_files(line)
        self.assertNotIn("augmentation", manifest)
        self.assertEqual(manifest["project_file"], os.path.abspath(self.project))

    def test_augmented_run(self):
        self.save_split()
        line = self.features("--augmented", "--copies=1", "--seed", "7", "--gain", "3", "--shift", "10",
                             "--speed", "2", "--snr", "30", "--noise")
        self.assertEqual(line["train"], 2 * line["train_originals"])
        manifest = self.check_files(line)
        self.assertEqual(manifest["augmentation"]["seed"], 7)
        self.assertEqual(manifest["augmentation"]["copies_per_train_sample"], 1)
        self.assertTrue(manifest["augmentation"]["real_train_background"])
        rows = manifest["splits"]["train"]["rows"]
        self.assertEqual(rows[1]["sample_id"], rows[0]["sample_id"] + "__aug_1")
        stop = self.builder.class_record("STOP")["id"]
        mixed = [row for row in rows if row.get("variant") and row["class_id"] == stop]
        self.assertTrue(mixed and all(row["augmentation"]["noise_enabled"] for row in mixed))

    def test_refusals(self):
        cases = (
            ("no split plan", lambda: None, NO_SPLIT),
            ("linked features_v1", lambda: os.symlink(self.tmp.name, self.runs),
             "Cannot create features_v1 in configured cache."),
        )
        for name, spoil, message in cases:
            with self.subTest(name):
                if name != "no split plan":
                    self.save_split()
                spoil()
                result = run("features", self.project)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertEqual(result.stderr, message + "\n")
                self.assertEqual(result.stdout, "")
                if not os.path.islink(self.runs):
                    self.assertEqual(self.run_folders(), [])

    def test_usage_errors(self):
        for args in (("--copies", "2"), ("--noise",), ("--augmented", "--copies", "11"),
                     ("--augmented", "--gain", "-1"), ("--augmented", "--snr", "x"), ("--unknown",)):
            with self.subTest(args=args):
                result = run("features", self.project, *args)
                self.assertEqual(result.returncode, 64, result.stderr)
        self.assertEqual(run("features").returncode, 64)
        self.assertEqual(self.run_folders(), [])


if __name__ == "__main__":
    unittest.main()
