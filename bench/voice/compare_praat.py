#!/usr/bin/python3
"""Measures the synthetic vowels of tests/python/test_voice_analysis.py with praat and with snxvoice and
prints a Markdown table: true value / praat / snxvoice for mean F0, local jitter, local shimmer and
harmonicity (praat's cross-correlation HNR beside the HNR proxy). Not a test: a published comparison.

usage: compare_praat.py BUILD_DIR        (needs Debian's praat and the build's bin/snxvoice)
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python"))
from sonavex_fixtures import wav_bytes  # noqa: E402
from test_voice_analysis import synthetic_vowel  # noqa: E402

PRAAT_SCRIPT = """form Measure
  sentence file
endform
sound = Read from file: file$
pitch = To Pitch: 0, 60, 500
f0 = Get mean: 0, 0, "Hertz"
selectObject: sound, pitch
pp = To PointProcess (cc)
jitter = Get jitter (local): 0, 0, 0.0001, 0.02, 1.3
selectObject: sound, pp
shimmer = Get shimmer (local): 0, 0, 0.0001, 0.02, 1.3, 1.6
selectObject: sound
harm = To Harmonicity (cc): 0.01, 60, 0.1, 1.0
hnr = Get mean: 0, 0
writeInfoLine: fixed$(f0, 4), " ", fixed$(jitter * 100, 4), " ", fixed$(shimmer * 100, 4), " ", fixed$(hnr, 3)
"""

# rate, F0, relative period SD, relative amplitude SD, aspiration (relative RMS), seconds
VOWELS = [
    (16000, 110.0, 0.005, 0.03, 0.02, 4.0),
    (44100, 215.0, 0.01, 0.05, 0.05, 4.0),
    (48000, 140.0, 0.002, 0.02, 0.1, 4.0),
    (16000, 320.0, 0.0, 0.0, 0.0, 4.0),
    (48000, 95.0, 0.0, 0.0, 0.3, 4.0),
]


def closure_intervals(periods):
    """Intervals between glottal closures: the pulse closes 0.56 of its own period after its start, so the
    acoustic period blends two neighbouring pulse periods."""
    starts = np.concatenate(([0.0], np.cumsum(periods)[:-1]))
    return np.diff(starts + 0.56 * np.asarray(periods))


def local_perturbation(values):
    values = np.asarray(values)
    return 100.0 * np.sum(np.abs(np.diff(values))) / np.sum((values[:-1] + values[1:]) / 2.0)


def main():
    snxvoice = os.path.join(sys.argv[1], "bin", "snxvoice")
    print("| Vowel | F0 true / praat / snxvoice (Hz) | Jitter % true (closures) / praat / snxvoice "
          "| Shimmer % true / praat / snxvoice | praat HNR (dB) / HNR proxy (dB) |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "measure.praat")
        with open(script, "w") as handle:
            handle.write(PRAAT_SCRIPT)
        for rate, f0, jitter, shimmer, aspiration, seconds in VOWELS:
            samples, periods, amplitudes = synthetic_vowel(rate, f0, jitter, shimmer, aspiration, seconds, seed=rate)
            path = os.path.join(folder, "vowel.wav")
            with open(path, "wb") as handle:
                handle.write(wav_bytes(samples, rate))
            praat = [float(v) for v in subprocess.run(["praat", "--run", script, path], capture_output=True,
                                                      text=True, check=True).stdout.split()]
            metrics = json.loads(subprocess.run([snxvoice, "analyze", path], capture_output=True, text=True,
                                                check=True).stdout)["metrics"]
            intervals = closure_intervals(periods)
            label = f"{rate / 1000:g} kHz, F0 {f0:g}, jitter {100 * jitter:g} %, shimmer {100 * shimmer:g} %, " \
                    f"aspiration {aspiration:g}"
            print(f"| {label} | {rate / np.mean(periods):.3f} / {praat[0]:.3f} / {metrics['f0_mean_hz']:.3f} "
                  f"| {local_perturbation(periods):.3f} ({local_perturbation(intervals):.3f}) / {praat[1]:.3f} / {metrics['jitter_local_percent']:.3f} "
                  f"| {local_perturbation(amplitudes):.3f} / {praat[2]:.3f} / {metrics['shimmer_local_percent']:.3f} "
                  f"| {praat[3]:.2f} / {metrics['hnr_proxy_db']:.2f} |")


if __name__ == "__main__":
    main()
