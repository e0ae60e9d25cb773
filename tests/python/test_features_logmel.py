"""The native Log-Mel v1 feature (snxdata logmel) against the numpy one written from its
definition: every value within 1e-5, for several source rates, channel counts, durations and levels."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import features_reference as ref
from sonavex_fixtures import wav_bytes

RATES = (8000, 16000, 22050, 44100, 48000)


def noise_at(rate, seconds, seed):
    return np.random.RandomState(seed).randint(-12000, 12000, int(rate * seconds)).astype(np.int16)


def full_scale_at(rate, seconds):
    """A 700 Hz square wave between -32768 and 32767."""
    t = np.arange(int(rate * seconds))
    return np.where((t * 700 // rate) % 2 == 0, 32767, -32768).astype(np.int16)


class LogMelAgreement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.snxdata = ref.build_program("snxdata")
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def native(self, samples, rate, channels, *options):
        path = os.path.join(self.tmp.name, "clip.wav")
        with open(path, "wb") as handle:
            handle.write(wav_bytes(samples.reshape(-1), rate, channels))
        result = subprocess.run([self.snxdata, "logmel", path, *options], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def check(self, frames, rate, channel=0, offset_ms=None, options=()):
        frames = np.asarray(frames, dtype=np.int16)
        frames = frames.reshape(len(frames), -1)
        native = self.native(frames, rate, frames.shape[1], *options)
        x = frames[:, channel].astype(np.float64) / 32768.0
        offset = ref.centre_offset_ms(len(x), rate) if offset_ms is None else offset_ms
        expected, valid = ref.logmel_v1(x, rate, offset)
        values = np.array(native["values"], dtype=np.float32).reshape(149, 40)
        self.assertEqual(native["offset_ms"], offset)
        self.assertEqual(native["valid_samples"], valid)
        self.assertEqual(native["source_rate"], rate)
        self.assertLessEqual(float(np.max(np.abs(values - expected))), 1e-5)
        self.assertEqual(native["min_value"], float(values.min()))
        self.assertEqual(native["max_value"], float(values.max()))
        np.testing.assert_allclose(native["band_centres_hz"], ref.mel_points()[1:-1], rtol=1e-12)
        return native

    def test_speech_mono_longer_than_window(self):
        for rate in RATES:
            with self.subTest(rate=rate):
                self.check(ref.spoken_at(rate, 2.0), rate)

    def test_stereo_shorter_than_window_takes_channel_one(self):
        for rate in RATES:
            with self.subTest(rate=rate):
                stereo = np.stack([noise_at(rate, 1.2, rate), ref.spoken_at(rate, 1.2)], axis=1)
                native = self.check(stereo, rate)
                self.assertEqual(native["valid_samples"], 19200)

    def test_silence_and_full_scale(self):
        for rate in RATES:
            with self.subTest(rate=rate, level="silence"):
                native = self.check(np.zeros(int(rate * 2.5), dtype=np.int16), rate)
                self.assertEqual(set(native["values"]), {float(np.float32(np.log(1e-10)))})
            with self.subTest(rate=rate, level="full scale"):
                self.check(full_scale_at(rate, 3.0), rate)

    def test_selected_channel_and_offset(self):
        for rate, offset in ((48000, 0), (22050, 1234), (8000, 3499)):
            with self.subTest(rate=rate, offset=offset):
                stereo = np.stack([noise_at(rate, 5.0, 1), noise_at(rate, 5.0, 2) // 3], axis=1)
                native = self.check(stereo, rate, channel=1, offset_ms=offset,
                                    options=("--channel", "2", "--offset", str(offset)))
                self.assertEqual(native["channel"], 2)

    def test_refusals_exit_with_message(self):
        path = os.path.join(self.tmp.name, "long.wav")
        with open(path, "wb") as handle:
            handle.write(wav_bytes(np.zeros(8000 * 11, dtype=np.int16), 8000))
        result = subprocess.run([self.snxdata, "logmel", path], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.strip(), "WAV longer than 10 seconds: review/cut explicitly")
        result = subprocess.run([self.snxdata, "logmel", path, "--offset", "10000"], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.strip(), "Offset lies outside source audio")
        result = subprocess.run([self.snxdata, "logmel", path, "--offset=x"], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 64)


if __name__ == "__main__":
    unittest.main()
