"""Training and recognition agree: the trainer's front end against the native one (snxrun features),
and the trainer's own torch predictions against the native classification of the model it wrote
(snxrun classify), with the band-pass filter on and off."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
import torch

import sonavex_fixtures as fx

FEATURE_TOLERANCE = 1e-4
PROBABILITY_TOLERANCE = 1e-3
BANDS = {"band 200-5000": "200-5000", "band off": "off"}


def edge_clips():
    """Clips that stress alignment and normalisation: silence, activity in the first 100 ms only,
    activity in the last 100 ms only, full-scale clipping and a single click."""
    zero = np.zeros(fx.CLIP_SAMPLES, dtype=np.int16)
    start = zero.copy()
    start[:1600] = fx.noise_clip("white", -6, 1)[:1600]
    end = zero.copy()
    end[-1600:] = fx.noise_clip("white", -6, 2)[:1600]
    loud = np.clip(fx.spoken_clip("avanti", "it+m1").astype(np.int32) * 40, -32768, 32767).astype(np.int16)
    click = zero.copy()
    click[20000] = 30000
    return {"zero": zero, "start": start, "end": end, "clipped": loud, "click": click}


def pcm_of(path):
    trainer = fx.trainer_module()
    pcm = trainer.pcm16_wav(path)[2]
    return np.frombuffer(pcm, dtype="<i2").astype(np.float32) / np.float32(32768.0)


class TrainerAgreementTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.snxrun = fx.snxrun_path()
        if not os.access(cls.snxrun, os.X_OK):
            raise AssertionError("snxrun is required: build the snxrun target (looked for %s)" % cls.snxrun)
        cls.tmp = tempfile.mkdtemp(prefix="snx-trainer-agreement-")
        cls.builder = fx.small_dataset(os.path.join(cls.tmp, "project"))
        cls.packages = {}
        for name, band in BANDS.items():
            out = os.path.join(cls.tmp, band)
            os.mkdir(out)
            result = fx.run_trainer(cls.builder.project_path, out, "--epochs", "2", "--band", band, "--device", "cpu")
            if result.returncode != 0:
                raise AssertionError(result.stderr)
            vcm = os.path.join(cls.tmp, band + ".vcm")
            subprocess.run([cls.snxrun, "pack", out, vcm], check=True, capture_output=True)
            cls.packages[name] = (band, out, vcm)
        cls.edge_wavs = []
        for name, pcm in edge_clips().items():
            path = os.path.join(cls.tmp, name + ".wav")
            with open(path, "wb") as handle:
                handle.write(fx.wav_bytes(pcm))
            cls.edge_wavs.append(path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def script_features(self, band, wav):
        trainer = fx.trainer_module()
        sos = trainer.design_band(trainer.parse_band(band))
        return trainer.log_mel(trainer.align_clips(trainer.band_pass(pcm_of(wav)[None, :], sos)))

    def native_features(self, vcm, wav):
        out = os.path.join(self.tmp, "features.f32")
        subprocess.run([self.snxrun, "features", vcm, wav, out], check=True, capture_output=True)
        return np.fromfile(out, dtype="<f4")

    def test_front_end_matches_native(self):
        wavs = [self.builder.wav_path(sample_id) for sample_id in self.builder.sample_ids()] + self.edge_wavs
        for name, (band, _, vcm) in self.packages.items():
            for wav in wavs:
                with self.subTest(band=name, wav=os.path.basename(wav)):
                    native = self.native_features(vcm, wav)
                    script = self.script_features(band, wav).ravel()
                    self.assertEqual(native.shape, (7920,))
                    np.testing.assert_allclose(script, native, rtol=0.0, atol=FEATURE_TOLERANCE)

    def test_silent_clip_is_all_ones_on_both_sides(self):
        for name, (band, _, vcm) in self.packages.items():
            with self.subTest(band=name):
                np.testing.assert_array_equal(self.native_features(vcm, self.edge_wavs[0]), np.ones(7920, np.float32))
                np.testing.assert_array_equal(self.script_features(band, self.edge_wavs[0]).ravel(),
                                              np.ones(7920, np.float32))

    def test_native_classification_matches_torch(self):
        trainer = fx.trainer_module()
        wavs = [self.builder.wav_path(sample_id) for sample_id in self.builder.sample_ids("validation")]
        for name, (band, out, vcm) in self.packages.items():
            with self.subTest(band=name):
                net = trainer.ClipNet(3)
                net.load_state_dict(torch.load(os.path.join(out, "best_model.pt")))
                net.eval()
                features = torch.from_numpy(np.concatenate([self.script_features(band, wav) for wav in wavs]))
                expected = trainer.predict(net, features).numpy()
                lines = subprocess.run([self.snxrun, "classify", vcm, *wavs], check=True, capture_output=True,
                                       text=True).stdout.splitlines()
                results = [json.loads(line) for line in lines]
                self.assertEqual([result["file"] for result in results], wavs)
                native = np.array([result["probabilities"] for result in results])
                np.testing.assert_allclose(native, expected, rtol=0.0, atol=PROBABILITY_TOLERANCE)
                self.assertEqual([result["class_index"] for result in results], expected.argmax(axis=1).tolist())


if __name__ == "__main__":
    unittest.main()
