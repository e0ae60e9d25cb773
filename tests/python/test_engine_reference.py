"""The native recognizer (through snxrun) against the independent numpy reference: Log-Mel tensors,
logits and probabilities within 1e-5 and the same class, on random models with and without band-pass
and on synthesized speech, noise, silence and off-centre clips."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import snx_reference as ref
from sonavex_fixtures import mix, noise_clip, place, snxrun_path, speak, spoken_clip, wav_bytes

TOLERANCE = 1e-5


def run_snxrun(*args):
    return subprocess.run([snxrun_path(), *args], capture_output=True, timeout=300)


def test_clips():
    """Named 2 s PCM16 clips covering the alignment cases."""
    word = speak("avanti")
    return {
        "centred word": spoken_clip("destra", voice="it+m3"),
        "fast word": spoken_clip("sinistra", rate=220, pitch=70),
        "word at the start": place(word, 0),
        "word at the end": place(word, 32000 - len(word) // 2),
        "noisy word": mix(spoken_clip("stop", voice="en"), noise_clip("white", -30.0)),
        "pink noise": noise_clip("pink", -25.0),
        "silence": np.zeros(32000, dtype=np.int16),
        "one sample": np.where(np.arange(32000) == 20000, 12000, 0).astype(np.int16),
    }


class EngineReferenceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.clips = test_clips()
        cls.wavs = {}
        for index, (name, pcm) in enumerate(cls.clips.items()):
            path = os.path.join(cls.tmp.name, "clip%d.wav" % index)
            with open(path, "wb") as handle:
                handle.write(wav_bytes(pcm))
            cls.wavs[name] = path
        cls.models = {
            "plain, 3 classes": (ref.clip_model_bytes(ref.random_weights(3, 1, scale=0.05)), 3),
            "band 200-5000, 5 classes": (
                ref.clip_model_bytes(ref.random_weights(5, 2, scale=0.3), ref.butterworth_band(200, 5000)), 5),
            "band 100-7000, 2 classes, random front end": (ref.clip_model_bytes(cls.random_front_end(2, 3),
                                                                               ref.butterworth_band(100, 7000)), 2),
        }

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @staticmethod
    def random_front_end(classes, seed):
        """Random network plus a random filterbank weighting every bin and a window reaching above 1."""
        weights = ref.random_weights(classes, seed)
        rng = np.random.default_rng(seed + 100)
        weights[-10680:-400] = rng.uniform(0.0, 1.0, 10280).astype(np.float32)
        weights[-400:] = rng.uniform(-1.0, 3.0, 400).astype(np.float32)
        return weights

    def write_vcm(self, name, blob, classes):
        records = [("id-%d" % k, "CLASS%d" % k, 0) for k in range(classes)]
        path = os.path.join(self.tmp.name, name.replace(" ", "_").replace(",", "") + ".vcm")
        with open(path, "wb") as handle:
            handle.write(ref.vcm_bytes(records, blob))
        return path

    def test_fft_matches_a_discrete_fourier_transform(self):
        rng = np.random.default_rng(5)
        re = rng.normal(size=(3, 512))
        im = rng.normal(size=(3, 512))
        out_re, out_im = ref.fft512(re, im)
        expected = np.fft.fft(re + 1j * im, axis=-1)
        np.testing.assert_allclose(out_re + 1j * out_im, expected, rtol=0, atol=1e-10)

    def test_features_logits_and_probabilities_match_the_reference(self):
        for model_name, (blob, classes) in self.models.items():
            vcm = self.write_vcm(model_name, blob, classes)
            model = ref.ClipModel(blob)
            result = run_snxrun("classify", vcm, *self.wavs.values())
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
            self.assertEqual(len(lines), len(self.clips))
            for (clip_name, pcm), line in zip(self.clips.items(), lines):
                with self.subTest(model=model_name, clip=clip_name):
                    tensor, z, p, top, rms = ref.classify(model, pcm)
                    out = os.path.join(self.tmp.name, "features.f32")
                    features = run_snxrun("features", vcm, self.wavs[clip_name], out)
                    self.assertEqual(features.returncode, 0, features.stderr)
                    native = np.fromfile(out, dtype="<f4")
                    self.assertEqual(native.size, 198 * 40)
                    np.testing.assert_allclose(native.reshape(198, 40), tensor, rtol=0, atol=TOLERANCE)
                    np.testing.assert_allclose(line["logits"], z, rtol=TOLERANCE, atol=TOLERANCE)
                    np.testing.assert_allclose(line["probabilities"], p, rtol=0, atol=TOLERANCE)
                    self.assertEqual(line["class_index"], top)
                    self.assertEqual(line["class_name"], "CLASS%d" % top)
                    self.assertAlmostEqual(line["score"], float(p[top]), delta=TOLERANCE)
                    self.assertAlmostEqual(line["rms"], rms, delta=1e-9)

    def test_silence_gives_a_tensor_of_ones(self):
        blob, classes = self.models["plain, 3 classes"]
        vcm = self.write_vcm("silence model", blob, classes)
        out = os.path.join(self.tmp.name, "silence.f32")
        result = run_snxrun("features", vcm, self.wavs["silence"], out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(np.all(np.fromfile(out, dtype="<f4") == 1.0))

    def test_a_word_at_the_start_is_shifted_right(self):
        x = ref.bandpass(self.clips["word at the start"], None)
        centre = ref.alignment_centre(x)
        self.assertLess(centre, 16000 - 4000)
        aligned = ref.align(x)
        self.assertTrue(np.all(aligned[:16000 - centre] == 0))
        np.testing.assert_array_equal(aligned[16000 - centre:], x[:32000 - (16000 - centre)])


if __name__ == "__main__":
    unittest.main()
