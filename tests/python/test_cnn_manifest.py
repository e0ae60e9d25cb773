"""Manifest loading of the CNN trainer (shared by training and evaluation): every refusal with its
message, checked in-process on the trainer's own loader, and through the interpreter for the ones that
must come before any tensor is read."""

import hashlib
import io
import json
import os
import tempfile
import unittest

import numpy as np

import cnn_feature_runs as cr

TRAINER = cr.trainer_module()


def first_row(builder, split):
    return builder.splits[split][0]


def set_field(key, value):
    def change(builder):
        builder.manifest[key] = value
    return change


def drop_field(key):
    def change(builder):
        del builder.manifest[key]
    return change


# Each case changes a fresh builder and gives the expected message.
def manifest_cases():
    cases = [("epsilon 1e-09", set_field("epsilon", 1e-09), "Incompatible feature manifest field: epsilon"),
             ("schema true", set_field("schema", True), "Incompatible feature manifest field: schema"),
             ("schema text", set_field("schema", "1"), "Incompatible feature manifest field: schema"),
             ("no crop", drop_field("crop"), "Incompatible feature manifest field: crop"),
             ("shape", set_field("shape", [1, 40, 149]), "Incompatible feature manifest field: shape")]
    wrong = {"feature_version": "logmel-v2", "layout": "NHWC", "dtype": "float32-be", "rate": 8000,
             "clip_samples": 32000, "window": 512, "hop": 128, "fft": 1024, "mel_bands": 64,
             "channel_index": 1, "normalization": "mean"}
    cases += [(key, set_field(key, value), "Incompatible feature manifest field: " + key)
              for key, value in wrong.items()]

    def one_class(b):
        b.manifest["classes"] = b.manifest["classes"][:1]

    def same_ids(b):
        b.manifest["classes"][1]["id"] = b.manifest["classes"][0]["id"]

    cases += [("one class", one_class, "Invalid vocabulary"), ("same ids", same_ids, "Invalid vocabulary")]
    return cases


def split_cases():
    def entry_change(split, key, value):
        def change(manifest):
            manifest["splits"][split][key] = value
        return change

    def drop_split(manifest):
        del manifest["splits"]["test"]

    return [("file", entry_change("validation", "file", "val.npy"), "Invalid split metadata: validation"),
            ("count", entry_change("train", "count", 5), "Invalid split metadata: train"),
            ("empty rows", entry_change("test", "rows", []), "Invalid split metadata: test"),
            ("no test split", drop_split, "Invalid split metadata: test")]


def row_cases():
    def row_change(split, index, **fields):
        def change(b):
            b.splits[split][index].update(fields)
        return change

    def duplicate_id(b):
        b.splits["validation"][0]["sample_id"] = b.splits["train"][3]["sample_id"]

    def variant_in_validation(b):
        b.splits["validation"].append(dict(b.splits["validation"][0], sample_id="v-aug", parent_sample_id="validation-0-0",
                                           pcm_sha256="a" * 64))

    def variant(b, **fields):
        parent = b.splits["train"][0]
        row = dict(parent, sample_id="t-aug", parent_sample_id=parent["sample_id"], pcm_sha256="b" * 64)
        row.update(fields)
        b.splits["train"].append(row)

    def variant_of_variant(b):
        variant(b)
        variant(b, sample_id="t-aug-2", parent_sample_id="t-aug", pcm_sha256="c" * 64)

    return [("empty id", row_change("train", 2, sample_id=""), "Invalid/duplicate sample: "),
            ("duplicate id", duplicate_id, "Invalid/duplicate sample: train-0-3"),
            ("index out of range", row_change("train", 1, class_index=3), "Invalid/duplicate sample: train-0-1"),
            ("index as text", row_change("train", 1, class_index="0"), "Invalid/duplicate sample: train-0-1"),
            ("class id mismatch", row_change("test", 0, class_id="c-stop"), "Invalid/duplicate sample: test-0-0"),
            ("no session", row_change("validation", 1, session_id=""), "Invalid/duplicate sample: validation-0-1"),
            ("no checksum", row_change("validation", 1, pcm_sha256=""), "Invalid/duplicate sample: validation-0-1"),
            ("session leakage", row_change("validation", 4, session_id="session-train-1"), "Session leakage"),
            ("pcm leakage", row_change("test", 2, pcm_sha256=hashlib.sha256(b"train-0-0").hexdigest()), "PCM leakage"),
            ("variant in validation", variant_in_validation, "Augmentation outside TRAIN"),
            ("missing parent", lambda b: variant(b, parent_sample_id="nobody"), "Invalid augmentation parent"),
            ("parent session", lambda b: variant(b, session_id="session-train-1"), "Invalid augmentation parent"),
            ("parent class", lambda b: variant(b, class_index=1, class_id="c-stop"), "Invalid augmentation parent"),
            ("parent in other split", lambda b: variant(b, parent_sample_id="validation-0-0"),
             "Invalid augmentation parent"),
            ("variant of a variant", variant_of_variant, "Invalid augmentation parent"),
            ("missing class", lambda b: b.splits.update(validation=b.splits["validation"][:4]),
             "Missing class in validation")]


