"""The automatic trainer on a small synthesized dataset: printed lines, the four output files, their
keys, checksums, the native weights layout and the TRAIN tensor layout."""

import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import uuid

import numpy as np
import torch
import torch.nn.functional as F

import sonavex_fixtures as fx

MODEL_KEYS = ["model", "classes", "class_records", "sample_rate", "input_samples", "input_pcm", "weights_sha256",
              "validation_accuracy", "parameters", "feedback_ids", "status", "dataset_sha256_v1", "bandpass",
              "native_format", "report_sha256"]
REPORT_KEYS = ["bandpass", "backend", "seed", "augmentation_seed", "train_original", "train_augmented_total",
               "validation_count", "test_reserved", "test_evaluated", "feedback_ids", "best_epoch",
               "validation_accuracy", "validation_loss", "classes", "validation_confusion", "history",
               "validation_sessions", "validation_acceptance", "validation_clips", "dataset_sha256_v1", "class_counts",
               "train_original_accuracy", "train_augmented_accuracy", "training_seconds", "created_utc",
               "training_config", "weights_sha256"]
CONFIG_KEYS = ["epochs", "batch_size", "optimizer", "learning_rate", "weight_decay", "loss", "dropout", "selection",
               "augmentation_variants", "acoustic_variants", "acoustic_seed", "acoustic_profile", "gain_db", "speed",
               "shift_ms", "noise_probability", "noise_snr_db", "seed", "augmentation_seed", "python", "numpy",
               "scipy", "pytorch", "device", "cuda"]
