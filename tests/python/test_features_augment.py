"""The native variant maker (features_probe augment) against the Python one written from its definition
(own MT19937 and FNV-1a): the same draws, PCM16 samples and parameter record for many seeds, variant
numbers and settings, with and without a TRAIN background."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import features_reference as ref
from sonavex_fixtures import noise_clip, speak, wav_bytes

DEFAULTS = {"seed": 12345, "gain": 6.0, "shift": 80.0, "speed": 5.0, "snr": 20.0, "noise": False}


class ReferenceGenerators(unittest.TestCase):
    def test_mersenne_twister_known_output(self):
        generator = ref.MT19937(5489)
        for _ in range(9999):
            generator.next()
        self.assertEqual(generator.next(), 4123659995)

    def test_fnv1a_known_values(self):
        self.assertEqual(ref.fnv1a(b""), 0x811C9DC5)
        self.assertEqual(ref.fnv1a(b"a"), 0xE40C292C)
        self.assertEqual(ref.fnv1a(b"foobar"), 0xBF9CF968)


class VariantAgreement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = ref.build_program("features_probe")
        cls.tmp = tempfile.TemporaryDirectory()
        word = speak("avanti")
        cls.speech = np.zeros(24000, dtype=np.int16)
        cls.speech[4000:4000 + min(len(word), 20000)] = word[:20000]
        stereo_noise = np.random.RandomState(3).randint(-9000, 9000, (30000, 2)).astype(np.int16)
        cls.sources = {
            "speech16k": (cls.speech, 16000, 1, "5b1c7e2a-0d4f-4a53-9c1e-3f2a7b6d8e90"),
            "stereo22k": (stereo_noise, 22050, 2, "d9f0a1b2-c3d4-4e5f-8a6b-7c8d9e0f1a2b"),
            "loud8k": (np.clip(cls.speech[::2].astype(np.int32) * 8, -32768, 32767).astype(np.int16), 8000, 1,
                       "év-ñ-✓"),
        }
        cls.backgrounds = {
            "bg-a": (noise_clip("pink", -30.0, 1), 16000),
            "bg-b": (np.concatenate([noise_clip("white", -35.0, 2)] * 3)[::1], 48000),
            "bg-c": (noise_clip("brown", -25.0, 3)[:20000], 16000),
            "bg-silent": (np.zeros(40000, dtype=np.int16), 16000),
            "bg-short": (noise_clip("pink", -30.0, 4)[:8000], 16000),
        }
        cls.paths = {}
        for name, (samples, rate, channels, _) in cls.sources.items():
            cls.paths[name] = cls.write(name, samples, rate, channels)
        for name, (samples, rate) in cls.backgrounds.items():
            cls.paths[name] = cls.write(name, samples, rate, 1)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def write(cls, name, samples, rate, channels):
        path = os.path.join(cls.tmp.name, name + ".wav")
        with open(path, "wb") as handle:
            handle.write(wav_bytes(np.asarray(samples).reshape(-1), rate, channels))
        return path

    def native(self, source, k, settings, backgrounds=(), extra=()):
        _, _, _, sample_id = self.sources[source]
        command = [self.probe, "augment", self.paths[source], "--sample-id=" + sample_id, "--variant", str(k),
                   "--seed", str(settings["seed"]), "--gain", repr(settings["gain"]),
                   "--shift", repr(settings["shift"]), "--speed", repr(settings["speed"]),
                   "--snr", repr(settings["snr"]), *extra]
        if settings["noise"]:
            command.append("--noise")
        for name in backgrounds:
            command += ["--background", name + "=" + self.paths[name]]
        return subprocess.run(command, capture_output=True, text=True, timeout=120)

    def python(self, source, k, settings, backgrounds=(), background_class=False):
        samples, rate, channels, sample_id = self.sources[source]
        channel1 = np.asarray(samples).reshape(-1, channels)[:, 0]
        library = [(name, self.backgrounds[name][0], self.backgrounds[name][1]) for name in backgrounds]
        return ref.make_variant(channel1, rate, sample_id, k, settings, background_class, library)

    def agree(self, source, k, settings, backgrounds=(), background_class=False):
        result = self.native(source, k, settings, backgrounds, ("--background-class",) if background_class else ())
        self.assertEqual(result.returncode, 0, result.stderr)
        native = json.loads(result.stdout)
        samples, record = self.python(source, k, settings, backgrounds, background_class)
        self.assertEqual(native["rate"], self.sources[source][1])
        self.assertEqual(native["channels"], 1)
        np.testing.assert_array_equal(np.array(native["samples"], dtype=np.int16), samples)
        self.assertAlmostEqual(native["record"].pop("rms"), record.pop("rms"), delta=1e-12)
        self.assertEqual(native["record"], record)
        return native["record"]

    def test_draws_and_samples_without_background(self):
        settings_list = [DEFAULTS, dict(DEFAULTS, gain=24.0, shift=500.0, speed=20.0),
                         dict(DEFAULTS, gain=0.0, shift=0.0, speed=0.0), dict(DEFAULTS, gain=3.5, shift=0.0, speed=12.5)]
        for source in self.sources:
            for index, settings in enumerate(settings_list):
                for seed in (0, 1, 12345, 2147483647):
                    k = 1 + (seed + index) % 10
                    with self.subTest(source=source, settings=index, seed=seed, k=k):
                        self.agree(source, k, dict(settings, seed=seed))

    def test_identity_settings_return_channel_one(self):
        record = self.agree("stereo22k", 3, dict(DEFAULTS, gain=0.0, shift=0.0, speed=0.0))
        self.assertEqual((record["gain_db"], record["shift_ms"], record["speed"]), (0.0, 0.0, 1.0))
        result = json.loads(self.native("stereo22k", 3, dict(DEFAULTS, gain=0.0, shift=0.0, speed=0.0)).stdout)
        np.testing.assert_array_equal(result["samples"], self.sources["stereo22k"][0][:, 0])

    def test_with_background(self):
        libraries = [("bg-a", "bg-b", "bg-c"), ("bg-silent", "bg-b"), ("bg-short", "bg-a"), ("bg-b",)]
        for source in ("speech16k", "stereo22k"):
            for index, library in enumerate(libraries):
                for seed, snr in ((7, 0.0), (99, 20.0), (123456, 60.0)):
                    with self.subTest(source=source, library=library, seed=seed):
                        record = self.agree(source, 1 + index, dict(DEFAULTS, seed=seed, snr=snr, noise=True), library)
                        self.assertTrue(record["noise_enabled"])
                        self.assertNotIn(record["noise_sample_id"], ("bg-silent", "bg-short"))

    def test_background_class_is_never_mixed(self):
        record = self.agree("speech16k", 2, dict(DEFAULTS, noise=True), ("bg-a",), background_class=True)
        self.assertFalse(record["noise_enabled"])
        self.assertIsNone(record["snr_db_before_clipping"])

    def test_failures_agree(self):
        cases = [("speech16k", dict(DEFAULTS, noise=True), ("bg-silent", "bg-short"), ref.NO_BACKGROUND),
                 ("speech16k", dict(DEFAULTS, noise=True), (), ref.NO_BACKGROUND),
                 ("speech16k", dict(DEFAULTS, gain=24.5), (), "Invalid augmentation parameters or source"),
                 ("speech16k", dict(DEFAULTS, snr=61.0), (), "Invalid augmentation parameters or source")]
        for source, settings, library, message in cases:
            with self.subTest(message=message, library=library):
                result = self.native(source, 1, settings, library)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.strip(), message)
                with self.assertRaises(ref.VariantError) as raised:
                    self.python(source, 1, settings, library)
                self.assertEqual(str(raised.exception), message)
        result = self.native("speech16k", 1, DEFAULTS, extra=("--role", "validation"))
        self.assertEqual((result.returncode, result.stderr.strip()), (2, "Augmentation refused: source is not TRAIN"))


if __name__ == "__main__":
    unittest.main()
