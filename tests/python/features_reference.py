"""Log-Mel v1 feature and waveform variants written in numpy from their definitions, independently of
the native code, for the cross-language tests."""

import os
import subprocess
import unittest

import numpy as np

from sonavex_fixtures import source_dir, speak

FRAMES = 149
BANDS = 40
OUTPUTS = 24000


def build_program(name):
    """A program of the build under test (SONAVEX_BUILD_DIR is set by the test runner); skips the test
    class when it was not built."""
    build = os.environ.get("SONAVEX_BUILD_DIR") or os.path.join(source_dir(), "build")
    path = os.path.join(build, "bin", name)
    if not os.path.exists(path):
        raise unittest.SkipTest(name + " not built")
    return path


def spoken_at(rate, seconds, pitch=50):
    """An espeak-ng word resampled by sox to `rate`, centred in a clip of `seconds` (int16)."""
    word = speak("avanti", pitch=pitch)
    raw = subprocess.run(["sox", "-R", "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                          "-", "-t", "raw", "-r", str(rate), "-c", "1", "-b", "16", "-e", "signed-integer", "-"],
                         input=word.astype("<i2").tobytes(), capture_output=True, check=True).stdout
    speech = np.frombuffer(raw, dtype="<i2")
    clip = np.zeros(int(rate * seconds), dtype=np.int16)
    part = speech[:len(clip)]
    start = (len(clip) - len(part)) // 2
    clip[start:start + len(part)] = part
    return clip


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


# ----------------------------------------------------------------------------- waveform variants

class MT19937:
    """The standard 32-bit Mersenne Twister (standard initialisation and tempering)."""

    def __init__(self, seed):
        self.state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            previous = self.state[-1]
            self.state.append((1812433253 * (previous ^ (previous >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def _twist(self):
        mt = self.state
        for i in range(624):
            y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
            mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
        self.index = 0

    def next(self):
        if self.index >= 624:
            self._twist()
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF


def fnv1a(data):
    value = 0x811C9DC5
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def variant_seed(sample_id, k, user_seed):
    return fnv1a(sample_id.encode("utf-8")) ^ ((k * 0x9E3779B9) & 0xFFFFFFFF) ^ user_seed


def variant_draws(seed, gain, shift, speed, mixing):
    """gain dB, shift ms, speed factor and (when mixing) the background offset draw."""
    generator = MT19937(seed)
    u = [generator.next() / 2.0 ** 32 for _ in range(4 if mixing else 3)]
    return ((2 * u[0] - 1) * gain, (2 * u[1] - 1) * shift, 1 + (2 * u[2] - 1) * speed / 100,
            u[3] if mixing else 0.0)


def fractional_read(x, positions, ratio):
    """The fractional reader at every position: whole positions at ratio 1 read the sample itself."""
    x = np.asarray(x, dtype=np.float64)
    positions = np.asarray(positions, dtype=np.float64)
    c = min(1.0, 1.0 / ratio)
    out = _sinc_resample(x, positions, c, 8.0 / c)
    if ratio == 1.0:
        whole = positions == np.floor(positions)
        index = positions[whole].astype(np.int64)
        inside = (index >= 0) & (index < len(x))
        out[whole] = np.where(inside, x[np.clip(index, 0, len(x) - 1)], 0.0)
    return out


def round_half_away(values):
    whole = np.trunc(values)
    return whole + np.where(np.abs(values - whole) >= 0.5, np.sign(values), 0.0)


class VariantError(Exception):
    pass


NO_BACKGROUND = ("No usable verified TRAIN background of sufficient duration; record background or "
                 "disable noise.")
SILENT = "Selected TRAIN background is effectively silent"


def _scaled_noise(bg, bg_rate, n, rate, signal_energy, offset_draw, snr):
    if len(bg) == 0 or not 1000 <= bg_rate <= 384000:
        raise VariantError("No valid TRAIN background noise")
    ratio = bg_rate / rate
    span = (n - 1) * ratio
    available = float(len(bg) - 1)
    if available < span:
        raise VariantError("TRAIN background shorter than source clip")
    offset = offset_draw * (available - span)
    noise = fractional_read(np.asarray(bg, dtype=np.float64) / 32768.0, np.arange(n) * ratio + offset, ratio)
    noise_energy = float(np.sum(noise ** 2))
    if noise_energy < 1e-16:
        raise VariantError(SILENT)
    return noise * (10.0 ** (-snr / 20.0) * np.sqrt(signal_energy / noise_energy))


def make_variant(channel1, rate, sample_id, k, settings, background_class=False, backgrounds=()):
    """(int16 samples, parameter record) of variant k; `channel1` holds the source's first channel as
    int16, `backgrounds` (sample id, first channel int16, rate) tuples. Raises VariantError."""
    n = len(channel1)
    mixing = settings["noise"] and not background_class
    seed = variant_seed(sample_id, k, settings["seed"])
    gain_db, shift_ms, speed, offset_draw = variant_draws(seed, settings["gain"], settings["shift"],
                                                          settings["speed"], mixing)
    if not (0 <= settings["gain"] <= 24 and 0 <= settings["shift"] <= 500 and 0 <= settings["speed"] <= 20
            and 0 <= settings["snr"] <= 60 and 1000 <= rate <= 384000 and 1 <= n <= 10 * rate):
        raise VariantError("Invalid augmentation parameters or source")
    x = np.asarray(channel1, dtype=np.float64) / 32768.0
    centre = (n - 1) / 2
    positions = (np.arange(n) - centre - rate * shift_ms / 1000) * speed + centre
    y = fractional_read(x, positions, speed) * 10.0 ** (gain_db / 20.0)
    noise_id = ""
    if mixing:
        signal_energy = float(np.sum(y ** 2))
        candidates = sorted(backgrounds, key=lambda entry: entry[0])
        noise = None
        for i in range(len(candidates)):
            bg_id, bg, bg_rate = candidates[(seed % len(candidates) + i) % len(candidates)]
            if len(bg) <= 1 or len(bg) > 10 * bg_rate or (len(bg) - 1) / bg_rate < (n - 1) / rate:
                continue
            try:
                noise = _scaled_noise(bg, bg_rate, n, rate, signal_energy, offset_draw, settings["snr"])
            except VariantError as error:
                if str(error) != SILENT:
                    raise
                continue
            noise_id = bg_id
            break
        if noise is None:
            raise VariantError(NO_BACKGROUND)
        y = y + noise
    top = 32767 / 32768
    clipped = int(np.count_nonzero((y < -1.0) | (y > top)))
    samples = round_half_away(np.clip(y, -1.0, top) * 32768.0).astype(np.int16)
    record = {"version": "waveform-v1", "seed": seed, "gain_db": gain_db, "shift_ms": shift_ms, "speed": speed,
              "noise_sample_id": noise_id, "noise_enabled": bool(mixing),
              "snr_db_before_clipping": settings["snr"] if mixing else None, "clipped_samples": clipped,
              "rms": float(np.sqrt(np.mean((samples / 32768.0) ** 2)))}
    return samples, record
