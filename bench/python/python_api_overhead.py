#!/usr/bin/python3
"""Per-clip cost of the sonavex Python package against the library's C call it wraps.

Usage: bench/python/python_api_overhead.py PREFIX [--clips 300]
PREFIX is an installed tree (cmake --install build --prefix PREFIX). The same random 10-class model and
speech-like clip are decided: once through Recognizer.classify with a numpy int16 array, once with bytes,
and once through a bare ctypes call of sonavex_classify on a prepared buffer (the C call plus ctypes'
own cost, the floor any Python binding pays). Processor time, best of five alternating rounds."""

import argparse
import ctypes
import os
import sys
import time

import numpy as np


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("prefix")
    parser.add_argument("--clips", type=int, default=300)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.prefix, "lib", "python3", "dist-packages"))
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python"))
    import sonavex
    import snx_reference as ref
    band = ref.butterworth_band(200.0, 5000.0)
    records = [("id-%d" % k, "WORD%d" % k, 0) for k in range(10)]
    vcm = ref.vcm_bytes(records, ref.clip_model_bytes(ref.random_weights(10, 7), band))
    t = np.arange(32000) / 16000.0
    clip = (3000 * np.sin(2 * np.pi * 180 * t) * (np.sin(np.pi * t / 2) ** 2)
            + np.random.default_rng(11).normal(0, 30, 32000)).astype(np.int16)
    recognizer = sonavex.Recognizer(vcm)
    raw = sonavex._CResult()
    pointer = clip.ctypes.data_as(ctypes.POINTER(ctypes.c_int16))

    def timed(action):
        """Processor time per call (this process, one thread), which other load on the machine does not
        stretch."""
        action()
        started = time.process_time()
        for _ in range(args.clips):
            action()
        return (time.process_time() - started) / args.clips * 1000.0

    data = clip.tobytes()
    kinds = {"bare": lambda: sonavex._lib.sonavex_classify(recognizer._handle, pointer, 32000, ctypes.byref(raw)),
             "array": lambda: recognizer.classify(clip), "bytes": lambda: recognizer.classify(data)}
    best = {}
    for _ in range(5):   # rounds alternate the three, so they meet the same conditions; the best round counts
        for name, action in kinds.items():
            best[name] = min(best.get(name, float("inf")), timed(action))
    bare, array, as_bytes = best["bare"], best["array"], best["bytes"]
    print("bare ctypes call of sonavex_classify: %.3f ms per clip" % bare)
    print("Recognizer.classify(numpy int16):     %.3f ms per clip (+%.3f ms)" % (array, array - bare))
    print("Recognizer.classify(bytes):           %.3f ms per clip (+%.3f ms)" % (as_bytes, as_bytes - bare))


if __name__ == "__main__":
    main()
