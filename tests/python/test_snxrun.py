"""The snxrun command: info, classify, features, stream and pack, their error lines, messages and exit
codes, on models written by the independent reference writer and synthesized speech."""

import hashlib
import json
import os
import stat
import subprocess
import tempfile
import unittest

import numpy as np

import snx_reference as ref
from sonavex_fixtures import noise_clip, snxrun_path, speak, spoken_clip, wav_bytes

RECORDS = [("a1b2", "AVANTI", 0), ("c3d4", "ALTRO", 1), ("e5f6", "SILENZIO", 2)]
TYPES = ["command", "unknown", "background"]


def run(*args, stdin=None):
    return subprocess.run([snxrun_path(), *args], input=stdin, capture_output=True, timeout=300)


def json_lines(result):
    return [json.loads(line) for line in result.stdout.decode().splitlines()]


class SnxrunTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.band = ref.butterworth_band(200, 5000)
        cls.clip_model = ref.clip_model_bytes(ref.random_weights(3, 31, scale=0.05), cls.band)
        cls.vcm = cls.path("model.vcm")
        with open(cls.vcm, "wb") as handle:
            handle.write(ref.vcm_bytes(RECORDS, cls.clip_model))
        cls.word = cls.write_wav("word.wav", spoken_clip("avanti"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.tmp.name, name)

    @classmethod
    def write_wav(cls, name, samples, rate=16000, channels=1):
        path = cls.path(name)
        with open(path, "wb") as handle:
            handle.write(wav_bytes(samples, rate, channels))
        return path

    def write_file(self, name, data):
        with open(self.path(name), "wb") as handle:
            handle.write(data)
        return self.path(name)

    # ------------------------------------------------------------------------- info

    def test_info_describes_the_model(self):
        result = run("info", self.vcm)
        self.assertEqual(result.returncode, 0, result.stderr)
        info = json.loads(result.stdout)
        self.assertEqual(info["format"], "VCMODEL2")
        self.assertEqual(info["classes"], [{"id": i, "name": n, "type": TYPES[t]} for i, n, t in RECORDS])
        self.assertEqual(info["filter"], {"enabled": True, "coefficients": self.band})
        self.assertEqual(info["weights"], ref.weight_count(3))

    def test_plain_model_has_a_disabled_filter(self):
        blob = ref.clip_model_bytes(ref.random_weights(2, 1))
        path = self.write_file("plain.vcm", ref.vcm_bytes(RECORDS[:2], blob))
        info = json.loads(run("info", path).stdout)
        self.assertEqual(info["format"], "VCMODEL1")
        self.assertEqual(info["filter"], {"enabled": False, "coefficients": [0.0] * 10})

    # ------------------------------------------------------------------------- errors

    def test_a_model_that_fails_to_load_prints_the_engine_message(self):
        good = ref.vcm_bytes(RECORDS, self.clip_model)
        flipped = bytearray(good)
        flipped[40] ^= 1
        cases = {
            "VCM checksum mismatch": bytes(flipped),
            "Unsupported VCM format": good[:15],
            "VCM size mismatch": good[:-1],
            "Invalid or duplicate class": ref.vcm_bytes([RECORDS[0], RECORDS[0], RECORDS[2]], self.clip_model),
            "Weights/class count mismatch": ref.vcm_bytes(RECORDS[:2], self.clip_model),
        }
        for message, data in cases.items():
            with self.subTest(message=message):
                path = self.write_file("broken.vcm", data)
                for args in (("info", path), ("classify", path, self.word),
                             ("features", path, self.word, self.path("x.f32")), ("stream", path, self.word)):
                    result = run(*args)
                    self.assertEqual(result.returncode, 2, args)
                    self.assertEqual(result.stderr.decode(), message + "\n")
                    self.assertEqual(result.stdout, b"")

    def test_usage_errors_exit_64_with_the_usage_text(self):
        for args in ((), ("frobnicate",), ("info",), ("classify", self.vcm), ("features", self.vcm, self.word),
                     ("classify", "--threshold", "high", self.vcm, self.word),
                     ("classify", "--threshold", "1.5", self.vcm, self.word),
                     ("stream", "--loud", self.vcm, "-"), ("pack", self.tmp.name)):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 64)
                self.assertIn("Usage:", result.stderr.decode())
                self.assertEqual(result.stdout, b"")

    # ------------------------------------------------------------------------- classify

    def test_classify_reports_bad_files_and_goes_on(self):
        garbage = self.write_file("garbage.wav", b"RIFF....not a wave file at all")
        stereo = self.write_wav("stereo.wav", np.zeros(64000, dtype=np.int16), channels=2)
        short = self.write_wav("short.wav", np.zeros(31999, dtype=np.int16))
        fast = self.write_wav("fast.wav", np.zeros(32000, dtype=np.int16), rate=22050)
        result = run("classify", self.vcm, garbage, stereo, self.word, short, fast)
        self.assertEqual(result.returncode, 1)
        lines = json_lines(result)
        self.assertEqual([line["file"] for line in lines], [garbage, stereo, self.word, short, fast])
        self.assertEqual(set(lines[0]), {"file", "error"})
        self.assertTrue(lines[0]["error"])
        for line in (lines[1], lines[3], lines[4]):
            self.assertEqual(line, {"file": line["file"], "error": "Requires PCM16 mono 16 kHz, exactly 2 seconds."})
        expected = {"file", "class_id", "class_name", "class_type", "class_index", "score", "rms", "accepted",
                    "reason", "reason_text", "probabilities", "logits", "elapsed_ms", "total_ms"}
        self.assertEqual(set(lines[2]), expected)
        self.assertGreaterEqual(lines[2]["total_ms"], lines[2]["elapsed_ms"])

    def test_classify_applies_threshold_and_minimum_level(self):
        base = json_lines(run("classify", self.vcm, self.word))[0]
        top = base["class_index"]
        self.assertEqual(base["class_id"], RECORDS[top][0])
        self.assertEqual(base["class_type"], TYPES[RECORDS[top][2]])
        strict = json_lines(run("classify", "--threshold", "1", "--min-level", "0.9", self.vcm, self.word))[0]
        lenient = json_lines(run("classify", "--threshold", "0", "--min-level", "0", self.vcm, self.word))[0]
        if RECORDS[top][2] == 0:
            self.assertEqual((strict["reason"], strict["reason_text"]), (4, "Level too low"))
            self.assertEqual((lenient["reason"], lenient["accepted"]), (0, True))
        else:
            kind = RECORDS[top][2]
            self.assertEqual(strict["reason"], 1 if kind == 1 else 2)
            self.assertEqual(lenient["reason"], strict["reason"])
        self.assertEqual(strict["probabilities"], lenient["probabilities"])

    def test_features_refuses_a_wrong_clip(self):
        short = self.write_wav("short2.wav", np.zeros(16000, dtype=np.int16))
        out = self.path("never.f32")
        result = run("features", self.vcm, short, out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), "Requires PCM16 mono 16 kHz, exactly 2 seconds.\n")
        self.assertFalse(os.path.exists(out))

    # ------------------------------------------------------------------------- stream

    def stream_audio(self):
        """8 s: three words over quiet noise, starting at 1.5 s, 4 s and 6.2 s."""
        audio = np.concatenate([noise_clip("pink", -60.0, i) for i in range(4)]).astype(np.int32)
        for start, text in ((24000, "avanti"), (64000, "destra"), (99200, "stop")):
            speech = speak(text)
            audio[start:start + len(speech)] += speech
        return np.clip(audio, -32768, 32767).astype(np.int16)

    def test_stream_finds_each_word_once(self):
        audio = self.stream_audio()
        path = self.write_wav("stream.wav", audio)
        result = run("stream", self.vcm, path)
        self.assertEqual(result.returncode, 0, result.stderr)
        *decisions, summary = json_lines(result)
        self.assertEqual(len(decisions), 3)
        for decision, start in zip(decisions, (24000, 64000, 99200)):
            self.assertIn(decision["event"], ("decision", "accepted"))
            self.assertLess(abs(decision["segment_start"] - start), 800)
            self.assertGreater(decision["segment_end"], decision["segment_start"])
            self.assertGreaterEqual(decision["stream_sample"] - decision["segment_end"], 4800)
            self.assertEqual(decision["event"] == "accepted", decision["accepted"])
        self.assertEqual(summary["samples"], len(audio))
        self.assertEqual(summary["decisions"], 3)
        self.assertEqual(summary["events"], sum(d["event"] == "accepted" for d in decisions))
        self.assertGreater(summary["noise_floor"], 0)

        piped = run("stream", self.vcm, "-", stdin=audio.astype("<i2").tobytes())
        self.assertEqual(piped.returncode, 0, piped.stderr)
        without_time = [{k: v for k, v in line.items() if k != "elapsed_ms"} for line in json_lines(piped)]
        self.assertEqual(without_time, [{k: v for k, v in line.items() if k != "elapsed_ms"}
                                        for line in json_lines(run("stream", self.vcm, path))])

    def test_periodic_stream_decides_every_hop(self):
        audio = self.stream_audio()
        result = run("stream", "--periodic", "--threshold", "0.5", self.vcm, "-", stdin=audio.tobytes() + b"\x01")
        self.assertEqual(result.returncode, 0, result.stderr)
        *decisions, summary = json_lines(result)
        expected = (len(audio) - 32000) // 1600 + 1
        self.assertEqual(len(decisions), expected)
        self.assertEqual([d["stream_sample"] for d in decisions], [32000 + 1600 * i for i in range(expected)])
        self.assertEqual(summary["samples"], len(audio))
        self.assertEqual(summary["short_drops"], 0)

    def test_stream_refuses_other_formats(self):
        stereo = self.write_wav("stereo_stream.wav", np.zeros(64000, dtype=np.int16), channels=2)
        result = run("stream", "--no-calibration", self.vcm, stereo)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), "Requires PCM16 mono 16 kHz.\n")

    # ------------------------------------------------------------------------- pack

    def write_package(self, name, clip_model=None, edit=None):
        clip_model = self.clip_model if clip_model is None else clip_model
        folder = self.path(name)
        os.makedirs(folder, exist_ok=True)
        meta = {
            "model": "SNX-aligned-cnn-v1",
            "classes": [n for _, n, _ in RECORDS],
            "class_records": [{"id": i, "name": n, "type": TYPES[t]} for i, n, t in RECORDS],
            "sample_rate": 16000,
            "input_samples": 32000,
            "weights_sha256": hashlib.sha256(clip_model).hexdigest(),
        }
        if edit:
            edit(meta)
        with open(os.path.join(folder, "model.json"), "w", encoding="utf-8") as handle:
            json.dump(meta, handle, indent=2)
        with open(os.path.join(folder, "kova_clip_model.bin"), "wb") as handle:
            handle.write(clip_model)
        return folder

    def test_pack_writes_the_vcm_of_a_package(self):
        folder = self.write_package("package")
        out = self.path("packed.vcm")
        result = run("pack", folder, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as handle:
            self.assertEqual(handle.read(), ref.vcm_bytes(RECORDS, self.clip_model))

    def test_pack_checks_the_package(self):
        other = ref.clip_model_bytes(ref.random_weights(2, 5))
        def swap_names(meta):
            meta["class_records"][0]["name"], meta["class_records"][1]["name"] = "ALTRO", "AVANTI"
        def two_records(meta):
            meta["classes"] = meta["classes"][:2]
            meta["class_records"] = meta["class_records"][:2]
        def repeated_id(meta):
            meta["class_records"][2]["id"] = "a1b2"
        def wrong_type(meta):
            meta["class_records"][1]["type"] = "noise"
        def unpaired_surrogate(meta):
            meta["classes"][0] = meta["class_records"][0]["name"] = "\ud800" + meta["classes"][0]
        cases = [
            ("Invalid model metadata or SHA256", dict(edit=lambda m: m.update(weights_sha256="0" * 64))),
            ("Invalid model metadata or SHA256", dict(edit=lambda m: m.update(sample_rate=8000))),
            ("Invalid model metadata or SHA256", dict(edit=lambda m: m["classes"].pop())),
            ("Invalid model metadata or SHA256", dict(edit=unpaired_surrogate)),
            ("Invalid class records", dict(edit=swap_names)),
            ("Invalid class records", dict(edit=repeated_id)),
            ("Invalid class records", dict(edit=wrong_type)),
            ("Class count mismatch", dict(clip_model=other, edit=None)),
            ("Class count mismatch", dict(edit=two_records)),
            ("Nonfinite weights", dict(clip_model=self.clip_model[:200] + b"\xff\xff\xff\x7f" + self.clip_model[204:])),
        ]
        for index, (message, options) in enumerate(cases):
            with self.subTest(message=message, index=index):
                folder = self.write_package("bad%d" % index, **options)
                out = self.path("bad%d.vcm" % index)
                result = run("pack", folder, out)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode(), message + "\n")
                self.assertFalse(os.path.exists(out))

    def test_pack_of_a_modified_weights_file_fails_the_checksum(self):
        folder = self.write_package("modified")
        with open(os.path.join(folder, "kova_clip_model.bin"), "r+b") as handle:
            handle.seek(1000)
            byte = handle.read(1)
            handle.seek(1000)
            handle.write(bytes([byte[0] ^ 1]))
        result = run("pack", folder, self.path("modified.vcm"))
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.decode(), "Invalid model metadata or SHA256\n")

    def test_pack_names_the_files_it_could_not_read(self):
        missing = self.path("no-such-package")
        oversized = self.write_package("oversized")
        with open(os.path.join(oversized, "model.json"), "r+b") as handle:
            handle.truncate(16777217)
        piped = self.write_package("piped")
        os.remove(os.path.join(piped, "model.json"))
        os.mkfifo(os.path.join(piped, "model.json"))
        cases = [
            (missing, ["%s/model.json: No such file or directory" % missing,
                       "%s/kova_clip_model.bin: No such file or directory" % missing]),
            (oversized, ["%s/model.json: larger than 16777216 bytes" % oversized]),
            (piped, ["%s/model.json: Not a regular file" % piped]),
        ]
        for folder, problems in cases:
            with self.subTest(folder=folder):
                result = run("pack", folder, self.path("unread.vcm"))
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines(), ["Invalid model metadata or SHA256", *problems])
                self.assertFalse(os.path.exists(self.path("unread.vcm")))

    # ------------------------------------------------------------------------- files that are not regular

    def test_a_pipe_as_model_is_refused_without_waiting_for_a_writer(self):
        pipe = self.path("model.pipe")
        os.mkfifo(pipe)
        for args in (("info", pipe), ("classify", pipe, self.word), ("features", pipe, self.word, self.path("p.f32")),
                     ("stream", pipe, self.word)):
            with self.subTest(command=args[0]):
                result = subprocess.run([snxrun_path(), *args], capture_output=True, timeout=20)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode(), "Cannot read %s: Not a regular file\n" % pipe)

    def make_node(self, kind, path):
        """A pipe, a folder, a character device (root only; None elsewhere) or a link to a pipe at path."""
        if kind == "pipe":
            os.mkfifo(path)
        elif kind == "folder":
            os.mkdir(path)
        elif kind == "device":
            try:
                os.mknod(path, stat.S_IFCHR | 0o644, os.makedev(1, 3))
            except PermissionError:
                return None
        else:
            os.mkfifo(path + ".target")
            os.symlink(path + ".target", path)
        return stat.S_IFMT(os.stat(path).st_mode)

    def test_pack_never_replaces_a_node_that_is_not_a_regular_file(self):
        folder = self.write_package("package_for_nodes")
        for kind in ("pipe", "folder", "device", "link to a pipe"):
            with self.subTest(kind=kind):
                out = self.path("node-" + kind.replace(" ", "-"))
                node_type = self.make_node(kind, out)
                if node_type is None:
                    continue
                result = run("pack", folder, out)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "Cannot write VCM: %s exists and is not a regular file\n" % out)
                self.assertEqual(stat.S_IFMT(os.stat(out).st_mode), node_type)

    # ------------------------------------------------------------------------- durability

    def traced_pack(self, out, *strace_options):
        folder = self.write_package("package_for_sync")
        trace = self.path("trace.txt")
        result = subprocess.run(["strace", "-f", "-o", trace, "-e", "trace=fdatasync,fsync,linkat,rename,renameat,renameat2",
                                 *strace_options, snxrun_path(), "pack", folder, out],
                                capture_output=True, timeout=120)
        with open(trace, encoding="utf-8") as handle:
            calls = [line.split(None, 1)[1].split("(", 1)[0] for line in handle if "(" in line and "+++" not in line]
        return result, calls

    def test_pack_syncs_the_file_before_and_its_folder_after_the_rename(self):
        out = self.path("synced.vcm")
        result, calls = self.traced_pack(out)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The new file gets its name by a link (an unnamed temporary file) or a rename, whichever the
        # file system allows; the last of them puts it in place.
        commit = max(i for i, call in enumerate(calls) if call in ("linkat", "rename", "renameat", "renameat2"))
        self.assertIn("fdatasync", calls[:commit])
        self.assertIn("fsync", calls[commit:])

    def test_a_failed_sync_is_reported_and_keeps_the_previous_file(self):
        out = self.path("previous.vcm")
        cases = [("fdatasync", "Cannot write VCM: Cannot sync %s: Input/output error" % out, b"previous contents"),
                 ("fsync", "Cannot write VCM: Cannot sync folder %s: Input/output error" % self.tmp.name, None)]
        for call, message, kept in cases:
            with self.subTest(call=call):
                with open(out, "wb") as handle:
                    handle.write(b"previous contents")
                result, _ = self.traced_pack(out, "-e", "inject=%s:error=EIO" % call)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.decode().startswith(message), result.stderr)
                if kept is not None:
                    with open(out, "rb") as handle:
                        self.assertEqual(handle.read(), kept)
                leftovers = [name for name in os.listdir(self.tmp.name) if name.startswith("previous.vcm.")]
                self.assertEqual(leftovers, [])

    # ------------------------------------------------------------------------- overflowing networks

    def test_a_network_that_overflows_is_never_accepted(self):
        weights = np.zeros(ref.weight_count(3), dtype=np.float32)
        weights[-10680:] = ref.random_weights(3, 1)[-10680:]
        weights[22160:22192] = 3e38
        weights[22192:22224] = np.where(np.arange(32) % 2, -3e38, 3e38)
        path = self.write_file("overflow.vcm", ref.vcm_bytes(RECORDS, ref.clip_model_bytes(weights)))
        line = json_lines(run("classify", "--threshold=0", "--min-level=0", path, self.word))[0]
        self.assertEqual((line["accepted"], line["reason"], line["reason_text"]),
                         (False, 3, "Below confidence threshold"))
        self.assertIsNone(line["score"])
        stream = run("stream", "--periodic", "--threshold=0", path, "-", stdin=self.stream_audio().tobytes())
        *decisions, summary = json_lines(stream)
        self.assertGreater(len(decisions), 0)
        self.assertEqual({d["event"] for d in decisions}, {"decision"})
        self.assertEqual(summary["events"], 0)

    # ------------------------------------------------------------------------- arguments

    def test_options_take_their_value_after_an_equals_sign(self):
        spaced = json_lines(run("classify", "--threshold", "1", "--min-level", "0.9", self.vcm, self.word))[0]
        joined = json_lines(run("classify", "--threshold=1", "--min-level=0.9", self.vcm, self.word))[0]
        self.assertIn(joined["reason"], (1, 2, 4))
        self.assertEqual({k: v for k, v in joined.items() if not k.endswith("_ms")},
                         {k: v for k, v in spaced.items() if not k.endswith("_ms")})

    def test_help_prints_the_usage_on_standard_output(self):
        for args in (("--help",), ("-h",), ("classify", "--help"), ("stream", "-h", self.vcm, "-")):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.decode().startswith("Usage:"))
                self.assertEqual(result.stderr, b"")

    def test_an_odd_trailing_byte_on_standard_input_is_reported(self):
        audio = np.zeros(20000, dtype="<i2").tobytes()
        for tail, message in ((b"", ""), (b"\x01", "Ignored the last byte of standard input: an odd byte is not "
                                                     "a whole PCM16 sample.\n")):
            with self.subTest(tail=tail):
                result = run("stream", self.vcm, "-", stdin=audio + tail)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), message)
                self.assertEqual(json_lines(result)[-1]["samples"], 20000)


if __name__ == "__main__":
    unittest.main()
