"""Log-Mel v1 feature and waveform variants written in numpy from their definitions, independently of
the native code, for the cross-language tests."""

import os

import numpy as np

from sonavex_fixtures import source_dir

FRAMES = 149
BANDS = 40
OUTPUTS = 24000


def probe_path():
    """features_probe of the build under test; SONAVEX_BUILD_DIR is set by the test runner."""
    build = os.environ.get("SONAVEX_BUILD_DIR") or os.path.join(source_dir(), "build")
    return os.path.join(build, "bin", "features_probe")


# ----------------------------------------------------------------------------- Log-Mel v1

def centre_offset_ms(frames, rate):
    duration_ms = frames * 1000 // rate
    return 0 if duration_ms < 1501 else (duration_ms - 1500) // 2


def _sinc_resample(x, positions, c, w, chunk=1000):
    """Hann-windowed sinc at every position (direct sines and cosines for every tap)."""
    n = len(x)
    out = np.zeros(len(positions))
    for start in range(0, len(positions), chunk):
        u = positions[start:start + chunk]
        first = np.ceil(u - w)
        last = np.floor(u + w)
        taps = int(np.max(last - first)) + 1
        k = first[:, None] + np.arange(taps)[None, :]
        used = k <= last[:, None]
        d = u[:, None] - k
        with np.errstate(divide="ignore", invalid="ignore"):
            s = np.where(np.abs(d * c) < 1e-12, 1.0, np.sin(np.pi * d * c) / (np.pi * d * c))
        g = np.where(used, (0.5 + 0.5 * np.cos(np.pi * d / w)) * s * c, 0.0)
        index = k.astype(np.int64)
        inside = used & (index >= 0) & (index < n)
        samples = np.where(inside, x[np.clip(index, 0, n - 1)], 0.0)
        norm = g.sum(axis=1)
        value = (samples * g).sum(axis=1)
        with np.errstate(divide="ignore", invalid="ignore"):
            out[start:start + chunk] = np.where(np.abs(norm) > 1e-12, value / norm, 0.0)
    return out


def resample_window(x, rate, offset_ms):
    """The 24000 outputs at 16 kHz and the count that came from the source."""
    x = np.asarray(x, dtype=np.float64)
    source = rate * (16 * offset_ms + np.arange(OUTPUTS, dtype=np.int64))
    valid = int(np.count_nonzero(source < len(x) * 16000))
    y = np.zeros(OUTPUTS)
    if rate == 16000:
        y[:valid] = x[16 * offset_ms:16 * offset_ms + valid]
    else:
        c = 0.94 * min(1.0, 16000.0 / rate)
        y[:valid] = _sinc_resample(x, source[:valid] / 16000.0, c, 24.0 / c)
    return y, valid


def mel_points():
    f = np.zeros(BANDS + 2)
    for i in range(BANDS + 2):
        m = i * 2595.0 * np.log10(1.0 + 8000.0 / 700.0) / 41.0
        f[i] = 700.0 * (10.0 ** (m / 2595.0) - 1.0)
    f[0], f[-1] = 0.0, 8000.0
    return f


def mel_bank():
    f = mel_points()
    hz = np.arange(257) * 16000.0 / 512.0
    bank = np.zeros((BANDS, 257))
    for m in range(BANDS):
        weight = np.minimum((hz - f[m]) / (f[m + 1] - f[m]), (f[m + 2] - hz) / (f[m + 2] - f[m + 1]))
        bank[m] = np.where(weight > 0, weight, 0.0)
    return bank


def logmel_v1(x, rate, offset_ms):
    """(149 x 40 float32 values, valid_samples) of normalized samples x."""
    y, valid = resample_window(x, rate, offset_ms)
    padded = np.concatenate([y, np.zeros(FRAMES * 160 + 400 - OUTPUTS)])
    window = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(400) / 400)
    frames = np.stack([padded[160 * t:160 * t + 400] * window for t in range(FRAMES)])
    spectrum = np.fft.rfft(frames, n=512)
    power = (spectrum.real ** 2 + spectrum.imag ** 2) / 2.0 ** 18
    energy = power @ mel_bank().T
    return np.log(np.maximum(energy, 1e-10)).astype(np.float32), valid
