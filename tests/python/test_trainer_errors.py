"""The automatic trainer refuses bad options and bad datasets with its fixed messages and exit codes,
before writing anything."""

import os
import shutil
import tempfile
import unittest
import uuid

import torch

import sonavex_fixtures as fx


def sidecar_name(sample_id):
    return sample_id + ".json"


def first_and_second(*sample_ids):
    """Sidecar names of two samples in the order the trainer reads them."""
    return ", ".join(sorted(sidecar_name(sample_id) for sample_id in sample_ids))


# Each dataset case changes a copy of the fixture project and returns the expected message.

def unassigned_session(b):
    sample_id = b.add(fx.noise_clip("pink", -50, 3), "SILENCE", str(uuid.uuid4()))
    return "Unassigned session in %s. Assign its role in Recording/Dataset." % sidecar_name(sample_id)


def feedback_in_validation(b):
    session = next(s for s, role in b.roles.items() if role == "validation")
    sample_id = b.add(fx.spoken_clip("stop", "it+m2"), "STOP", session, source="live_feedback")
    return "Live feedback must remain in TRAIN: " + sidecar_name(sample_id)


def feedback_in_test(b):
    session = next(s for s, role in b.roles.items() if role == "test")
    sample_id = b.add(fx.spoken_clip("stop", "it+m2"), "STOP", session, source="live_feedback")
    return "Live feedback must remain in TRAIN: " + sidecar_name(sample_id)


def unknown_class(b):
    sample_id = b.sample_ids("train", "STOP")[0]
    b.edit_sidecar(sample_id, class_id=str(uuid.uuid4()))
    return "Invalid class/sample/checksum in " + sidecar_name(sample_id)


def repeated_sample_id(b):
    existing = b.sample_ids("train", "STOP")[0]
    added = b.add(fx.noise_clip("white", -45, 5), "SILENCE", b.samples[0]["session"])
    b.edit_sidecar(added, sample_id=existing)
    return "Invalid metadata in " + sidecar_name(added)


def short_checksum(b):
    sample_id = b.sample_ids("test", "UNKNOWN")[0]
    b.edit_sidecar(sample_id, pcm_sha256=b.read_sidecar(sample_id)["pcm_sha256"][:63])
    return "Invalid class/sample/checksum in " + sidecar_name(sample_id)


def same_pcm_two_roles(b):
    original = b.sample_ids("train", "UNKNOWN")[0]
    session = next(s for s, role in b.roles.items() if role == "test")
    copy = b.add(b.pcm(original), "UNKNOWN", session)
    return "Identical PCM across session roles: " + first_and_second(original, copy)


def same_pcm_two_classes(b):
    original = b.sample_ids("train", "UNKNOWN")[0]
    copy = b.add(b.pcm(original), "STOP", b.samples[0]["session"])
    return "Identical PCM has conflicting class labels: " + first_and_second(original, copy)


def wav_outside_folder(b):
    sample_id = b.sample_ids("train", "STOP")[0]
    b.edit_sidecar(sample_id, wav="../" + sample_id + ".wav")
    return "Invalid metadata in " + sidecar_name(sample_id)


def missing_test_wav(b):
    sample_id = b.sample_ids("test", "SILENCE")[0]
    os.remove(b.wav_path(sample_id))
    return "Missing or invalid WAV: %s.wav" % sample_id


def moved_outside(b, path):
    """Moves a dataset file or folder out of the dataset and leaves a symbolic link to it in its place."""
    outside = os.path.join(b.root, "outside-" + os.path.basename(path))
    os.rename(path, outside)
    os.symlink(outside, path)


def linked_guided(b):
    moved_outside(b, b.guided)
    return "Symbolic link not supported: guided"


def linked_sidecar(b):
    sample_id = b.sample_ids("train", "STOP")[0]
    moved_outside(b, b.sidecar_path(sample_id))
    return "Symbolic link not supported: " + sidecar_name(sample_id)


def linked_test_wav(b):
    sample_id = b.sample_ids("test", "STOP")[0]
    moved_outside(b, b.wav_path(sample_id))
    return "Symbolic link not supported: %s.wav" % sample_id


def padded_sidecar(b, sample_id, size):
    path = b.sidecar_path(sample_id)
    with open(path, "ab") as handle:
        handle.write(b" " * (size - os.path.getsize(path)))
    return path


def oversized_sidecar(b):
    sample_id = b.sample_ids("validation", "UNKNOWN")[0]
    padded_sidecar(b, sample_id, 65537)
    return "Sidecar larger than 65536 bytes: " + sidecar_name(sample_id)


