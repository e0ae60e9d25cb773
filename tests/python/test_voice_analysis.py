"""The sustained-vowel analysis rebuilt in numpy and compared with snxvoice.

The reference below follows the method description step by step with vectorized numpy, independently of
the C++ code; both run on synthetic vowels (glottal pulses through formant resonators with known period
and amplitude perturbation and aspiration noise) and on espeak-ng vowels. Counters must be equal and
every metric within 1e-6 relative.
"""

import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
from scipy.signal import lfilter

from sonavex_fixtures import source_dir, wav_bytes

MIN_CORRELATION = 0.65
METRIC_KEYS = ("f0_mean_hz", "f0_sd_hz", "jitter_local_percent", "shimmer_local_percent", "hnr_proxy_db",
               "residual_rms_fs", "residual_centroid_hz", "residual_flatness", "residual_entropy",
               "residual_skewness", "residual_kurtosis", "voiced_block_fraction", "residual_sample_fraction",
               "residual_slope_db_octave", "rms_dbfs", "peak_fs")
COUNTER_KEYS = ("blocks", "valid_blocks", "cycles", "cycle_pairs", "welch_frames")


def snxvoice_path():
    build = os.environ.get("SONAVEX_BUILD_DIR") or os.path.join(source_dir(), "build")
    return os.path.join(build, "bin", "snxvoice")


# ---------------------------------------------------------------------------------------------------
# Synthetic vowels

def rosenberg_pulse(t, period):
    """Glottal flow of one cycle at times t (samples from the cycle start): opening, closing, closed."""
    opening, closing = 0.4 * period, 0.16 * period
    flow = np.zeros_like(t)
    rising = (t >= 0) & (t < opening)
    falling = (t >= opening) & (t < opening + closing)
    flow[rising] = 0.5 * (1.0 - np.cos(np.pi * t[rising] / opening))
    flow[falling] = np.cos(0.5 * np.pi * (t[falling] - opening) / closing)
    return flow


def resonator(signal, frequency, bandwidth, rate):
    r = math.exp(-math.pi * bandwidth / rate)
    a = [1.0, -2.0 * r * math.cos(2.0 * math.pi * frequency / rate), r * r]
    return lfilter([sum(a)], a, signal)


def synthetic_vowel(rate, f0, jitter=0.0, shimmer=0.0, aspiration=0.0, seconds=2.0, seed=1):
    """PCM16 samples of an /a/ with per-cycle Gaussian period and amplitude perturbation (relative SDs)
    and aspiration noise (RMS relative to the source), and the true periods (samples) and amplitudes."""
    rng = np.random.default_rng(seed)
    n = int(seconds * rate)
    flow = np.zeros(n)
    periods, amplitudes = [], []
    start = 0.0
    while start < n:
        period = rate / f0 * (1.0 + jitter * rng.standard_normal())
        amplitude = 1.0 + shimmer * rng.standard_normal()
        first, last = int(math.ceil(start)), min(n, int(math.ceil(start + period)))
        t = np.arange(first, last) - start
        flow[first:last] += amplitude * rosenberg_pulse(t, period)
        periods.append(period)
        amplitudes.append(amplitude)
        start += period
    # Aspiration: noise modulated by the glottal opening, its level relative to the source RMS.
    source = np.diff(flow, prepend=0.0)
    noise = rng.standard_normal(n) * np.sqrt(flow + 0.05)
    source = source + aspiration * np.sqrt(np.mean(source ** 2) / np.mean(noise ** 2)) * noise
    voice = source
    for frequency, bandwidth in ((730.0, 90.0), (1090.0, 110.0), (2440.0, 170.0), (3400.0, 250.0)):
        voice = resonator(voice, frequency, bandwidth, rate)
    voice = voice / np.max(np.abs(voice)) * 0.5
    return np.round(voice * 32767.0).astype(np.int16), np.array(periods[:-1]), np.array(amplitudes[:-1])


