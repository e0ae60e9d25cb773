"""Feature cache split files written by the native export (features_probe export): numpy loads them
with allow_pickle=False to the planned shape, their SHA-256 is the manifest's, every tensor is the numpy
Log-Mel v1 of its sample (or of its Python-made variant) and every row describes it."""

import hashlib
import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import features_reference as ref
from sonavex_fixtures import noise_clip, wav_bytes

CLASSES = [{"id": "c-word", "name": "avanti", "type": "command"},
           {"id": "c-noise", "name": "noise", "type": "background"}]


class FeatureCacheFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = ref.build_program("features_probe")
        cls.tmp = tempfile.TemporaryDirectory()
        # (id, role, class, rate, frames as int16 [frames, channels])
        layout = [("t-word-1", "train", "c-word", 16000, ref.spoken_at(16000, 2.0, 40)[:, None]),
                  ("t-word-2", "train", "c-word", 48000, np.stack([ref.spoken_at(48000, 1.2, 60)] * 2, axis=1)),
                  ("t-noise", "train", "c-noise", 16000, noise_clip("pink", -30.0, 1)[:, None]),
                  ("v-word", "validation", "c-word", 22050, ref.spoken_at(22050, 3.0, 50)[:, None]),
                  ("v-noise", "validation", "c-noise", 16000, noise_clip("white", -35.0, 2)[:, None]),
                  ("x-word", "test", "c-word", 44100, ref.spoken_at(44100, 2.0, 70)[:, None]),
                  ("x-noise", "test", "c-noise", 8000, noise_clip("brown", -30.0, 3)[::2, None])]
        cls.samples = []
        for sample_id, role, class_id, rate, frames in layout:
            path = os.path.join(cls.tmp.name, sample_id + ".wav")
            data = wav_bytes(frames.reshape(-1), rate, frames.shape[1])
            with open(path, "wb") as handle:
                handle.write(data)
            cls.samples.append({"sample_id": sample_id, "role": role, "class_id": class_id,
                                "session_id": "s-" + role, "pcm_sha256": hashlib.sha256(data[44:]).hexdigest(),
                                "background_class": class_id == "c-noise", "wav": path,
                                "frames": frames, "rate": rate})

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def export(self, name, augmentation=None):
        run = os.path.join(self.tmp.name, name)
        os.makedirs(run)
        spec = {"classes": CLASSES, "project_file": "/p/x.snx.json", "dataset_root": "/p/dataset",
                "dataset_fingerprint": "f" * 64, "backgrounds": ["t-noise"],
                "samples": [{key: value for key, value in sample.items() if key not in ("frames", "rate")}
                            for sample in self.samples]}
        if augmentation:
            spec["augmentation"] = augmentation
        spec_path = os.path.join(self.tmp.name, name + ".json")
        with open(spec_path, "w") as handle:
            json.dump(spec, handle)
        result = subprocess.run([self.probe, "export", run, spec_path], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(json.loads(result.stdout)["manifest"]) as handle:
            return run, json.load(handle)

    def load_split(self, run, manifest, split):
        entry = manifest["splits"][split]
        path = os.path.join(run, entry["file"])
        with open(path, "rb") as handle:
            data = handle.read()
        self.assertEqual(hashlib.sha256(data).hexdigest(), entry["sha256"])
        self.assertEqual(len(data), 128 + entry["count"] * 23840)
        tensors = np.load(path, allow_pickle=False)
        self.assertEqual(tensors.dtype, np.dtype("<f4"))
        self.assertEqual(tensors.shape, (entry["count"], 1, 149, 40))
        self.assertEqual(entry["count"], len(entry["rows"]))
        return tensors, entry["rows"]

    def check_original(self, tensor, row, sample):
        frames, rate = sample["frames"], sample["rate"]
        x = frames[:, 0].astype(np.float64) / 32768.0
        offset = ref.centre_offset_ms(len(x), rate)
        expected, valid = ref.logmel_v1(x, rate, offset)
        self.assertLessEqual(float(np.max(np.abs(tensor[0] - expected))), 1e-5)
        self.assertEqual(row, {"sample_id": sample["sample_id"], "class_index": 0 if sample["class_id"] == "c-word" else 1,
                               "class_id": sample["class_id"], "session_id": sample["session_id"],
                               "pcm_sha256": sample["pcm_sha256"], "offset_ms": offset, "source_rate": rate,
                               "source_channels": frames.shape[1], "valid_samples": valid})

    def test_original_run(self):
        run, manifest = self.export("original")
        self.assertNotIn("augmentation", manifest)
        self.assertEqual(manifest["shape"], [1, 149, 40])
        for split in ("train", "validation", "test"):
            tensors, rows = self.load_split(run, manifest, split)
            expected = [sample for sample in self.samples if sample["role"] == split]
            self.assertEqual(len(rows), len(expected))
            for tensor, row, sample in zip(tensors, rows, expected):
                with self.subTest(sample=sample["sample_id"]):
                    self.check_original(tensor, row, sample)

    def test_augmented_run_follows_each_original_with_its_variants(self):
        settings = {"copies": 2, "seed": 777, "gain": 6.0, "shift": 80.0, "speed": 5.0, "snr": 15.0, "noise": True}
        run, manifest = self.export("augmented", settings)
        self.assertEqual(manifest["augmentation"]["train_original_count"], 3)
        self.assertEqual(manifest["augmentation"]["copies_per_train_sample"], 2)
        tensors, rows = self.load_split(run, manifest, "train")
        originals = [sample for sample in self.samples if sample["role"] == "train"]
        self.assertEqual(len(rows), 9)
        background = next(sample for sample in self.samples if sample["sample_id"] == "t-noise")
        library = [("t-noise", background["frames"][:, 0], background["rate"])]
        python_settings = dict(settings)
        for index, sample in enumerate(originals):
            self.check_original(tensors[3 * index], rows[3 * index], sample)
            for k in (1, 2):
                row = rows[3 * index + k]
                with self.subTest(sample=sample["sample_id"], variant=k):
                    pcm, record = ref.make_variant(sample["frames"][:, 0], sample["rate"], sample["sample_id"], k,
                                                   python_settings, sample["background_class"], library)
                    offset = ref.centre_offset_ms(len(pcm), sample["rate"])
                    expected, valid = ref.logmel_v1(pcm / 32768.0, sample["rate"], offset)
                    self.assertLessEqual(float(np.max(np.abs(tensors[3 * index + k][0] - expected))), 1e-5)
                    self.assertEqual(row["sample_id"], sample["sample_id"] + "__aug_%d" % k)
                    self.assertEqual(row["parent_sample_id"], sample["sample_id"])
                    self.assertEqual(row["variant"], k)
                    self.assertEqual(row["source_channels"], 1)
                    self.assertEqual(row["source_rate"], sample["rate"])
                    self.assertEqual((row["offset_ms"], row["valid_samples"]), (offset, valid))
                    self.assertEqual(row["pcm_sha256"], hashlib.sha256(pcm.astype("<i2").tobytes()).hexdigest())
                    self.assertAlmostEqual(row["augmentation"].pop("rms"), record.pop("rms"), delta=1e-12)
                    self.assertEqual(row["augmentation"], record)
        self.assertEqual(rows[7]["augmentation"]["noise_enabled"], False)  # a variant of the background sample
        self.assertEqual(rows[1]["augmentation"]["noise_sample_id"], "t-noise")
        for split in ("validation", "test"):
            _, rows = self.load_split(run, manifest, split)
            self.assertFalse(any("parent_sample_id" in row for row in rows))


if __name__ == "__main__":
    unittest.main()
