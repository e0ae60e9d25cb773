#!/usr/bin/python3
"""Seconds per training epoch of the automatic trainer's network for one thread setting.

Run by hand, one setting per process, because OpenMP reads its wait policy once, when torch loads it:
    OMP_NUM_THREADS=3 OMP_WAIT_POLICY=PASSIVE bench/trainer/trainer_threads.py --threads 3
    env -u OMP_WAIT_POLICY OMP_NUM_THREADS=3 bench/trainer/trainer_threads.py --threads 3
The rows are random tensors of the real shape (an epoch costs the same whatever the features hold);
the default row count is that of the demo model (1012 TRAIN clips x 6 copies). Prints one line with the
setting, the machine's load average and the median seconds per epoch over --repeat runs of --epochs.
"""

import argparse
import contextlib
import importlib.util
import io
import os
import statistics
import time

import torch  # loaded first, so the caller's OMP_WAIT_POLICY (or its absence) is what OpenMP sees

WAIT_POLICY = os.environ.get("OMP_WAIT_POLICY", "unset")  # the trainer sets a default on import

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", ".."))


def trainer_module():
    path = os.path.join(SOURCE_DIR, "src", "training", "scripts", "auto_trainer.py")
    spec = importlib.util.spec_from_file_location("auto_trainer", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, required=True)
    parser.add_argument("--rows", type=int, default=6072)
    parser.add_argument("--classes", type=int, default=10)
    parser.add_argument("--epochs", type=int, default=2)
    parser.add_argument("--repeat", type=int, default=1)
    args = parser.parse_args()
    trainer = trainer_module()
    torch.set_num_threads(args.threads)
    generator = torch.Generator().manual_seed(1)
    train_x = torch.rand(args.rows, 1, 198, 40, generator=generator)
    train_y = torch.randint(0, args.classes, (args.rows,), generator=generator)
    val_x, val_y = train_x[:256], train_y[:256]
    timings = []
    for _ in range(args.repeat):
        started = time.perf_counter()
        with contextlib.redirect_stdout(io.StringIO()):
            trainer.train(args.classes, train_x, train_y, val_x, val_y, args.epochs, "cpu")
        timings.append((time.perf_counter() - started) / args.epochs)
    print("threads %d | OMP_WAIT_POLICY %s | OMP_NUM_THREADS %s | cores %d | load %.2f | %.2f s per epoch of %d rows"
          % (args.threads, WAIT_POLICY, os.environ.get("OMP_NUM_THREADS", "unset"),
             os.cpu_count(), os.getloadavg()[0], statistics.median(timings), args.rows))


if __name__ == "__main__":
    main()
