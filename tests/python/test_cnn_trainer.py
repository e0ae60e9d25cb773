"""The CNN trainer run as the application runs it: training of both networks on small feature runs
written here, its files and printed lines, determinism, argument refusals, and the evaluation mode."""

import hashlib
import json
import math
import os
import shutil
import tempfile
import unittest

import cnn_feature_runs as cr

FLOOR = 23.025850929940457


def parameter_count(architecture, classes):
    convolutions = (1 * 12 * 9 + 12) + (12 * 24 * 9 + 24) + (24 * 32 * 9 + 32)
    if architecture == "snx-cnn-v1":
        return convolutions + 960 * 32 + 32 + 32 * classes + classes
    return convolutions + 288 * 24 + 24 + 24 * classes + classes


def without_time(history):
    return [{key: value for key, value in row.items() if key != "elapsed_s"} for row in history]


class CnnTraining(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.manifest = cr.FeatureRunBuilder().write(os.path.join(cls.tmp.name, "features"))
        cls.augmented = cr.FeatureRunBuilder(copies=2).write(os.path.join(cls.tmp.name, "augmented"))
        cls.runs = {}
        for architecture in ("snx-cnn-v1", "snx-cnn-pool-v2"):
            cls.runs[architecture] = cls.train(architecture, architecture, 4)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def train(cls, name, architecture, epochs, seed=12345, manifest=None, batch=8, learning_rate="0.003"):
        run_dir = os.path.join(cls.tmp.name, name)
        os.makedirs(run_dir)
        arguments = [manifest or cls.manifest, run_dir, "cpu", epochs, batch, learning_rate, seed]
        if architecture:
            arguments.append(architecture)
        return run_dir, cr.run_trainer(*arguments)

    def metrics(self, run_dir):
        with open(os.path.join(run_dir, "metrics.json"), encoding="utf-8") as handle:
            return json.load(handle)

    def test_both_networks_write_their_run(self):
        for architecture, (run_dir, result) in self.runs.items():
            with self.subTest(architecture=architecture):
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(sorted(os.listdir(run_dir)), ["best_model.pt", "metrics.json"])
                metrics = self.metrics(run_dir)
                config = metrics["config"]
                with open(self.manifest, "rb") as handle:
                    manifest_sha = hashlib.sha256(handle.read()).hexdigest()
                with open(os.path.join(run_dir, "best_model.pt"), "rb") as handle:
                    model_sha = hashlib.sha256(handle.read()).hexdigest()
                self.assertEqual(config, {
                    "architecture": architecture, "classes": cr.CLASSES,
                    "parameters": parameter_count(architecture, 3), "input_shape": [1, 149, 40],
                    "input_affine_floor": FLOOR, "backend": "cpu", "epochs": 4, "batch": 8,
                    "learning_rate": 0.003, "seed": 12345, "torch_version": config["torch_version"],
                    "feature_manifest": self.manifest, "feature_manifest_sha256": manifest_sha,
                    "best_epoch": metrics["best"]["epoch"]})
                self.assertEqual(metrics["model_sha256"], model_sha)
                self.assertIs(metrics["test_evaluated"], False)
                self.assertEqual([row["epoch"] for row in metrics["history"]], [1, 2, 3, 4])
                losses = [row["validation_loss"] for row in metrics["history"]]
                self.assertEqual(metrics["best"], metrics["history"][losses.index(min(losses))])
                for row in metrics["history"]:
                    for key in ("train_accuracy", "validation_accuracy"):
                        self.assertTrue(0 <= row[key] <= 1)
                        self.assertAlmostEqual(row[key] * 12 if key[0] == "v" else row[key] * 24,
                                               round(row[key] * 12 if key[0] == "v" else row[key] * 24))
                self.assertLess(metrics["history"][-1]["train_loss"], metrics["history"][0]["train_loss"])
                # The checkpoint holds the best epoch's weights with the same config.
                module = cr.trainer_module()
                checkpoint = module.load_plain_checkpoint(os.path.join(run_dir, "best_model.pt"))
                self.assertEqual(checkpoint["config"], config)
                network = module.build_network(architecture, 3)
                network.load_state_dict(checkpoint["state_dict"], strict=True)

    def test_printed_lines(self):
        run_dir, result = self.runs["snx-cnn-v1"]
        lines = result.stdout.splitlines()
        metrics = self.metrics(run_dir)
        self.assertEqual(lines[:3], [
            "Architecture: snx-cnn-v1 | parameters: %d | device: cpu" % parameter_count("snx-cnn-v1", 3),
            "TRAIN 24 | VALIDATION 12 | TEST reserved 6 (not loaded)",
            "Input: fixed affine (x + 23.02585093) / 23.02585093 | Adam lr=0.003 | batch=8 | seed=12345"])
        for epoch, row in enumerate(metrics["history"], 1):
            block = lines[3 * epoch:3 * epoch + 3]
            eta = row["elapsed_s"] * (4 - epoch) / epoch
            self.assertEqual(block[0], "Epoch %d/4 | train loss %.5f acc %.2f%% | val loss %.5f acc %.2f%% | ETA %.1f s"
                             % (epoch, row["train_loss"], row["train_accuracy"] * 100, row["validation_loss"],
                                row["validation_accuracy"] * 100, eta))
            self.assertEqual(block[1], "SNX_EPOCH %d 4" % epoch)
            self.assertEqual(json.loads(block[2][len("SNX_METRIC "):]), row)
        best = metrics["best"]
        self.assertEqual(lines[15:], [
            "Best epoch %d | validation loss %.5f | validation accuracy %.2f%%"
            % (best["epoch"], best["validation_loss"], best["validation_accuracy"] * 100),
            "Model: " + os.path.join(run_dir, "best_model.pt"),
            "Metrics: " + os.path.join(run_dir, "metrics.json"),
            "SNX_CNN_PASS"])

    def test_same_seed_gives_the_same_epochs(self):
        first = self.metrics(self.runs["snx-cnn-pool-v2"][0])
        run_dir, result = self.train("again", "snx-cnn-pool-v2", 4)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(without_time(self.metrics(run_dir)["history"]), without_time(first["history"]))
        run_dir, result = self.train("other-seed", "snx-cnn-pool-v2", 4, seed=54321)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotEqual(without_time(self.metrics(run_dir)["history"]), without_time(first["history"]))

    def test_default_architecture_one_epoch_and_augmented_run(self):
        run_dir, result = self.train("one-epoch", None, 1, manifest=self.augmented)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("TRAIN 72 | VALIDATION 12 | TEST reserved 6 (not loaded)", result.stdout)
        metrics = self.metrics(run_dir)
        self.assertEqual(metrics["config"]["architecture"], "snx-cnn-v1")
        self.assertEqual(metrics["config"]["best_epoch"], 1)
        self.assertEqual(metrics["best"], metrics["history"][0])

    def test_refused_arguments_leave_the_run_folder_empty(self):
        cases = [(["cpu", 0, 8, "0.001", 1], "Invalid training configuration"),
                 (["cpu", 1001, 8, "0.001", 1], "Invalid training configuration"),
                 (["cpu", "2.5", 8, "0.001", 1], "Invalid training configuration"),
                 (["cpu", 1, 0, "0.001", 1], "Invalid training configuration"),
                 (["cpu", 1, 257, "0.001", 1], "Invalid training configuration"),
                 (["cpu", 1, 8, "0", 1], "Invalid training configuration"),
                 (["cpu", 1, 8, "0.10001", 1], "Invalid training configuration"),
                 (["cpu", 1, 8, "nan", 1], "Invalid training configuration"),
                 (["cpu", 1, 8, "0.001", -1], "Invalid training configuration"),
                 (["cpu", 1, 8, "0.001", 2 ** 31], "Invalid training configuration"),
                 (["gpu", 1, 8, "0.001", 1], "Invalid training configuration"),
                 (["cuda", 1, 8, "0.001", 1], "CUDA requested but unavailable; no fallback"),
                 (["cpu", 1, 8, "0.001", 1, "snx-cnn-v3"], "Unknown architecture: snx-cnn-v3")]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run_dir = tempfile.mkdtemp(dir=self.tmp.name)
                result = cr.run_trainer(self.manifest, run_dir, *arguments)
                self.assertEqual(result.returncode, 1)
                self.assertIn("Traceback", result.stdout)
                self.assertTrue(result.stdout.rstrip().endswith(message), result.stdout)
                self.assertEqual(os.listdir(run_dir), [])

    def test_run_folder_must_exist_and_be_empty(self):
        used = tempfile.mkdtemp(dir=self.tmp.name)
        with open(os.path.join(used, "note.txt"), "w") as handle:
            handle.write("x")
        for run_dir in (used, os.path.join(self.tmp.name, "missing")):
            with self.subTest(run_dir=run_dir):
                result = cr.run_trainer(self.manifest, run_dir, "cpu", 1, 8, "0.001", 1)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stdout.rstrip().endswith("Expected empty training run directory"))
        self.assertEqual(os.listdir(used), ["note.txt"])