def sidecar_not_json(b):
    sample_id = b.sample_ids("test", "STOP")[0]
    with open(b.sidecar_path(sample_id), "wb") as handle:
        handle.write(b"{\"schema\": ")
    return "Invalid metadata in %s (Expecting value)" % sidecar_name(sample_id)


def name_not_utf8(b):
    sample_id = b.sample_ids("validation", "STOP")[0]
    for extension in (".json", ".wav"):
        os.rename(os.path.join(b.guided, sample_id + extension),
                  os.path.join(os.fsencode(b.guided), b"\xfe" + extension.encode()))
    return "File name is not valid UTF-8: \\xfe.json"


def class_missing_in(role):
    def mutate(b):
        for sample_id in b.sample_ids(role, "SILENCE"):
            b.edit_sidecar(sample_id, excluded=True)
        return role + ": record every class in independent sessions"
    return mutate


def rewrite_wav(b, sample_id, data):
    with open(b.wav_path(sample_id), "wb") as handle:
        handle.write(data)
    return "%s.wav: requires original PCM16 mono 16 kHz, exactly 2 s" % sample_id


def wav_at_8_khz(b):
    sample_id = b.sample_ids("validation", "STOP")[0]
    return rewrite_wav(b, sample_id, fx.wav_bytes(b.pcm(sample_id), rate=8000))


def wav_stereo(b):
    sample_id = b.sample_ids("train", "UNKNOWN")[1]
    return rewrite_wav(b, sample_id, fx.wav_bytes(b.pcm(sample_id), channels=2))


def wav_one_sample_short(b):
    sample_id = b.sample_ids("train", "SILENCE")[0]
    return rewrite_wav(b, sample_id, fx.wav_bytes(b.pcm(sample_id)[:31999]))


def wav_not_riff(b):
    sample_id = b.sample_ids("train", "SILENCE")[1]
    return rewrite_wav(b, sample_id, b"RIFX" + bytes(64040))


def pcm_changed(b):
    sample_id = b.sample_ids("train", "STOP")[1]
    pcm = b.pcm(sample_id)
    pcm[1000] ^= 1
    with open(b.wav_path(sample_id), "wb") as handle:
        handle.write(fx.wav_bytes(pcm))
    return "PCM checksum mismatch: %s.wav" % sample_id


def vocabulary(change, message="Invalid class vocabulary"):
    def mutate(b):
        change(b.classes)
        b.write()
        return message
    return mutate


def duplicate_folded_name(classes):
    classes.append({"id": str(uuid.uuid4()), "name": "Stop", "type": "command"})


def duplicate_id(classes):
    classes.append({"id": classes[0]["id"], "name": "AVANTI", "type": "command"})


def invalid_type(classes):
    classes.append({"id": str(uuid.uuid4()), "name": "AVANTI", "type": "Command"})


def no_background(classes):
    classes[2]["type"] = "unknown"


DATASET_CASES = [
    ("unassigned session", unassigned_session),
    ("live feedback in VALIDATION", feedback_in_validation),
    ("live feedback in TEST", feedback_in_test),
    ("class not in vocabulary", unknown_class),
    ("repeated sample id", repeated_sample_id),
    ("checksum of 63 characters", short_checksum),
    ("same PCM in TRAIN and TEST", same_pcm_two_roles),
    ("same PCM with two classes", same_pcm_two_classes),
    ("wav outside the folder", wav_outside_folder),
    ("missing TEST wav", missing_test_wav),
    ("linked guided folder", linked_guided),
    ("linked sidecar", linked_sidecar),
    ("linked TEST wav", linked_test_wav),
    ("sidecar of 65537 bytes", oversized_sidecar),
    ("sidecar that is not JSON", sidecar_not_json),
    ("file name not UTF-8", name_not_utf8),
    ("class missing in TRAIN", class_missing_in("train")),
    ("class missing in VALIDATION", class_missing_in("validation")),
    ("8 kHz WAV", wav_at_8_khz),
    ("stereo WAV", wav_stereo),
    ("31999 samples", wav_one_sample_short),
    ("not a RIFF file", wav_not_riff),
    ("PCM changed", pcm_changed),
    ("one class", vocabulary(lambda classes: classes.__delitem__(slice(1, None)))),
    ("513 classes", vocabulary(lambda classes: classes.extend(
        {"id": str(uuid.uuid4()), "name": "C%d" % i, "type": "command"} for i in range(510)))),
    ("names equal under case folding", vocabulary(duplicate_folded_name)),
    ("repeated class id", vocabulary(duplicate_id)),
    ("invalid class type", vocabulary(invalid_type)),
    ("no background class", vocabulary(no_background,
                                       "Vocabulary must include command, UNKNOWN and BACKGROUND classes")),
]