class ManifestLoading(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def refusal(self, path):
        with self.assertRaises(TRAINER.TrainerError) as caught:
            TRAINER.FeatureRun(path)
        return str(caught.exception)

    def test_field_vocabulary_and_row_refusals(self):
        for name, change, message in manifest_cases() + row_cases():
            with self.subTest(case=name):
                builder = cr.FeatureRunBuilder(per_class=(4, 2, 1))
                change(builder)
                self.assertEqual(self.refusal(builder.write(os.path.join(self.tmp.name, name))), message)

    def test_split_metadata_refusals(self):
        for name, change, message in split_cases():
            with self.subTest(case=name):
                path = cr.FeatureRunBuilder(per_class=(4, 2, 1)).write(os.path.join(self.tmp.name, name))
                with open(path) as handle:
                    manifest = json.load(handle)
                change(manifest)
                with open(path, "w") as handle:
                    json.dump(manifest, handle)
                self.assertEqual(self.refusal(path), message)

    def test_augmented_run_is_accepted(self):
        run = TRAINER.FeatureRun(cr.FeatureRunBuilder(per_class=(2, 1, 1), copies=3).write(self.tmp.name))
        self.assertEqual(run.count("train"), 24)
        self.assertEqual(tuple(run.tensor("train").shape), (24, 1, 149, 40))
        self.assertEqual(run.labels("train").tolist()[:5], [0, 0, 0, 0, 0])

    def test_tensor_refusals(self):
        builder = cr.FeatureRunBuilder(per_class=(2, 1, 1))
        good = cr.npy_bytes(builder.tensors["validation"])
        nan = builder.tensors["validation"].copy()
        nan[1, 0, 5, 5] = np.nan
        pickled = io.BytesIO()
        np.save(pickled, np.array([{"x": 1}] * 3, dtype=object), allow_pickle=True)
        cases = [("big endian", cr.npy_bytes(builder.tensors["validation"].astype(">f4")), "Invalid tensor: validation"),
                 ("float64", cr.npy_bytes(builder.tensors["validation"].astype("<f8")), "Invalid tensor: validation"),
                 ("rows", cr.npy_bytes(builder.tensors["validation"][:2]), "Invalid tensor: validation"),
                 ("shape", cr.npy_bytes(builder.tensors["validation"].reshape(3, 1, 40, 149)),
                  "Invalid tensor: validation"),
                 ("not finite", cr.npy_bytes(nan), "Invalid tensor: validation"),
                 ("objects", pickled.getvalue(), "Invalid tensor: validation"),
                 ("truncated", good[:-4], "Invalid tensor: validation")]
        for name, data, message in cases:
            with self.subTest(case=name):
                run = TRAINER.FeatureRun(builder.write(os.path.join(self.tmp.name, name), {"validation": data}))
                self.assertEqual(tuple(run.tensor("train").shape), (6, 1, 149, 40))
                with self.assertRaises(TRAINER.TrainerError) as caught:
                    run.tensor("validation")
                self.assertEqual(str(caught.exception), message)

    def test_checksum_and_link_refusals(self):
        builder = cr.FeatureRunBuilder(per_class=(2, 1, 1))
        changed = os.path.join(self.tmp.name, "changed")
        run = TRAINER.FeatureRun(builder.write(changed))
        with open(os.path.join(changed, "train.npy"), "r+b") as handle:
            handle.seek(200)
            handle.write(b"\1")
        linked = os.path.join(self.tmp.name, "linked")
        linked_run = TRAINER.FeatureRun(builder.write(linked))
        os.rename(os.path.join(linked, "train.npy"), os.path.join(self.tmp.name, "elsewhere.npy"))
        os.symlink(os.path.join(self.tmp.name, "elsewhere.npy"), os.path.join(linked, "train.npy"))
        for loaded in (run, linked_run):
            with self.assertRaises(TRAINER.TrainerError) as caught:
                loaded.tensor("train")
            self.assertEqual(str(caught.exception), "Tensor checksum mismatch: train")

    def test_session_leakage_is_refused_before_any_tensor_is_read(self):
        builder = cr.FeatureRunBuilder(per_class=(2, 1, 1))
        builder.splits["test"][0]["session_id"] = builder.splits["train"][0]["session_id"]
        folder = os.path.join(self.tmp.name, "leak")
        manifest = builder.write(folder)
        for split in ("train", "validation", "test"):
            os.chmod(os.path.join(folder, split + ".npy"), 0)
        os.chmod(folder, 0o500)
        self.addCleanup(os.chmod, folder, 0o700)
        run_dir = os.path.join(self.tmp.name, "run")
        os.makedirs(run_dir)
        result = cr.run_trainer(manifest, run_dir, "cpu", 1, 4, "0.001", 1)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.rstrip().endswith("Session leakage"), result.stdout)
        self.assertEqual(os.listdir(run_dir), [])


if __name__ == "__main__":
    unittest.main()