class CnnEvaluation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.features = os.path.join(cls.tmp.name, "features")
        cls.manifest = cr.FeatureRunBuilder().write(cls.features)
        cls.run_dir = os.path.join(cls.tmp.name, "run")
        os.makedirs(cls.run_dir)
        result = cr.run_trainer(cls.manifest, cls.run_dir, "cpu", 3, 8, "0.003", 7, "snx-cnn-pool-v2")
        assert result.returncode == 0, result.stdout

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def copy_run(self):
        """A copy of the trained run and its feature run that a case may change."""
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        run_dir = shutil.copytree(self.run_dir, os.path.join(folder, "run"))
        features = shutil.copytree(self.features, os.path.join(folder, "features"))
        return run_dir, os.path.join(features, "manifest.json")

    def test_report_of_the_best_epoch(self):
        result = cr.run_trainer("--evaluate", self.run_dir, self.manifest, "cpu")
        self.assertEqual(result.returncode, 0, result.stdout)
        lines = result.stdout.splitlines()
        self.assertTrue(lines[0].startswith("SNX_VALIDATION {"))
        self.assertTrue(lines[0].isascii())
        report = json.loads(lines[0][len("SNX_VALIDATION "):])
        with open(os.path.join(self.run_dir, "metrics.json")) as handle:
            metrics = json.load(handle)
        best = metrics["best"]
        self.assertEqual(lines[1:], ["Validation only: accuracy %.2f%% | loss %.5f | best epoch %d"
                                     % (best["validation_accuracy"] * 100, best["validation_loss"], best["epoch"]),
                                     "SNX_EVAL_PASS"])
        self.assertEqual(report["classes"], cr.CLASSES)
        self.assertEqual((report["split"], report["best_epoch"], report["run"]), ("validation", best["epoch"], self.run_dir))
        self.assertEqual(report["loss"], best["validation_loss"])
        self.assertEqual(report["accuracy"], best["validation_accuracy"])
        with open(self.manifest) as handle:
            rows = json.load(handle)["splits"]["validation"]["rows"]
        self.assertEqual([(r["sample_id"], r["pcm_sha256"], r["actual"]) for r in report["rows"]],
                         [(r["sample_id"], r["pcm_sha256"], r["class_index"]) for r in rows])
        matrix = [[0] * 3 for _ in range(3)]
        for row in report["rows"]:
            self.assertEqual(len(row["scores"]), 3)
            self.assertAlmostEqual(sum(row["scores"]), 1.0, places=5)
            self.assertEqual(row["predicted"], row["scores"].index(max(row["scores"])))
            self.assertEqual(row["confidence"], row["scores"][row["predicted"]])
            matrix[row["actual"]][row["predicted"]] += 1
        self.assertEqual(report["matrix"], matrix)
        correct = sum(matrix[i][i] for i in range(3))
        self.assertEqual(report["accuracy"], correct / 12)

    def test_test_split_is_never_opened(self):
        run_dir, manifest = self.copy_run()
        os.remove(os.path.join(os.path.dirname(manifest), "test.npy"))
        result = cr.run_trainer("--evaluate", run_dir, manifest, "cpu")
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_refusals(self):
        def other_backend(run_dir, manifest):
            return ["gpu"], "Requested backend unavailable; no fallback"

        def cuda(run_dir, manifest):
            return ["cuda"], "Requested backend unavailable; no fallback"

        def changed_manifest(run_dir, manifest):
            with open(manifest, "a") as handle:
                handle.write(" ")
            return ["cpu"], "Manifest/model checksum mismatch"

        def changed_model(run_dir, manifest):
            with open(os.path.join(run_dir, "best_model.pt"), "ab") as handle:
                handle.write(b"\0")
            return ["cpu"], "Manifest/model checksum mismatch"

        def changed_config(run_dir, manifest):
            path = os.path.join(run_dir, "metrics.json")
            with open(path) as handle:
                metrics = json.load(handle)
            metrics["config"]["seed"] = 8
            with open(path, "w") as handle:
                json.dump(metrics, handle)
            return ["cpu"], "Model metadata mismatch"

        def object_in_checkpoint(run_dir, manifest):
            module = cr.trainer_module()
            path = os.path.join(run_dir, "best_model.pt")
            checkpoint = module.load_plain_checkpoint(path)
            checkpoint["config"] = {"run": shutil.rmtree}
            import torch
            torch.save(checkpoint, path)
            with open(path, "rb") as handle:
                model_sha = hashlib.sha256(handle.read()).hexdigest()
            metrics_path = os.path.join(run_dir, "metrics.json")
            with open(metrics_path) as handle:
                metrics = json.load(handle)
            metrics["model_sha256"] = model_sha
            with open(metrics_path, "w") as handle:
                json.dump(metrics, handle)
            return ["cpu"], "Refused object in checkpoint: shutil.rmtree"

        def crafted_tensors(change, message):
            def case(run_dir, manifest):
                module = cr.trainer_module()
                path = os.path.join(run_dir, "best_model.pt")
                checkpoint = module.load_plain_checkpoint(path)
                change(checkpoint)
                import torch
                torch.save(checkpoint, path)
                with open(path, "rb") as handle:
                    model_sha = hashlib.sha256(handle.read()).hexdigest()
                metrics_path = os.path.join(run_dir, "metrics.json")
                with open(metrics_path) as handle:
                    metrics = json.load(handle)
                metrics["model_sha256"] = model_sha
                with open(metrics_path, "w") as handle:
                    json.dump(metrics, handle)
                return ["cpu"], message
            case.__name__ = change.__name__
            return case

        def stride_zero(checkpoint):
            import torch
            checkpoint["config"] = {"weights": torch.zeros(1).expand(1 << 30)}

        def one_storage_many_times(checkpoint):
            import torch
            base = torch.zeros(1 << 14)
            checkpoint["config"] = {"views": [base[:] for _ in range(4096)]}

        def overlapping_rows(checkpoint):
            import torch
            checkpoint["config"] = {"rows": torch.zeros(2048).as_strided((1000, 32), (1, 1))}

        for case in (other_backend, cuda, changed_manifest, changed_model, changed_config, object_in_checkpoint,
                     crafted_tensors(stride_zero, "Refused tensor layout in checkpoint"),
                     crafted_tensors(one_storage_many_times, "Checkpoint tensors exceed their storages"),
                     crafted_tensors(overlapping_rows, "Refused tensor layout in checkpoint")):
            with self.subTest(case=case.__name__):
                run_dir, manifest = self.copy_run()
                arguments, message = case(run_dir, manifest)
                result = cr.run_trainer("--evaluate", run_dir, manifest, *arguments)
                self.assertEqual(result.returncode, 1)
                self.assertNotIn("SNX_VALIDATION", result.stdout)
                self.assertTrue(result.stdout.rstrip().endswith(message), result.stdout)
                self.assertTrue(os.path.isdir(run_dir))


if __name__ == "__main__":
    unittest.main()