OPTION_CASES = [
    ("epochs 0", ["--epochs", "0"], "Invalid epochs"),
    ("band without range", ["--band", "200"], "Band must be off or low-high in integer Hz"),
    ("band with decimals", ["--band", "200.5-5000"], "Band must be off or low-high in integer Hz"),
    ("band Off", ["--band", "Off"], "Band must be off or low-high in integer Hz"),
    ("band reversed", ["--band", "5000-200"], "Require 20 <= low < high <= 7900 Hz"),
    ("band low 19", ["--band", "19-5000"], "Require 20 <= low < high <= 7900 Hz"),
    ("band high 7901", ["--band", "200-7901"], "Require 20 <= low < high <= 7900 Hz"),
    ("negative acoustic variants", ["--acoustic-variants", "-2"], "Microphone simulation requires raw TRAIN audio"),
]

USAGE_CASES = [
    ("device gpu", ["--device", "gpu"]),
    ("epochs not a number", ["--epochs", "two"]),
    ("one acoustic variant", ["--acoustic-variants", "1"]),
]


class TrainerErrorTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="snx-trainer-errors-")
        cls.base = fx.small_dataset(os.path.join(cls.tmp, "base"))
        cls.runs = 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def fresh(self, name, create=True):
        path = os.path.join(self.tmp, "%s-%d" % (name, TrainerErrorTest.runs))
        TrainerErrorTest.runs += 1
        if create:
            os.mkdir(path)
        return path

    def assert_fails(self, result, message, out):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertTrue(result.stderr.rstrip("\n").endswith(": " + message),
                        "expected %r, got:\n%s" % (message, result.stderr))
        self.assertNotIn("SNX_AUTO_PASS", result.stdout)
        self.assertEqual(os.listdir(out), [])

    def test_bad_datasets(self):
        for name, mutate in DATASET_CASES:
            with self.subTest(name):
                project = self.base.copy_to(self.fresh("project", create=False))
                message = mutate(project)
                out = self.fresh("out")
                self.assert_fails(fx.run_trainer(project.project_path, out, "--epochs", "1"), message, out)

    def test_a_sidecar_of_65536_bytes_is_read(self):
        project = self.base.copy_to(self.fresh("project", create=False))
        sample_id = project.sample_ids("train", "STOP")[0]
        path = padded_sidecar(project, sample_id, 65536)
        self.assertEqual(fx.trainer_module().read_sidecar(path), project.read_sidecar(sample_id))

    def test_bad_options(self):
        for name, options, message in OPTION_CASES:
            with self.subTest(name):
                out = self.fresh("out")
                self.assert_fails(fx.run_trainer(self.base.project_path, out, *options), message, out)

    def test_output_directory_must_exist_and_be_empty(self):
        occupied = self.fresh("occupied")
        open(os.path.join(occupied, "model.json"), "w").close()
        for out in (occupied, os.path.join(self.tmp, "missing"), self.base.project_path):
            with self.subTest(out):
                result = fx.run_trainer(self.base.project_path, out)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.rstrip().endswith(": Output must be an empty existing directory"))
        self.assertEqual(os.listdir(occupied), ["model.json"])

    def test_invalid_command_line_values_exit_2(self):
        for name, options in USAGE_CASES:
            with self.subTest(name):
                out = self.fresh("out")
                result = fx.run_trainer(self.base.project_path, out, *options)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage:", result.stderr)
                self.assertEqual(os.listdir(out), [])

    @unittest.skipIf(torch.cuda.is_available(), "this machine has CUDA")
    def test_cuda_requested_without_cuda(self):
        out = self.fresh("out")
        result = fx.run_trainer(self.base.project_path, out, "--device", "cuda")
        self.assert_fails(result, "CUDA requested but unavailable", out)
        self.assertIn("TRAIN: 18 | per class [6, 6, 6]", result.stdout)

    def test_missing_package_exits_2_with_install_hint(self):
        for module in ("numpy", "scipy", "torch"):
            with self.subTest(module):
                shadow = self.fresh("shadow")
                with open(os.path.join(shadow, module + ".py"), "w") as handle:
                    handle.write("raise ImportError('not installed here')\n")
                out = self.fresh("out")
                env = dict(os.environ, PYTHONPATH=shadow)
                result = fx.run_trainer(self.base.project_path, out, env=env)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, "Missing Python dependency: %s. Install it in %s before training.\n"
                                 % (module, fx.PYTHON))
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
