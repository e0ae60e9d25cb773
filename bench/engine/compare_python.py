#!/usr/bin/python3
"""Times what a Python user would run instead of the native recognizer, against the native recognizer,
in one run on the same model and clips: band-pass with scipy's sosfilt, alignment and Log-Mel vectorised
in numpy with np.fft, the same network in PyTorch on the CPU with one thread, one clip at a time.
The native figure is snxrun's total_ms: the wall time of the whole classifyPcm16 call, filtering included.
The two sides alternate by rounds of eight clips.

Usage: compare_python.py [BUILD_DIR]   (default: build)
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))

os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import torch  # noqa: E402
from scipy import signal  # noqa: E402

import snx_reference as ref  # noqa: E402
from sonavex_fixtures import mix, noise_clip, spoken_clip, wav_bytes  # noqa: E402

CLASSES = 10
ROUNDS = 20
WORDS = ["avanti", "indietro", "destra", "sinistra", "stop", "seguimi", "riposo", "kova"]


class Network(torch.nn.Module):
    def __init__(self, model):
        super().__init__()
        k = model.classes
        self.conv1 = torch.nn.Conv2d(1, 12, 5, stride=2, padding=2)
        self.conv2 = torch.nn.Conv2d(12, 24, 3, padding=1)
        self.conv3 = torch.nn.Conv2d(24, 32, 3, padding=1)
        self.pool = torch.nn.MaxPool2d(2)
        self.average = torch.nn.AdaptiveAvgPool2d((4, 3))
        self.dense1 = torch.nn.Linear(384, 32)
        self.dense2 = torch.nn.Linear(32, k)
        blocks = [(self.conv1.weight, 0, (12, 1, 5, 5)), (self.conv1.bias, 300, (12,)),
                  (self.conv2.weight, 312, (24, 12, 3, 3)), (self.conv2.bias, 2904, (24,)),
                  (self.conv3.weight, 2928, (32, 24, 3, 3)), (self.conv3.bias, 9840, (32,)),
                  (self.dense1.weight, 9872, (32, 384)), (self.dense1.bias, 22160, (32,)),
                  (self.dense2.weight, 22192, (k, 32)), (self.dense2.bias, 22192 + 32 * k, (k,))]
        with torch.no_grad():
            for parameter, first, shape in blocks:
                parameter.copy_(torch.from_numpy(model.block(first, shape).copy()))

    def forward(self, x):
        x = self.pool(torch.relu(self.conv1(x)))
        x = self.pool(torch.relu(self.conv2(x)))
        x = self.average(torch.relu(self.conv3(x)))
        x = torch.relu(self.dense1(torch.flatten(x, 1)))
        return self.dense2(x)


class PythonRecognizer:
    """The recognizer as a Python user would write it with scipy, numpy and torch."""

    def __init__(self, model):
        c = model.coefficients
        self.sos = np.array([[c[0], c[1], c[2], 1.0, c[3], c[4]], [c[5], c[6], c[7], 1.0, c[8], c[9]]])
        self.bank = model.weights[-10680:-400].reshape(40, 257)
        self.window = model.weights[-400:]
        self.network = Network(model).eval()
        g = np.exp(-0.5 * np.arange(-4, 5) ** 2)
        self.gauss = g / g.sum()

    def align(self, x):
        energy = np.sqrt(np.mean(x.reshape(200, 160) ** 2, axis=1))
        padded = np.concatenate([energy[3::-1], energy, energy[:-5:-1]])
        smooth = np.convolve(padded, self.gauss, mode="valid")
        threshold = max(4 * np.percentile(smooth, 20), 0.09 * smooth.max(), 0.00015)
        cumulative = np.cumsum(np.maximum(smooth - threshold, 0))
        centre = 16000
        if cumulative[-1] > 0:
            a = np.searchsorted(cumulative, 0.03 * cumulative[-1])
            b = np.searchsorted(cumulative, 0.97 * cumulative[-1])
            centre = 80 * (a + b + 1)
        out = np.zeros_like(x)
        shift = centre - 16000
        if shift >= 0:
            out[:32000 - shift] = x[shift:]
        else:
            out[-shift:] = x[:32000 + shift]
        return out

    def features(self, y):
        frames = np.lib.stride_tricks.sliding_window_view(y, 400)[::160][:198] * self.window
        power = np.abs(np.fft.rfft(frames, n=512)) ** 2
        logs = 10 * np.log10(np.maximum(power.astype(np.float32) @ self.bank.T, 1e-12))
        return (np.clip(logs - logs.max(), -65, 0) + 65) / 65

    def classify(self, pcm):
        x = signal.sosfilt(self.sos, pcm / 32768.0).astype(np.float32)
        tensor = self.features(self.align(x)).astype(np.float32)
        with torch.no_grad():
            logits = self.network(torch.from_numpy(tensor)[None, None])
        return int(torch.softmax(logits[0], 0).argmax())


def make_clips():
    clips = []
    for index, word in enumerate(WORDS):
        speech = spoken_clip(word, voice="it+m3" if index % 2 else "it", rate=140 + 10 * index)
        clips.append(mix(speech, noise_clip("pink", -45.0, index)))
    return clips


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    snxrun = os.path.join(build, "bin", "snxrun")
    torch.set_num_threads(1)
    blob = ref.clip_model_bytes(ref.random_weights(CLASSES, 2024, scale=0.05), ref.butterworth_band(200, 5000))
    model = ref.ClipModel(blob)
    clips = make_clips()
    python = PythonRecognizer(model)

    with tempfile.TemporaryDirectory() as tmp:
        vcm = os.path.join(tmp, "model.vcm")
        with open(vcm, "wb") as handle:
            handle.write(ref.vcm_bytes([("id%d" % k, "C%d" % k, 0) for k in range(CLASSES)], blob))
        paths = []
        for index, clip in enumerate(clips):
            paths.append(os.path.join(tmp, "clip%d.wav" % index))
            with open(paths[-1], "wb") as handle:
                handle.write(wav_bytes(clip))

        for clip in clips:                      # warm-up
            python.classify(clip)
        # The two sides take turns, one round of clips each, so that both meet the same machine load.
        python_ms = []
        python_classes = []
        native_ms = []
        native_classes = []
        for _ in range(ROUNDS):
            for clip in clips:
                started = time.perf_counter()
                python_classes.append(python.classify(clip))
                python_ms.append((time.perf_counter() - started) * 1000.0)
            # Each snxrun process classifies the round twice and only the warm second pass counts, as the
            # Python side is warmed up once before the rounds.
            result = subprocess.run([snxrun, "classify", vcm, *paths, *paths], capture_output=True, text=True,
                                    check=True)
            lines = [json.loads(line) for line in result.stdout.splitlines()][len(paths):]
            native_ms += [line["total_ms"] for line in lines]
            native_classes += [line["class_index"] for line in lines]

    native = statistics.median(native_ms)
    py = statistics.median(python_ms)
    agree = sum(a == b for a, b in zip(python_classes, native_classes))
    print("clips: %d x %d rounds, %d classes, torch threads %d" % (len(clips), ROUNDS, CLASSES,
                                                                     torch.get_num_threads()))
    print("native classifyPcm16 median: %.3f ms (min %.3f)" % (native, min(native_ms)))
    print("python scipy+numpy+torch median: %.3f ms (min %.3f)" % (py, min(python_ms)))
    print("ratio python/native: %.1f (of the minimums %.1f)" % (py / native, min(python_ms) / min(native_ms)))
    print("same class in %d of %d decisions" % (agree, len(native_classes)))


if __name__ == "__main__":
    main()