def espeak_vowel(voice, pitch, rate):
    """A long Italian /a/ from espeak-ng, resampled by sox; None when the tools are missing."""
    if not shutil.which("espeak-ng") or not shutil.which("sox"):
        return None
    with tempfile.TemporaryDirectory() as folder:
        spoken = os.path.join(folder, "a.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", "80", "-w", spoken, "aaaaaaaaaaaa"],
                       check=True, capture_output=True)
        raw = subprocess.run(["sox", spoken, "-r", str(rate), "-c", "1", "-b", "16", "-e", "signed",
                              "-t", "raw", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<i2").copy()


# ---------------------------------------------------------------------------------------------------
# Reference implementation

def interp(x, p):
    p = np.asarray(p, dtype=float)
    k = np.floor(p).astype(np.int64)
    out = np.full(p.shape, x[-1])
    inside = k + 1 < len(x)
    ki = k[inside]
    out[inside] = x[ki] + (x[ki + 1] - x[ki]) * (p[inside] - ki)
    return out


def correlations(x, a, starts, length, step):
    """Pearson correlation of the stretch at a with the stretch at each of the starts."""
    starts = np.asarray(starts, dtype=float)
    if length <= 0:
        return np.zeros(len(starts))
    n = np.arange(0, length, step)
    u = interp(x, a + n)
    v = interp(x, starts[:, None] + n[None, :])
    count = len(n)
    su, sv = u.sum(), v.sum(axis=1)
    suu, svv, suv = (u * u).sum(), (v * v).sum(axis=1), (v * u[None, :]).sum(axis=1)
    var_u, var_v = suu - su * su / count, svv - sv * sv / count
    with np.errstate(invalid="ignore", divide="ignore"):
        r = (suv - su * sv / count) / np.sqrt(var_u * var_v)
    return np.where((count > 2) & (var_u > 1e-14) & (var_v > 1e-14), r, 0.0)


def parabolic(y_minus, y0, y_plus):
    c = y_minus - 2.0 * y0 + y_plus
    if not c < -1e-12:
        return 0.0
    return min(0.5, max(-0.5, 0.5 * (y_minus - y_plus) / c))


def period_estimate(y, rate):
    f = max(1, rate // 8000)
    z = y[:len(y) // f * f].reshape(-1, f).sum(axis=1) / f
    rd = rate / f
    max_lag = math.ceil(rd / 60.0)
    length = len(z) - max_lag - 2
    if length < max_lag:
        return 0.0
    u = math.floor(rd / 2000.0)
    min_lag = 1 if u < 3 else u - 1
    lags = np.arange(min_lag, max_lag + 2)
    r = dict(zip(lags.tolist(), correlations(z, 0.0, lags, length, 1).tolist()))
    candidates = []
    for k in range(min_lag + 1, max_lag + 1):
        if r[k] >= r[k - 1] and r[k] > r[k + 1]:
            d = parabolic(r[k - 1], r[k], r[k + 1])
            score = min(1.0, r[k] + 0.25 * (r[k + 1] - r[k - 1]) * d)
            if score >= MIN_CORRELATION:
                candidates.append((k + d, score))
    if not candidates:
        return 0.0
    best = max(score for _, score in candidates)
    lag = next(lag for lag, score in candidates if score >= best - 0.025)
    v = math.floor(f * lag + 0.5)
    lo, hi = max(2, v - f - 2), v + f + 2
    span = len(y) - hi - 2
    if span < 2 * f + 2 * v + 4 or hi < lo:
        return 0.0
    scan = correlations(y, 0.0, np.arange(lo, hi + 1), span, max(1, f // 2))
    e = lo + int(np.argmax(scan))
    if scan.max() < MIN_CORRELATION:
        return 0.0
    fine = correlations(y, 0.0, [e - 1, e, e + 1], span, 1)
    period = e + parabolic(*fine)
    if rate / period < 59.95 or rate / period > 500.05:
        return 0.0
    return min(max(period, rate / 500.0), rate / 60.0)


def track_cycles(y, period, rate):
    step = max(1, rate // 16000)
    q = max(8, math.floor(0.75 * period))
    b0 = 0.5 * period
    bounds = [b0]
    while True:
        p = bounds[-1]
        lo, hi = math.floor(p + period - 0.12 * period), math.ceil(p + period + 0.12 * period)
        if p >= lo or hi + q + 2 >= len(y) or hi < lo:
            return bounds
        scan = correlations(y, b0, np.arange(lo, hi + 1), q, step)
        best = lo + int(np.argmax(scan))
        if scan.max() < MIN_CORRELATION or best in (lo, hi):
            return bounds
        fine = correlations(y, b0, [best - 1, best, best + 1], q, 1)
        bounds.append(best + parabolic(*fine))


def welch_window(rate):
    quarter = rate // 40
    return 1 if quarter < 2 else 1 << (quarter - 1).bit_length()


def analyze(x, rate):
    """The analysis of a normalized channel; returns (metrics, counters, series as (x, y) pairs)."""
    n = len(x)
    rms = math.sqrt(np.sum(x * x) / n)
    block = rate // 5
    gate = max(0.15 * rms, 0.002)
    w = welch_window(rate)
    hann = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(w) / w)
    uw = np.sum(hann * hann)
    psd = np.zeros(w // 2 + 1)
    phase = np.zeros(128)
    counters = dict.fromkeys(COUNTER_KEYS, 0)
    f0s, pitch_times = [], []
    pert = np.zeros(4)
    res = {"count": 0, "model2": 0.0, "e": [], "preview": None}
    side = np.full(w // 2 + 1, 2.0)
    side[0] = side[-1] = 1.0
    for start in range(0, n - block + 1, block):
        counters["blocks"] += 1
        y = x[start:start + block] - np.sum(x[start:start + block]) / block
        if math.sqrt(np.sum(y * y) / block) < gate:
            continue
        period = period_estimate(y, rate)
        if period <= 0:
            continue
        b = np.array(track_cycles(y, period, rate))
        if len(b) < 5 or b[-1] - b[0] < 0.5 * block:
            continue
        counters["valid_blocks"] += 1
        q = len(b) - 1
        counters["cycles"] += q
        points = max(256, math.ceil(1.25 * period))
        periods = np.diff(b)
        j = np.arange(points)
        cycles = np.array([interp(y, b[k] + j * periods[k] / points) for k in range(q)])
        amplitudes = cycles.max(axis=1) - cycles.min(axis=1)
        template = cycles.sum(axis=0) / q
        pitch_times.append(((b[0] + b[-1]) / 2.0 + start) / rate)
        f0s.append(rate / (np.sum(periods) / q))
        counters["cycle_pairs"] += q - 1
        pert += [np.sum(np.abs(np.diff(periods))), np.sum((periods[:-1] + periods[1:]) / 2.0),
                 np.sum(np.abs(np.diff(amplitudes))), np.sum((amplitudes[:-1] + amplitudes[1:]) / 2.0)]
        origin = int(np.argmin(template))
        idx = (origin + np.arange(128) * points // 128) % points
        phase += np.sum((cycles[:, idx] - template[idx]) ** 2, axis=0) / (q - 1)
        residual = []
        for k in range(q):
            others = np.append((q * template - cycles[k]) / (q - 1), 0.0)
            others[points] = others[0]
            s = np.arange(math.ceil(b[k]), math.ceil(b[k + 1]))
            model = interp(others, (s - b[k]) * points / periods[k])
            residual.append((y[s] - model) * math.sqrt((q - 1) / q))
            res["model2"] += np.sum(model * model)
        residual = np.concatenate(residual)
        res["e"].append(residual)
        if res["preview"] is None:
            count = min(rate // 20, len(residual))
            res["preview"] = ((math.ceil(b[0]) + start + np.arange(count)) * 1000.0 / rate, residual[:count])
        for seg in range(0, len(residual) - w + 1, w // 2):
            part = residual[seg:seg + w]
            spectrum = np.fft.rfft((part - np.sum(part) / w) * hann)
            psd += np.abs(spectrum) ** 2 * side / (uw * rate)
            counters["welch_frames"] += 1
    series = {"pitch": (pitch_times, f0s), "residual_preview": res["preview"] or ([], [])}
    if counters["valid_blocks"]:
        series["phase_variance"] = (np.arange(128) * 360.0 / 128, phase / counters["valid_blocks"])
    m = dict.fromkeys(METRIC_KEYS)
    m["rms_dbfs"] = 20.0 * math.log10(max(rms, 1e-30)) if rms > 0 else None
    m["peak_fs"] = float(np.max(np.abs(x)))
    m["voiced_block_fraction"] = counters["valid_blocks"] / counters["blocks"] if counters["blocks"] else 0.0
    e = np.concatenate(res["e"]) if res["e"] else np.zeros(0)
    m["residual_sample_fraction"] = len(e) / n
    if f0s:
        f = np.array(f0s)
        m["f0_mean_hz"] = float(np.mean(f))
        m["f0_sd_hz"] = float(np.sqrt(np.mean((f - np.mean(f)) ** 2)))
    if counters["cycle_pairs"] > 0 and pert[1] > 0 and pert[3] > 0:
        m["jitter_local_percent"] = 100.0 * pert[0] / pert[1]
        m["shimmer_local_percent"] = 100.0 * pert[2] / pert[3]
    if len(e):
        c = len(e)
        m2 = np.sum(e ** 2) / c
        m["residual_rms_fs"] = math.sqrt(m2)
        if res["model2"] > 1e-20 and np.sum(e ** 2) > 1e-20:
            m["hnr_proxy_db"] = 10.0 * math.log10(res["model2"] / np.sum(e ** 2))
        mu, m3, m4 = np.sum(e) / c, np.sum(e ** 3) / c, np.sum(e ** 4) / c
        var = m2 - mu * mu
        if var > 1e-20:
            m["residual_skewness"] = (m3 - 3 * mu * m2 + 2 * mu ** 3) / var ** 1.5
            m["residual_kurtosis"] = (m4 - 4 * mu * m3 + 6 * mu * mu * m2 - 3 * mu ** 4) / var ** 2
    if counters["welch_frames"]:
        p = psd / counters["welch_frames"]
        freq = np.arange(w // 2 + 1) * rate / w
        db = 10.0 * np.log10(np.maximum(p, 1e-20))
        series["residual_psd"] = (freq, db)
        s0 = np.sum(p[1:])
        if s0 > 1e-19:
            band = (freq >= 100) & (freq <= 8000)
            band[0] = False
            lx, ly = np.log2(freq[band]), db[band]
            k = len(lx)
            spread = np.sum(lx * lx) - np.sum(lx) ** 2 / k if k else 0.0
            if k > 2 and spread > 0:
                m["residual_slope_db_octave"] = (np.sum(lx * ly) - np.sum(ly) * np.sum(lx) / k) / spread
            half = w // 2
            c = np.zeros(w)
            c[0], c[half] = psd[0], psd[half]
            c[1:half] = psd[1:half] / 2.0
            c[half + 1:] = psd[half - 1:0:-1] / 2.0
            r = np.fft.fft(c).real
            if r[0] > 0:
                lags = np.arange(min(rate // 100, half) + 1)
                series["residual_autocorrelation"] = (lags * 1000.0 / rate, r[lags] / r[0])
            m["residual_centroid_hz"] = np.sum(freq[1:] * p[1:]) / s0
            m["residual_flatness"] = min(1.0, math.exp(np.sum(np.log(np.maximum(p[1:], 1e-20))) / half) / (s0 / half))
            share = p[1:] / s0
            share = share[share > 0]
            m["residual_entropy"] = -np.sum(share * np.log(share)) / math.log(half)
    return m, counters, series


# ---------------------------------------------------------------------------------------------------

class SnxvoiceCase(unittest.TestCase):
    """Runs the built snxvoice on WAV files written to a temporary folder."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(snxvoice_path()):
            raise unittest.SkipTest("snxvoice is not built")
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def wav(self, name, samples, rate):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as handle:
            handle.write(wav_bytes(samples, rate))
        return path

    def run_tool(self, *arguments):
        return subprocess.run([snxvoice_path(), *arguments], capture_output=True, text=True, timeout=120)


class VoiceAnalysisAgreement(SnxvoiceCase):
    def native(self, samples, rate, *options):
        done = self.run_tool("analyze", self.wav("vowel.wav", samples, rate), *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def assert_agrees(self, samples, rate, label):
        analysis = self.native(samples, rate)
        metrics = analysis["metrics"]
        expected, counters, series = analyze(samples.astype(float) / 32768.0, rate)
        for key in COUNTER_KEYS:
            self.assertEqual(metrics[key], counters[key], f"{label}: {key}")
        for key in METRIC_KEYS:
            if expected[key] is None:
                self.assertIsNone(metrics[key], f"{label}: {key}")
            else:
                self.assertIsNotNone(metrics[key], f"{label}: {key}")
                self.assertLessEqual(abs(metrics[key] - expected[key]), 1e-6 * abs(expected[key]) + 1e-12,
                                     f"{label}: {key} {metrics[key]!r} vs {expected[key]!r}")
        # Series: values within 1e-6 relative; the normalized autocorrelation, whose values cross zero,
        # within 1e-9 absolute as well.
        for name in ("pitch", "residual_psd", "phase_variance", "residual_preview", "residual_autocorrelation"):
            x, y = series.get(name, ([], []))
            stored = analysis["series"][name]
            self.assertEqual(len(stored["x"]), len(x), f"{label}: {name}")
            np.testing.assert_allclose(stored["x"], x, rtol=1e-6, atol=1e-12, err_msg=f"{label}: {name} x")
            np.testing.assert_allclose(stored["y"], y, rtol=1e-6, atol=1e-9 if name == "residual_autocorrelation" else 1e-15,
                                       err_msg=f"{label}: {name} y")
        return metrics

    def test_synthetic_vowels_at_three_rates(self):
        cases = [(16000, 110.0, 0.005, 0.03, 0.02), (44100, 215.0, 0.01, 0.05, 0.05),
                 (48000, 140.0, 0.002, 0.02, 0.1), (16000, 320.0, 0.0, 0.0, 0.0)]
        for rate, f0, jitter, shimmer, aspiration in cases:
            with self.subTest(rate=rate, f0=f0):
                samples, periods, _ = synthetic_vowel(rate, f0, jitter, shimmer, aspiration, seconds=2.0, seed=rate)
                metrics = self.assert_agrees(samples, rate, f"{rate} Hz, F0 {f0}")
                self.assertEqual(metrics["valid_blocks"], 10)
                self.assertAlmostEqual(metrics["f0_mean_hz"], rate / np.mean(periods), delta=0.005 * f0)

    def test_silence_and_noise(self):
        rng = np.random.default_rng(5)
        noise = np.round(rng.standard_normal(32000) * 3000).astype(np.int16)
        for label, samples in (("silence", np.zeros(32000, np.int16)), ("noise", noise)):
            with self.subTest(label):
                metrics = self.assert_agrees(samples, 16000, label)
                self.assertEqual(metrics["blocks"], 10)

    def test_espeak_vowels(self):
        for voice, pitch, rate in (("it", 50, 16000), ("it+f2", 60, 44100), ("it+m3", 40, 48000)):
            samples = espeak_vowel(voice, pitch, rate)
            if samples is None:
                self.skipTest("espeak-ng or sox missing")
            with self.subTest(voice=voice, rate=rate):
                metrics = self.assert_agrees(samples, rate, f"espeak {voice} at {rate}")
                self.assertGreater(metrics["valid_blocks"], 0)


class SnxvoiceCommandLine(SnxvoiceCase):
    def test_refused_inputs_exit_2_with_the_message(self):
        vowel, _, _ = synthetic_vowel(8000, 150.0, seconds=3.0)
        voice = self.wav("voice.wav", vowel, 8000)
        long_voice = self.wav("long.wav", np.zeros(80001, np.int16), 8000)
        fast = self.wav("fast.wav", np.zeros(100000, np.int16), 100000)
        short_ambient = self.wav("ambient.wav", np.zeros(15200, np.int16), 8000)
        other_rate = self.wav("ambient16.wav", np.zeros(48000, np.int16), 16000)
        text = os.path.join(self.folder.name, "notes.wav")
        with open(text, "w") as handle:
            handle.write("not a wav")
        ambient_message = "Voice and Ambient reference require 2-10 seconds at the same sample rate (8-96 kHz)"
        cases = [
            ((long_voice,), "Require 8-96 kHz and up to 10 seconds"),
            ((fast,), "Require 8-96 kHz and up to 10 seconds"),
            ((voice, "--from", "1", "--to=1.39"), "Select at least 0.4 s."),
            ((voice, "--ambient", short_ambient, "--to", "1.9"), "Select at least 2 s with Ambient."),
            ((voice, "--ambient", short_ambient), ambient_message),
            ((voice, "--ambient", other_rate), ambient_message),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments[1:]):
                done = self.run_tool("analyze", *arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr.strip(), message)
                self.assertEqual(done.stdout, "")
        done = self.run_tool("analyze", text)
        self.assertEqual(done.returncode, 2)
        self.assertNotEqual(done.stderr.strip(), "")
        # The first 10 s of the long file are accepted as an interval.
        done = self.run_tool("analyze", long_voice, "--to=10")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout)["interval"]["end_frame"], 80000)

    def test_usage_errors_exit_64(self):
        voice = self.wav("voice.wav", np.zeros(8000, np.int16), 8000)
        for arguments in ((), ("analyse", voice), ("analyze",), ("analyze", voice, voice),
                          ("analyze", voice, "--from", "soon"), ("analyze", voice, "--from", "-5"),
                          ("analyze", voice, "--to=-0.1"), ("analyze", voice, "--colour=red")):
            with self.subTest(arguments=arguments):
                done = self.run_tool(*arguments)
                self.assertEqual(done.returncode, 64)
                self.assertIn("Usage:", done.stderr)
        for arguments in (("--help",), ("analyze", "--help")):
            done = self.run_tool(*arguments)
            self.assertEqual(done.returncode, 0)
            self.assertIn("snxvoice analyze WAV", done.stdout)

    def test_interval_and_one_json_line(self):
        vowel, _, _ = synthetic_vowel(16000, 200.0, seconds=2.0)
        done = self.run_tool("analyze", self.wav("v.wav", vowel, 16000), "--from=0.5", "--to", "1.5")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("\n"), 1)
        analysis = json.loads(done.stdout)
        self.assertEqual(analysis["interval"]["start_frame"], 8000)
        self.assertEqual(analysis["interval"]["end_frame"], 24000)
        self.assertTrue(analysis["interval"]["selected"])
        self.assertEqual(analysis["method"], "cycle-template-v2")
        self.assertEqual(analysis["metrics"]["blocks"], 5)
        self.assertTrue(all(0.5 < t < 1.5 for t in analysis["series"]["pitch"]["x"]))


if __name__ == "__main__":
    unittest.main()
