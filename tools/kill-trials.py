#!/usr/bin/python3
"""Kill trials of the dataset writers: runs one snxdata writer many times on a generated project, kills it
with SIGKILL at a random moment within WINDOW seconds, then runs `snxdata repair --remove`, `snxdata repair`
again and the writer's own check, and prints one JSON line of totals.

    /usr/bin/python3 tools/kill-trials.py import|roles|trash|features TRIALS WINDOW [--seed S]

The project is written below a fresh temporary folder (removed at the end); snxdata is the build's
(SONAVEX_BUILD_DIR, default build/). Zero in "left_after_repair" and in the writer's check fields is the
expected result."""

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
import numpy as np  # noqa: E402
from sonavex_fixtures import DatasetBuilder, tool_path, wav_bytes  # noqa: E402

SNXDATA = tool_path("snxdata")


def snxdata(*args):
    return [json.loads(line) for line in
            subprocess.run([SNXDATA, *args], capture_output=True, text=True).stdout.splitlines()]


def noise(rng, samples=32000):
    return (rng.standard_normal(samples) * 3000).astype(np.int16)


class ImportWriter:
    """snxdata import of 40 two-second WAVs as one new session into an empty guided/."""

    def __init__(self, root, rng):
        self.builder = DatasetBuilder(os.path.join(root, "p"), [("STOP", "command"), ("SILENCE", "background")])
        self.project = self.builder.write()
        self.sources = []
        for i in range(40):
            path = os.path.join(root, "src%02d.wav" % i)
            with open(path, "wb") as handle:
                handle.write(wav_bytes(noise(rng)))
            self.sources.append(path)

    def command(self):
        return ["import", self.project, "--class", self.builder.class_record("STOP")["id"], *self.sources]

    def check(self):
        invalid = snxdata("scan", self.project)[-1]["invalid"]
        for name in os.listdir(self.builder.guided):
            os.remove(os.path.join(self.builder.guided, name))
        return {"invalid_records_after": invalid}


class RolesWriter:
    """snxdata roles --set of 30 sessions, cycling through the three roles."""

    def __init__(self, root, rng):
        self.builder = DatasetBuilder(os.path.join(root, "p"), [("STOP", "command"), ("SILENCE", "background")])
        self.sessions = ["s%d" % i for i in range(30)]
        for session in self.sessions:
            self.builder.add(noise(rng), "STOP", session)
        self.project = self.builder.write()
        self.trial = 0

    def command(self):
        self.trial += 1
        role = ("train", "validation", "test")[self.trial % 3]
        return ["roles", self.project] + sum((["--set", s + "=" + role] for s in self.sessions), [])

    def check(self):
        refused = subprocess.run([SNXDATA, "train-check", self.project], capture_output=True, text=True)
        return {"invalid_role_files_after": int("Invalid session role file" in refused.stderr)}


class TrashWriter:
    """snxdata trash of 200 samples; the dataset is put back after each trial."""

    def __init__(self, root, rng):
        self.builder = DatasetBuilder(os.path.join(root, "p"), [("STOP", "command"), ("SILENCE", "background")])
        self.stems = [self.builder.add(noise(rng), "STOP", "s%d" % (i % 4)) for i in range(200)]
        self.project = self.builder.write()
        self.trash = os.path.join(self.builder.paths["dataset"], "trash")
        self.template = os.path.join(root, "guided-template")
        shutil.copytree(self.builder.guided, self.template)

    def command(self):
        return ["trash", self.project, *self.stems]

    def check(self):
        invalid = snxdata("scan", self.project)[-1]["invalid"]
        trashed = {".json": set(), ".wav": set()}
        for folder in os.listdir(self.trash) if os.path.isdir(self.trash) else []:
            for name in os.listdir(os.path.join(self.trash, folder)):
                stem, suffix = os.path.splitext(name)
                trashed[suffix].add(stem)
        in_guided = {name[:-5] for name in os.listdir(self.builder.guided) if name.endswith(".json")}
        shutil.rmtree(self.builder.guided)
        shutil.rmtree(self.trash, ignore_errors=True)
        shutil.copytree(self.template, self.builder.guided)
        return {"invalid_records_after": invalid,
                "half_pairs_in_trash": len(trashed[".json"] ^ trashed[".wav"]),
                "samples_lost": len(set(self.stems) - trashed[".json"] - in_guided)}


class FeaturesWriter:
    """snxdata features of 48 two-second samples in 8 sessions with a saved split; the cache is emptied
    after each trial."""

    def __init__(self, root, rng):
        self.builder = DatasetBuilder(os.path.join(root, "p"), [("STOP", "command"), ("NOISE", "background")])
        for session in range(8):
            for name in ("STOP", "NOISE"):
                for _ in range(3):
                    self.builder.add(noise(rng), name, "session-%d" % session)
        self.project = self.builder.write()
        subprocess.run([SNXDATA, "split", self.project, "--save"], check=True, capture_output=True)
        self.runs = os.path.join(self.builder.paths["cache"], "features_v1")
        self.published = set()

    def command(self):
        return ["features", self.project]

    def published_runs(self):
        names = os.listdir(self.runs) if os.path.isdir(self.runs) else []
        return {name for name in names if os.path.exists(os.path.join(self.runs, name, "manifest.json"))}

    def before_repair(self):
        self.published = self.published_runs()

    def check(self):
        names = set(os.listdir(self.runs)) if os.path.isdir(self.runs) else set()
        kept = self.published_runs()
        shutil.rmtree(self.runs, ignore_errors=True)
        return {"published": len(self.published), "published_runs_removed": len(self.published - kept),
                "run_folders_without_manifest_after": len(names - kept)}


WRITERS = {"import": ImportWriter, "roles": RolesWriter, "trash": TrashWriter, "features": FeaturesWriter}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("writer", choices=sorted(WRITERS))
    parser.add_argument("trials", type=int)
    parser.add_argument("window", type=float, help="kill within 0 to WINDOW seconds")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    random.seed(args.seed)
    totals = {"writer": args.writer, "trials": args.trials, "killed": 0, "found_by_repair": 0, "found_kinds": {},
              "left_after_repair": 0}
    with tempfile.TemporaryDirectory(prefix="sonavex-kill-") as root:
        writer = WRITERS[args.writer](root, np.random.default_rng(args.seed))
        for trial in range(args.trials):
            process = subprocess.Popen([SNXDATA, *writer.command()], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            time.sleep(random.uniform(0.0, args.window))
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                totals["killed"] += 1
            process.wait()
            if hasattr(writer, "before_repair"):
                writer.before_repair()
            repaired = snxdata("repair", writer.project, "--remove")
            totals["found_by_repair"] += repaired[-1]["found"]
            for line in repaired[:-1]:
                totals["found_kinds"][line["kind"]] = totals["found_kinds"].get(line["kind"], 0) + 1
            totals["left_after_repair"] += snxdata("repair", writer.project)[-1]["found"]
            for key, value in writer.check().items():
                totals[key] = totals.get(key, 0) + value
            print("\rtrial %d of %d" % (trial + 1, args.trials), end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    print(json.dumps(totals))


if __name__ == "__main__":
    main()
