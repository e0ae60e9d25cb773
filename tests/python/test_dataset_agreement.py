"""One reading of the dataset on both sides of TRAIN: each hostile dataset gets the same verdict from the
application's scan (`snxdata scan --verify`), its TRAIN start check (`snxdata train-check`, the function the
Training tab calls) and the automatic trainer, and every refusal names the file."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import uuid

import sonavex_fixtures as fx

ROLES_REFUSAL = "Invalid session role file."


def raw_sidecar(b, sample_id, text):
    with open(b.sidecar_path(sample_id), "wb") as handle:
        handle.write(text if isinstance(text, bytes) else text.encode("utf-8"))


def sidecar_text(b, sample_id):
    with open(b.sidecar_path(sample_id), encoding="utf-8") as handle:
        return handle.read()


def replaced(b, sample_id, old, new):
    text = sidecar_text(b, sample_id)
    assert old in text, old
    raw_sidecar(b, sample_id, text.replace(old, new, 1))


def one(b, role, class_name="STOP", index=0):
    return b.sample_ids(role, class_name)[index]


# Each case changes a copy of the fixture and returns (listed stem, the scan's issue, the trainer's message);
# stem None: no record is Invalid; message None: the dataset trains.

def unchanged(b):
    return None, None, None


def roles_with_a_repeated_session(b):
    test_session = next(session for session, role in b.roles.items() if role == "test")
    roles = {"S%02d" % i: "train" for i in range(17)}
    roles.update(b.roles)
    members = ['"%s": "%s"' % (session, role) for session, role in roles.items()]
    members.append('"%s": "train"' % test_session)
    with open(os.path.join(b.paths["dataset"], "session_roles.json"), "w") as handle:
        handle.write('{"schema": 1, "roles": {%s}}\n' % ", ".join(members))
    return None, None, 'Invalid session role file: session_roles.json (Duplicate JSON key "%s")' % test_session


def class_id_twice(b):
    sample_id = one(b, "train")
    unknown = b.class_record("UNKNOWN")["id"]
    replaced(b, sample_id, '"class_name"', '"class_id": "%s",\n    "class_name"' % unknown)
    return sample_id, "Invalid metadata", 'Invalid metadata in %s.json (Duplicate JSON key "class_id")' % sample_id


def edited(role, reason=None, **changes):
    def mutate(b):
        sample_id = one(b, role, "UNKNOWN")
        b.edit_sidecar(sample_id, **changes)
        return sample_id, "Invalid metadata", "Invalid metadata in %s.json" % sample_id
    return mutate


def number_text(text, role="validation"):
    def mutate(b):
        sample_id = one(b, role, "SILENCE")
        text_now = sidecar_text(b, sample_id)
        start = text_now.index('"rms_linear": ') + len('"rms_linear": ')
        end = text_now.index(",", start)
        raw_sidecar(b, sample_id, text_now[:start] + text + text_now[end:])
        return sample_id, "Invalid metadata", "Invalid metadata in %s.json (illegal number)" % sample_id
    return mutate


def sidecar_bytes(data, reason):
    def mutate(b):
        sample_id = one(b, "train", "SILENCE", 1)
        raw_sidecar(b, sample_id, data)
        return sample_id, "Invalid metadata", "Invalid metadata in %s.json (%s)" % (sample_id, reason)
    return mutate


def wrong_sample_rate(b):
    sample_id = one(b, "train", "UNKNOWN", 1)
    b.edit_sidecar(sample_id, sample_rate=44100)
    return (sample_id, "PCM format/length differs from metadata",
            "PCM format/length differs from metadata: %s.wav" % sample_id)


def riff_size_8(b):
    sample_id = one(b, "validation")
    with open(b.wav_path(sample_id), "r+b") as handle:
        handle.seek(4)
        handle.write((8).to_bytes(4, "little"))
    return sample_id, "Truncated chunk header", "%s.wav: requires original PCM16 mono 16 kHz, exactly 2 s" % sample_id


def renamed_pair(b, sample_id, new_stem):
    for extension in (".json", ".wav"):
        os.rename(os.path.join(b.guided, sample_id + extension), os.path.join(os.fsencode(b.guided),
                                                                               new_stem + extension.encode()))


def non_utf8_names(b):
    renamed_pair(b, one(b, "train", "STOP", 2), b"bad\xff\xfename")
    return "bad\ufffd\ufffdname", "File name is not valid UTF-8", "File name is not valid UTF-8: bad\\xff\\xfename.json"


def empty_stem(b):
    sample_id = one(b, "train", "UNKNOWN", 2)
    b.edit_sidecar(sample_id, sample_id="", wav=".wav")
    renamed_pair(b, sample_id, b"")
    return "", "Empty sample id", "Empty sample id: .json"


def orphan_wav(b):
    sample_id = one(b, "train", "SILENCE", 2)
    os.remove(b.sidecar_path(sample_id))
    return sample_id, "Missing/unreadable/oversized JSON", "Missing/unreadable/oversized JSON: %s.json" % sample_id


def test_pcm_changed(b):
    """TEST audio is never read by the trainer, so a TEST WAV that no longer matches its sidecar is Invalid
    in the Dataset tab but does not stop TRAIN."""
    sample_id = one(b, "test")
    pcm = b.pcm(sample_id)
    pcm[500] ^= 1
    with open(b.wav_path(sample_id), "wb") as handle:
        handle.write(fx.wav_bytes(pcm))
    return sample_id, "PCM SHA256 mismatch", None


def excluded_invalid(b):
    sample_id = one(b, "train", "UNKNOWN")
    b.edit_sidecar(sample_id, schema=2, excluded=True)
    return sample_id, "Invalid metadata", None


CASES = [
    ("unchanged", unchanged),
    ("A: repeated session in roles", roles_with_a_repeated_session),
    ("B: class_id twice", class_id_twice),
    ("C: schema 2", edited("train", schema=2)),
    ("C: sample_id not the stem", edited("validation", sample_id=str(uuid.uuid4()))),
    ("C: class_id a list", edited("train", class_id=["x"])),
    ("C: NaN", number_text("NaN")),
    ("C: Infinity", number_text("Infinity")),
    ("C: 1e400", number_text("1e400")),
    ("C: integer beyond the float range", number_text("1" + "0" * 400, "train")),
    ("C: wrong sample_rate", wrong_sample_rate),
    ("C: RIFF size 8", riff_size_8),
    ("D: file names not UTF-8", non_utf8_names),
    ("J: empty stem", empty_stem),
    ("E: not JSON", sidecar_bytes(b"{\"schema\": ", "Expecting value")),
    ("E: not UTF-8", sidecar_bytes(b"{\"a\": \"\xff\"}", "illegal UTF8 string")),
    ("E: nested 5000 deep", sidecar_bytes(b"[" * 5000 + b"]" * 5000, "too deeply nested document")),
    ("E: unpaired surrogate", sidecar_bytes(b'{"class_name": "\\ud800STOP"}', "Unpaired surrogate escape in JSON string")),
    ("orphan WAV", orphan_wav),
    ("TEST WAV changed", test_pcm_changed),
    ("Invalid but excluded", excluded_invalid),
]


def snxdata(*args):
    return subprocess.run([fx.tool_path("snxdata"), *args], capture_output=True, text=True, timeout=300)


class DatasetAgreementTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="snx-dataset-agreement-")
        cls.base = fx.small_dataset(os.path.join(cls.tmp, "base"))
        cls.trainer = fx.trainer_module()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def trainer_verdict(self, project_path):
        """The trainer's message, or None when it reads the whole dataset and every TRAIN/VALIDATION clip."""
        try:
            dataset = self.trainer.Dataset(project_path)
            for sample in dataset.samples:
                if sample["role"] != "test":
                    self.trainer.load_clip(sample)
        except self.trainer.TrainerError as error:
            return str(error)
        return None

    def test_scan_train_check_and_trainer_agree(self):
        for number, (name, mutate) in enumerate(CASES):
            with self.subTest(name):
                b = self.base.copy_to(os.path.join(self.tmp, "case-%d" % number))
                stem, issue, message = mutate(b)

                scan = snxdata("scan", b.project_path, "--verify")
                self.assertEqual(scan.returncode, 0, scan.stderr)
                records = [json.loads(line) for line in scan.stdout.splitlines()][:-1]
                invalid = {record["stem"]: record["issue"] for record in records if record["state"] == "Invalid"}
                self.assertEqual(list(invalid), [] if stem is None else [stem])
                if stem is not None:
                    self.assertTrue(invalid[stem].startswith(issue), invalid[stem])

                check = snxdata("train-check", b.project_path)
                self.assertEqual(self.trainer_verdict(b.project_path), message)
                if message is None:
                    self.assertEqual((check.returncode, check.stdout), (0, '{"trainable":true}\n'), check.stderr)
                else:
                    self.assertEqual(check.returncode, 2, check.stdout)
                    expected = ROLES_REFUSAL if stem is None else "%s: %s" % (stem, invalid[stem])
                    self.assertIn(expected, check.stderr)


if __name__ == "__main__":
    unittest.main()