SESSION_KEYS = ["device", "session", "total", "correct", "commands", "correct_accepted", "wrong_accepts"]
CLIP_KEYS = ["label", "top", "score", "candidate"]
BAND_KEYS = ["enabled", "hz", "sos", "filter"]
FILTER_TEXT = "causal Butterworth HP2 + LP2, zero state per original clip, float32 output"


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def read_json(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def load_ordered(path):
    data = read_bytes(path)
    return data, json.loads(data.decode("utf-8"), object_pairs_hook=lambda pairs: pairs)


def keys(pairs):
    return [key for key, _ in pairs]


def expected_fingerprint(builder):
    """The training fingerprint recomputed from the files: TRAIN and VALIDATION rows, excluded ones skipped."""
    digests = []
    for name in sorted(os.listdir(builder.guided)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(builder.guided, name), encoding="utf-8-sig") as handle:
            sidecar = json.load(handle)
        role = builder.roles.get(sidecar["session_id"])
        if sidecar.get("excluded") is True or role == "test":
            continue
        row = b""
        for field in (sidecar["sample_id"], sidecar["class_id"], role, sidecar["pcm_sha256"]):
            row += struct.pack("<I", len(field.encode())) + field.encode()
        digests.append(hashlib.sha256(row).hexdigest())
    return hashlib.sha256("".join(sorted(digests)).encode()).hexdigest()


def reference_mel_bank():
    mel = lambda f: 2595.0 * np.log10(1.0 + f / 700.0)
    edges = 700.0 * (10.0 ** (np.linspace(mel(60.0), mel(7600.0), 42) / 2595.0) - 1.0)
    bank = np.zeros((40, 257))
    for j in range(40):
        for k in range(257):
            f = k * 16000.0 / 512.0
            bank[j, k] = max(0.0, min((f - edges[j]) / (edges[j + 1] - edges[j]),
                                      (edges[j + 2] - f) / (edges[j + 2] - edges[j + 1])))
    return bank.astype(np.float32)


def section_gain(section, hz):
    b0, b1, b2, a1, a2 = section
    z = np.exp(-2j * np.pi * hz / 16000.0)
    return abs((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z))


def native_logits(weights, classes, features):
    """Inference through the folded native weights (no batch normalisation)."""
    w = torch.from_numpy(weights.astype(np.float32))
    blocks, offset = [], 0
    for shape in ((12, 1, 5, 5), (12,), (24, 12, 3, 3), (24,), (32, 24, 3, 3), (32,), (32, 384), (32,),
                  (classes, 32), (classes,)):
        size = int(np.prod(shape))
        blocks.append(w[offset:offset + size].reshape(shape))
        offset += size
    x = F.max_pool2d(F.relu(F.conv2d(features, blocks[0], blocks[1], stride=2, padding=2)), 2)
    x = F.max_pool2d(F.relu(F.conv2d(x, blocks[2], blocks[3], padding=1)), 2)
    x = F.adaptive_avg_pool2d(F.relu(F.conv2d(x, blocks[4], blocks[5], padding=1)), (4, 3))
    x = F.relu(F.linear(torch.flatten(x, 1), blocks[6], blocks[7]))
    return F.linear(x, blocks[8], blocks[9])


class TrainerRunTest(unittest.TestCase):
    """One run with the default band on a dataset with a feedback sample, an excluded sample without
    role and an unreadable TEST WAV, and one run without band and with the microphone variants."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="snx-trainer-run-")
        cls.builder = fx.small_dataset(os.path.join(cls.tmp, "project"))
        train_session = next(s for s, role in cls.builder.roles.items() if role == "train")
        test_session = next(s for s, role in cls.builder.roles.items() if role == "test")
        cls.feedback_id = cls.builder.add(fx.spoken_clip("stop", "it+m1", 170, 45), "STOP", train_session,
                                          source="live_feedback")
        cls.builder.add(fx.noise_clip("pink", -45, 9), "SILENCE", str(uuid.uuid4()), excluded=True)
        cls.builder.add(fx.noise_clip("brown", -45, 9), "SILENCE", test_session, wav=b"not a wav file")
        cls.builder.write()
        cls.out = os.path.join(cls.tmp, "band")
        os.mkdir(cls.out)
        cls.result = fx.run_trainer(cls.builder.project_path, cls.out, "--epochs", "2", "--device", "cpu")
        cls.plain = os.path.join(cls.tmp, "plain")
        os.mkdir(cls.plain)
        cls.plain_result = fx.run_trainer(cls.builder.project_path, cls.plain, "--epochs", "2", "--band", "off",
                                          "--acoustic-variants", "2")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        for result in (self.result, self.plain_result):
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_printed_lines(self):
        for result, band, acoustic in ((self.result, "200-5000", 0), (self.plain_result, "off", 2)):
            lines = result.stdout.splitlines()
            self.assertEqual(lines[:8], [
                "TRAIN: 19 | per class [7, 6, 6]",
                "VALIDATION: 9 | per class [3, 3, 3]",
                "TEST: 10 | per class [3, 3, 4]",
                "Backend: cpu | TEST reserved 10 (audio not loaded)",
                "Band-pass: %s Hz (RAW WAV unchanged)" % band,
                "Filtering originals, aligning and augmenting TRAIN only; 5 variants per original",
                "Additional microphone and room variants per TRAIN original: %d" % acoustic,
                lines[7]])
            for epoch, line in enumerate(lines[7:9], start=1):
                self.assertRegex(line, r"^Epoch %d/2 \| validation \d{1,3}\.\d%% \| loss \d+\.\d{5}$" % epoch)
            self.assertRegex(lines[9], r"^Best validation: \d{1,3}\.\d% \| epoch [12]$")
            self.assertEqual(lines[10:], ["SNX_AUTO_PASS"])

    def test_output_files_and_checksums(self):
        for out in (self.out, self.plain):
            self.assertEqual(sorted(os.listdir(out)),
                             ["best_model.pt", "kova_clip_model.bin", "model.json", "report.json"])
            weights = read_bytes(os.path.join(out, "kova_clip_model.bin"))
            report_bytes, report = load_ordered(os.path.join(out, "report.json"))
            model_bytes, model = load_ordered(os.path.join(out, "model.json"))
            self.assertEqual(keys(model), MODEL_KEYS)
            self.assertEqual(keys(report), REPORT_KEYS)
            model, report = dict(model), dict(report)
            self.assertEqual(model["weights_sha256"], hashlib.sha256(weights).hexdigest())
            self.assertEqual(dict(report)["weights_sha256"], model["weights_sha256"])
            self.assertEqual(model["report_sha256"], hashlib.sha256(report_bytes).hexdigest())
            self.assertTrue(report_bytes.isascii())
            self.assertIn(b'\n  "bandpass": {', report_bytes)
            self.assertIn(b'\n  "model": "SNX-aligned-cnn-v1"', model_bytes)

    def test_model_metadata(self):
        model = read_json(os.path.join(self.out, "model.json"))
        report = read_json(os.path.join(self.out, "report.json"))
        self.assertEqual(model["classes"], ["STOP", "UNKNOWN", "SILENCE"])
        self.assertEqual(model["class_records"], self.builder.classes)
        self.assertEqual((model["sample_rate"], model["input_samples"]), (16000, 32000))
        self.assertEqual(model["input_pcm"], "signed int16 little endian mono")
        self.assertEqual(model["parameters"], 22427)
        self.assertEqual(model["feedback_ids"], [self.feedback_id])
        self.assertEqual(model["status"], "experimental clip classifier; test not evaluated; not safety validated")
        self.assertEqual(model["dataset_sha256_v1"], expected_fingerprint(self.builder))
        self.assertEqual(model["native_format"], "KOVACLP2")
        self.assertEqual(model["validation_accuracy"], report["validation_accuracy"])
        self.assertEqual(model["bandpass"], report["bandpass"])
        band = dict(load_ordered(os.path.join(self.out, "model.json"))[1])["bandpass"]
        self.assertEqual(keys(band), BAND_KEYS)
        self.assertEqual(model["bandpass"]["hz"], [200, 5000])
        self.assertEqual(model["bandpass"]["filter"], FILTER_TEXT)
        self.assertEqual([row[3] for row in model["bandpass"]["sos"]], [1.0, 1.0])

    def test_snxdata_prints_the_models_training_fingerprint(self):
        """The application's fingerprint of a copy of the dataset equals the trainer's; excluding a TEST sample
        keeps it, excluding a TRAIN sample changes it."""
        trained = read_json(os.path.join(self.out, "model.json"))["dataset_sha256_v1"]
        dataset = self.builder.copy_to(os.path.join(self.tmp, "fingerprint"))

        def training_fingerprint():
            result = subprocess.run([fx.tool_path("snxdata"), "fingerprint", dataset.project_path],
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            return json.loads(result.stdout)["training_fingerprint"]

        self.assertEqual(training_fingerprint(), trained)
        dataset.edit_sidecar(dataset.sample_ids(role="test")[0], excluded=True)
        self.assertEqual(training_fingerprint(), trained)
        dataset.edit_sidecar(dataset.sample_ids(role="train")[0], excluded=True)
        self.assertNotEqual(training_fingerprint(), trained)
        with open(os.path.join(dataset.paths["dataset"], "session_roles.json"), "w", encoding="utf-8") as handle:
            handle.write("{ broken")
        self.assertIsNone(training_fingerprint())

    def test_report_contents(self):
        report = read_json(os.path.join(self.out, "report.json"))
        self.assertEqual((report["backend"], report["seed"], report["augmentation_seed"]), ("cpu", 12345, 123))
        self.assertEqual((report["train_original"], report["train_augmented_total"]), (19, 19 * 6))
        self.assertEqual((report["validation_count"], report["test_reserved"]), (9, 10))
        self.assertIs(report["test_evaluated"], False)
        self.assertEqual(report["feedback_ids"], [self.feedback_id])
        self.assertEqual(report["class_counts"], {"train": [7, 6, 6], "validation": [3, 3, 3], "test": [3, 3, 4]})
        self.assertEqual([entry["epoch"] for entry in report["history"]], [1, 2])
        best = max(report["history"], key=lambda e: (e["validation_accuracy"], -e["validation_loss"], -e["epoch"]))
        self.assertEqual(report["best_epoch"], best["epoch"])
        self.assertEqual((report["validation_accuracy"], report["validation_loss"]),
                         (best["validation_accuracy"], best["validation_loss"]))
        confusion = np.array(report["validation_confusion"])
        self.assertEqual(confusion.shape, (3, 3))
        self.assertEqual(confusion.sum(axis=1).tolist(), [3, 3, 3])
        self.assertAlmostEqual(np.trace(confusion) / 9.0, report["validation_accuracy"], places=12)
        self.assertEqual(report["validation_acceptance"],
                         {"threshold": 0.95, "min_rms": 0.00015, "mode": "isolated clip"})
        self.assertEqual(report["dataset_sha256_v1"], expected_fingerprint(self.builder))
        for key in ("train_original_accuracy", "train_augmented_accuracy"):
            self.assertTrue(0.0 <= report[key] <= 1.0)
        self.assertGreater(report["training_seconds"], 0.0)
        self.assertRegex(report["created_utc"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$")

    def test_validation_sessions(self):
        report_pairs = dict(load_ordered(os.path.join(self.out, "report.json"))[1])
        groups = [dict(group) for group in report_pairs["validation_sessions"]]
        for group in report_pairs["validation_sessions"]:
            self.assertEqual(keys(group), SESSION_KEYS)
        session = next(s for s, role in self.builder.roles.items() if role == "validation")
        self.assertEqual(len(groups), 1)
        self.assertEqual((groups[0]["device"], groups[0]["session"], groups[0]["total"], groups[0]["commands"]),
                         ("Mic 0", session, 9, 3))
        report = read_json(os.path.join(self.out, "report.json"))
        self.assertEqual(groups[0]["correct"], int(np.trace(np.array(report["validation_confusion"]))))
        self.assertLessEqual(groups[0]["correct_accepted"] + groups[0]["wrong_accepts"], groups[0]["total"])

    def test_validation_clips(self):
        """One entry per VALIDATION clip that agrees with the confusion matrix, the acceptance counts at 0.95
        and the engine's own decisions at threshold 0 of every VALIDATION WAV through the packed model."""
        report_pairs = dict(load_ordered(os.path.join(self.out, "report.json"))[1])
        for clip in report_pairs["validation_clips"]:
            self.assertEqual(keys(clip), CLIP_KEYS)
        clips = read_json(os.path.join(self.out, "report.json"))["validation_clips"]
        report = read_json(os.path.join(self.out, "report.json"))
        self.assertEqual(len(clips), 9)
        confusion = np.zeros((3, 3), dtype=int)
        for clip in clips:
            confusion[clip["label"], clip["top"]] += 1
        self.assertEqual(confusion.tolist(), report["validation_confusion"])
        accepted = [c for c in clips if c["candidate"] and np.float32(c["score"]) >= np.float32(0.95)]
        session = report["validation_sessions"][0]
        self.assertEqual(sum(c["label"] == c["top"] for c in accepted), session["correct_accepted"])
        self.assertEqual(sum(c["label"] != c["top"] for c in accepted), session["wrong_accepts"])
        self.assertTrue(all(c["candidate"] is False for c in clips if c["top"] != 0))

        vcm = os.path.join(self.tmp, "validation.vcm")
        packed = subprocess.run([fx.snxrun_path(), "pack", self.out, vcm], capture_output=True, timeout=120)
        self.assertEqual(packed.returncode, 0, packed.stderr)
        names = ["STOP", "UNKNOWN", "SILENCE"]
        wavs, labels = [], []
        for sample_id in self.builder.sample_ids(role="validation"):
            wavs.append(self.builder.wav_path(sample_id))
            labels.append(names.index(self.builder.read_sidecar(sample_id)["class_name"]))
        decided = subprocess.run([fx.snxrun_path(), "classify", "--threshold", "0", vcm, *wavs],
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(decided.returncode, 0, decided.stderr)
        engine = []
        for label, line in zip(labels, decided.stdout.splitlines()):
            result = json.loads(line)
            engine.append((label, result["class_index"], result["accepted"], result["score"]))
        trainer = [(c["label"], c["top"], c["candidate"], c["score"]) for c in clips]
        self.assertEqual(len(engine), len(trainer))
        for ours, theirs in zip(sorted(engine, key=lambda e: (e[0], e[3])), sorted(trainer, key=lambda t: (t[0], t[3]))):
            self.assertEqual(ours[:3], theirs[:3])
            self.assertAlmostEqual(ours[3], theirs[3], delta=1e-4)

    def test_training_config(self):
        for out, acoustic in ((self.out, 0), (self.plain, 2)):
            config_pairs = dict(load_ordered(os.path.join(out, "report.json"))[1])["training_config"]
            self.assertEqual(keys(config_pairs), CONFIG_KEYS)
            config = dict(config_pairs)
            self.assertEqual((config["epochs"], config["batch_size"], config["optimizer"]), (2, 64, "AdamW"))
            self.assertEqual((config["learning_rate"], config["weight_decay"], config["dropout"]), (0.002, 0.002, 0.2))
            self.assertEqual((config["augmentation_variants"], config["acoustic_variants"]), (5 + acoustic, acoustic))
            self.assertEqual(config["acoustic_seed"], 124)
            self.assertEqual(config["acoustic_profile"], "Disabled" if acoustic == 0 else
                             "Two shelves up to +/-6 dB, two early reflections 8-95 ms, coloured noise; "
                             "applied before band-pass and alignment")
            self.assertEqual((config["device"], config["cuda"]), ("CPU", "Not used"))
            self.assertEqual(config["pytorch"], torch.__version__)
            self.assertEqual(config["numpy"], np.__version__)

    def test_band_pass_weights_file(self):
        weights = read_bytes(os.path.join(self.out, "kova_clip_model.bin"))
        self.assertEqual(weights[:8], b"KOVACLP2")
        coefficients = struct.unpack("<10d", weights[8:88])
        sos = read_json(os.path.join(self.out, "model.json"))["bandpass"]["sos"]
        self.assertEqual(list(coefficients), [sos[s][i] for s in (0, 1) for i in (0, 1, 2, 4, 5)])
        high_pass, low_pass = coefficients[:5], coefficients[5:]
        self.assertAlmostEqual(section_gain(high_pass, 200.0), 2 ** -0.5, places=9)
        self.assertAlmostEqual(section_gain(high_pass, 8000.0), 1.0, places=9)
        self.assertAlmostEqual(section_gain(low_pass, 5000.0), 2 ** -0.5, places=9)
        self.assertAlmostEqual(section_gain(low_pass, 0.0), 1.0, places=9)
        self.check_weight_blocks(weights[88:], 3)

    def test_plain_weights_file(self):
        weights = read_bytes(os.path.join(self.plain, "kova_clip_model.bin"))
        self.assertEqual(weights[:8], b"KOVACLP1")
        self.check_weight_blocks(weights[8:], 3)
        model = read_json(os.path.join(self.plain, "model.json"))
        self.assertEqual(model["native_format"], "KOVACLP1")
        self.assertEqual(model["bandpass"], {"enabled": False, "hz": None, "sos": [], "filter": FILTER_TEXT})
        report = read_json(os.path.join(self.plain, "report.json"))
        self.assertEqual(report["train_augmented_total"], 19 * 8)

    def check_weight_blocks(self, body, classes):
        count = struct.unpack("<I", body[:4])[0]
        self.assertEqual(count, 32872 + 33 * classes)
        self.assertEqual(len(body), 4 + 4 * count)
        values = np.frombuffer(body[4:], dtype="<f4")
        np.testing.assert_array_equal(values[22192 + 33 * classes:32472 + 33 * classes],
                                      reference_mel_bank().ravel())
        window = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(400) / 399.0)
        np.testing.assert_array_equal(values[32472 + 33 * classes:], window.astype(np.float32))

    def test_folded_weights_reproduce_network(self):
        trainer = fx.trainer_module()
        for out, offset in ((self.out, 92), (self.plain, 12)):
            state = torch.load(os.path.join(out, "best_model.pt"))
            net = trainer.ClipNet(3)
            net.load_state_dict(state)
            net.eval()
            features = torch.rand(6, 1, 198, 40, generator=torch.Generator().manual_seed(7))
            with torch.no_grad():
                expected = net(features)
                body = read_bytes(os.path.join(out, "kova_clip_model.bin"))[offset:]
                actual = native_logits(np.frombuffer(body, dtype="<f4"), 3, features)
            np.testing.assert_allclose(actual.numpy(), expected.numpy(), rtol=1e-4, atol=1e-4)


class TrainerScriptTest(unittest.TestCase):

    def test_first_line_documents_the_trainer(self):
        with open(fx.trainer_script(), encoding="utf-8") as handle:
            first = handle.readline()
        self.assertRegex(first, r'^""".*automatic Sonavex trainer.*only train/validation audio is read.*"""$')


class TrainTensorTest(unittest.TestCase):
    """The TRAIN tensor built in-process from the fixture's clips."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="snx-trainer-tensor-")
        cls.trainer = fx.trainer_module()
        builder = fx.small_dataset(os.path.join(cls.tmp, "project"), sessions=(("train", "it+m3"),))
        clips, labels = [], []
        for name in sorted(os.listdir(builder.guided)):
            if name.endswith(".json"):
                sidecar = read_json(os.path.join(builder.guided, name))
                pcm = np.frombuffer(read_bytes(os.path.join(builder.guided, sidecar["wav"]))[44:], "<i2")
                clips.append(pcm.astype(np.float32) / 32768.0)
                labels.append(["STOP", "UNKNOWN", "SILENCE"].index(sidecar["class_name"]))
        cls.raw = np.stack(clips)
        cls.labels = labels
        cls.background = [label == 2 for label in labels]
        cls.sos = cls.trainer.design_band((200, 5000))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def build(self, acoustic):
        raw = self.raw.copy()
        return self.trainer.build_train_tensor(raw, self.labels, self.background, self.sos, acoustic)

    def test_two_builds_are_identical(self):
        first, first_labels = self.build(2)
        second, second_labels = self.build(2)
        np.testing.assert_array_equal(first, second)
        np.testing.assert_array_equal(first_labels, second_labels)

    def test_copy_major_layout(self):
        tensor, labels = self.build(2)
        count = len(self.raw)
        self.assertEqual(tensor.shape, (8 * count, 1, 198, 40))
        self.assertEqual(labels.tolist(), self.labels * 8)
        t = self.trainer
        originals = t.log_mel(t.align_clips(t.band_pass(self.raw, self.sos)))
        np.testing.assert_array_equal(tensor[:count], originals)
        for copy_index in range(1, 8):
            rows = tensor[copy_index * count:(copy_index + 1) * count]
            self.assertTrue(np.all((rows >= 0.0) & (rows <= 1.0)))
            self.assertFalse(np.array_equal(rows, originals))
            np.testing.assert_array_equal(rows.reshape(count, -1).max(axis=1), np.ones(count, dtype=np.float32))

    def test_microphone_variants_do_not_change_other_copies(self):
        with_variants, _ = self.build(2)
        without, _ = self.build(0)
        np.testing.assert_array_equal(with_variants[:len(without)], without)


if __name__ == "__main__":
    unittest.main()
