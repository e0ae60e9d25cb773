#!/usr/bin/python3
"""Times the Log-Mel v1 feature of one clip in numpy (tests/python/features_reference.py: the windowed
sinc vectorised over outputs and taps, np.fft.rfft frames, the Mel bank as a matrix product) against the
native computation (bench_features, centred feature from PCM16), in one run on the same kind of clips:
3 s at 48 kHz and 2 s at 16 kHz. Both sides are measured in CPU time on one thread and take turns by
rounds, so that both meet the same machine load.

Usage: compare_python.py [BUILD_DIR]   (default: build)
"""

import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

import features_reference as ref  # noqa: E402

ROUNDS = 7
CALLS = 5
CASES = (("rate48k_3s", 48000, 3.0), ("rate16k_2s", 16000, 2.0))


def bench_clip(rate, seconds):
    """The benchmark program's clip: tones with a slow envelope plus noise, as PCM16."""
    t = np.arange(int(rate * seconds)) / rate
    v = 0.3 * np.sin(2 * np.pi * 220 * t) * np.sin(2 * np.pi * 3 * t) + 0.1 * np.sin(2 * np.pi * 1800 * t)
    v += np.random.RandomState(11).normal(0.0, 0.02, len(t))
    return np.round(np.clip(v, -1, 1) * 32767).astype(np.int16)


def python_ms(pcm, rate):
    started = time.process_time()
    for _ in range(CALLS):
        x = pcm.astype(np.float64) / 32768.0
        ref.logmel_v1(x, rate, ref.centre_offset_ms(len(x), rate))
    return (time.process_time() - started) * 1000.0 / CALLS


def native_ms(program, name):
    result = subprocess.run([program, "--benchmark_filter=BM_LogMelV1/" + name + "$", "--benchmark_format=json",
                             "--benchmark_min_time=0.3"], capture_output=True, text=True, check=True)
    benchmark = json.loads(result.stdout)["benchmarks"][0]
    return benchmark["cpu_time"]  # milliseconds: the benchmark's unit


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    program = os.path.join(build, "bin", "bench_features")
    for name, rate, seconds in CASES:
        pcm = bench_clip(rate, seconds)
        python_ms(pcm, rate)  # warm-up
        py, native = [], []
        for _ in range(ROUNDS):
            py.append(python_ms(pcm, rate))
            native.append(native_ms(program, name))
        print("%s: numpy median %.2f ms (min %.2f), native median %.3f ms (min %.3f), ratio %.1f (of the minimums %.1f)"
              % (name, statistics.median(py), min(py), statistics.median(native), min(native),
                 statistics.median(py) / statistics.median(native), min(py) / min(native)))


if __name__ == "__main__":
    main()
