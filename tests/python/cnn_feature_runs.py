"""Small Log-Mel v1 feature cache runs for the CNN trainer tests: .npy split files and manifest.json
written here, with tensors that carry a learnable pattern per class, and the trainer run the way the
application starts it (-B -u -c with the script text)."""

import copy
import hashlib
import importlib.util
import json
import os
import subprocess

import numpy as np

from sonavex_fixtures import PYTHON, source_dir

CLASSES = [{"id": "c-avanti", "name": "avanti", "type": "command"},
           {"id": "c-stop", "name": "stop", "type": "command"},
           {"id": "c-noise", "name": "rumore", "type": "background"}]
FLOOR = -23.025850929940457
FIELDS = {"schema": 1, "feature_version": "logmel-v1", "layout": "NCHW", "dtype": "float32-le",
          "shape": [1, 149, 40], "rate": 16000, "clip_samples": 24000, "window": 400, "hop": 160, "fft": 512,
          "mel_bands": 40, "epsilon": 1e-10, "channel_index": 0, "crop": "center-floor-ms",
          "normalization": "none"}


def script_path():
    return os.path.join(source_dir(), "src", "training", "scripts", "cnn_trainer.py")


def script_text():
    with open(script_path(), encoding="utf-8") as handle:
        return handle.read()


def trainer_module():
    """The trainer imported in-process, for the checks that need no separate interpreter."""
    spec = importlib.util.spec_from_file_location("cnn_trainer", script_path())
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run_trainer(*arguments, timeout=600):
    """The trainer as the application starts it; standard error merged into standard output."""
    return subprocess.run([PYTHON, "-B", "-u", "-c", script_text(), *[str(a) for a in arguments]],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout)


def class_tensor(rng, class_index):
    """A 149 x 40 Log-Mel-like tensor: floor-level noise with a band of energy whose place tells the class."""
    values = FLOOR + 3.0 + rng.normal(0.0, 1.5, size=(149, 40))
    band = 1 + (3 * class_index) % 34
    values[20:120, band:band + 6] += 14.0 + rng.normal(0.0, 2.0, size=(100, 6))
    return values.astype("<f4")


def npy_bytes(array):
    """NumPy format 1.0 with the 128-byte header of the feature cache."""
    header = "{'descr': '%s', 'fortran_order': False, 'shape': %s, }" % (array.dtype.str, repr(array.shape))
    header = header.ljust(128 - 10 - 1) + "\n"
    return b"\x93NUMPY\x01\x00" + len(header).to_bytes(2, "little") + header.encode("ascii") + array.tobytes()


class FeatureRunBuilder:
    """Rows per split: (sample id, class index, session id); augmented TRAIN copies follow their parent."""

    def __init__(self, per_class=(8, 4, 2), copies=0, seed=7, classes=CLASSES):
        self.classes = copy.deepcopy(classes)
        self.rng = np.random.default_rng(seed)
        self.splits = {}
        for split, count in zip(("train", "validation", "test"), per_class):
            rows = []
            for class_index in range(len(self.classes)):
                for n in range(count):
                    sample_id = "%s-%d-%d" % (split, class_index, n)
                    row = {"sample_id": sample_id, "class_index": class_index,
                           "class_id": self.classes[class_index]["id"],
                           "session_id": "session-%s-%d" % (split, n % 2),
                           "pcm_sha256": hashlib.sha256(sample_id.encode()).hexdigest(),
                           "offset_ms": 250, "source_rate": 16000, "source_channels": 1, "valid_samples": 24000}
                    rows.append(row)
                    for k in range(1, (copies if split == "train" else 0) + 1):
                        variant = dict(row, sample_id="%s__aug_%d" % (sample_id, k), parent_sample_id=sample_id,
                                       variant=k, pcm_sha256=hashlib.sha256(b"%s-%d" % (sample_id.encode(), k)).hexdigest(),
                                       augmentation={"gain_db": 1.0})
                        rows.append(variant)
            self.splits[split] = rows
        self.tensors = {split: np.stack([class_tensor(self.rng, row["class_index"]) for row in rows])[:, None]
                        for split, rows in self.splits.items()}
        self.manifest = dict(FIELDS, classes=self.classes, project_file="/p/x.snx.json",
                             dataset_root="/p/dataset", dataset_fingerprint="f" * 64,
                             created_utc="2026-01-01T00:00:00.000Z")
        if copies:
            self.manifest["augmentation"] = {"version": "waveform-v1", "copies_per_train_sample": copies}

    def write(self, folder, tensor_bytes=None):
        """Writes the split files and manifest.json; tensor_bytes replaces a split file's bytes (its
        checksum in the manifest follows). Returns the manifest path."""
        os.makedirs(folder, exist_ok=True)
        splits = {}
        for split, rows in self.splits.items():
            data = (tensor_bytes or {}).get(split)
            if data is None:
                data = npy_bytes(self.tensors[split])
            with open(os.path.join(folder, split + ".npy"), "wb") as handle:
                handle.write(data)
            splits[split] = {"file": split + ".npy", "sha256": hashlib.sha256(data).hexdigest(),
                             "count": len(rows), "rows": rows}
        manifest = dict(self.manifest, splits=splits)
        path = os.path.join(folder, "manifest.json")
        with open(path, "w", encoding="utf-8") as handle:
            json.dump(manifest, handle, indent=4, sort_keys=True)
        return path


def protocol_rows(output, prefix):
    return [json.loads(line[len(prefix):]) for line in output.splitlines() if line.startswith(prefix)]
