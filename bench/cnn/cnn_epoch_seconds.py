#!/usr/bin/python3
"""Seconds per epoch of the CNN trainer (training mode, as the application starts it) on a 10-class
augmented feature run.

Run by hand, one setting per process, because OpenMP reads its wait policy once, when torch loads it;
the trainer sets OMP_WAIT_POLICY=PASSIVE itself unless the caller chose a policy:
    bench/cnn/cnn_epoch_seconds.py --architecture snx-cnn-v1
    OMP_WAIT_POLICY=ACTIVE bench/cnn/cnn_epoch_seconds.py --architecture snx-cnn-pool-v2
The feature run is written first (synthetic Log-Mel-like tensors of the real shape: an epoch costs the
same whatever the features hold): --per-class TRAIN originals per class, each followed by --copies
augmented rows, and a quarter as many VALIDATION and TEST rows. Prints one line with the setting, the
load average and the seconds of every epoch (training plus the TRAIN and VALIDATION metrics passes).
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "python"))

import cnn_feature_runs  # noqa: E402

CLASSES = [{"id": "class-%d" % i, "name": "word %d" % i, "type": "command"} for i in range(10)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--architecture", default="snx-cnn-v1")
    parser.add_argument("--per-class", type=int, default=100)
    parser.add_argument("--copies", type=int, default=2)
    parser.add_argument("--epochs", type=int, default=3)
    parser.add_argument("--batch", type=int, default=32)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        builder = cnn_feature_runs.FeatureRunBuilder(
            per_class=(args.per_class, args.per_class // 4, args.per_class // 4), copies=args.copies, classes=CLASSES)
        manifest = builder.write(os.path.join(folder, "features"))
        run_dir = os.path.join(folder, "run")
        os.makedirs(run_dir)
        load = os.getloadavg()[0]
        result = cnn_feature_runs.run_trainer(manifest, run_dir, "cpu", args.epochs, args.batch, "0.001", 12345,
                                              args.architecture, timeout=3600)
        if result.returncode != 0:
            sys.exit(result.stdout)
        with open(os.path.join(run_dir, "metrics.json")) as handle:
            history = json.load(handle)["history"]
    elapsed = [row["elapsed_s"] for row in history]
    epochs = [b - a for a, b in zip([0.0] + elapsed, elapsed)]
    print("%s | TRAIN %d rows | OMP_WAIT_POLICY %s | load %.2f | seconds per epoch: %s"
          % (args.architecture, len(builder.splits["train"]), os.environ.get("OMP_WAIT_POLICY", "unset (trainer: PASSIVE)"),
             load, ", ".join("%.2f" % s for s in epochs)))


if __name__ == "__main__":
    main()
