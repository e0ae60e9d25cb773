"""snxrun eval on clip sets and streams with known answers, and the sets it refuses.

The model here has a network whose weights are all zero except the last bias, so it decides every clip
as AVANTI with a fixed confidence: which clips count as correct, accepted, missed or falsely accepted
then follows from the labels alone."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import snx_reference as ref
from sonavex_fixtures import CLIP_SAMPLES, SAMPLE_RATE, noise_clip, snxrun_path, spoken_clip, wav_bytes

RECORDS = [("id-avanti", "AVANTI", 0), ("id-stop", "STOP", 0), ("id-altro", "ALTRO", 1),
           ("id-silenzio", "SILENZIO", 2)]
AVANTI_CONFIDENCE = float(np.exp(8.0) / (np.exp(8.0) + 3.0))


def constant_model_bytes(logit=8.0):
    """Every decision is AVANTI (class 0) with AVANTI_CONFIDENCE (with the default logit)."""
    weights = ref.random_weights(len(RECORDS), 1)
    weights[:22192 + 33 * len(RECORDS)] = 0.0
    weights[22192 + 32 * len(RECORDS)] = logit
    return ref.vcm_bytes(RECORDS, ref.clip_model_bytes(weights))


def run(*args):
    return subprocess.run([snxrun_path(), *args], capture_output=True, text=True, timeout=300)


def lines_of(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


class EvalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.vcm = os.path.join(cls.tmp.name, "constant.vcm")
        with open(cls.vcm, "wb") as handle:
            handle.write(constant_model_bytes())
        cls.word = spoken_clip("avanti")
        cls.quiet = np.zeros(CLIP_SAMPLES, dtype=np.int16)  # below the minimum level: never accepted

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def make_set(self, name, files, lists):
        """A set folder with the given WAVs (name -> samples or raw bytes) and list files (name -> text)."""
        folder = os.path.join(self.tmp.name, name)
        os.makedirs(folder)
        for file_name, content in files.items():
            with open(os.path.join(folder, file_name), "wb") as handle:
                handle.write(content if isinstance(content, bytes) else wav_bytes(content))
        for file_name, text in lists.items():
            with open(os.path.join(folder, file_name), "w", encoding="utf-8") as handle:
                handle.write(text)
        return folder

    def clip_set(self, name):
        files = {"a1.wav": self.word, "a2.wav": self.word, "s1.wav": self.word, "u1.wav": self.word,
                 "u2.wav": self.quiet, "n1.wav": noise_clip("pink", -30), "n2.wav": self.quiet}
        labels = ("# file, class\na1.wav\tAVANTI\na2.wav\tAVANTI\n\ns1.wav\tSTOP\nu1.wav\tALTRO\r\n"
                  "u2.wav\tALTRO\nn1.wav\tSILENZIO\nn2.wav\tSILENZIO\n")
        return self.make_set(name, files, {"labels.tsv": labels})

    # ------------------------------------------------------------------------- clip sets

    def test_clip_set_scores(self):
        folder = self.clip_set("clips")
        for threshold, accepting in ((None, True), ("0.9999", False)):
            with self.subTest(threshold=threshold):
                options = [] if threshold is None else ["--threshold=" + threshold]
                result = run("eval", *options, self.vcm, folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                *clips, summary = lines_of(result)
                self.assertEqual([os.path.basename(c["file"]) for c in clips],
                                 ["a1.wav", "a2.wav", "s1.wav", "u1.wav", "u2.wav", "n1.wav", "n2.wav"])
                self.assertEqual([c["correct"] for c in clips], [True, True] + [False] * 5)
                self.assertEqual([c["label"] for c in clips][2:4], ["STOP", "ALTRO"])
                self.assertEqual(summary["set"], "clips")
                self.assertEqual(summary["clips"], 7)
                self.assertAlmostEqual(summary["top1"], 2 / 7)
                self.assertEqual(summary["classes"], ["AVANTI", "STOP", "ALTRO", "SILENZIO"])
                self.assertEqual(summary["confusion"], [[2, 0, 0, 0], [1, 0, 0, 0], [2, 0, 0, 0], [2, 0, 0, 0]])
                per_class = {entry["class"]: entry for entry in summary["per_class"]}
                self.assertEqual(per_class["AVANTI"]["accepted_correct"], 1.0 if accepting else 0.0)
                self.assertEqual(per_class["STOP"], {"class": "STOP", "clips": 1, "top1": 0.0,
                                                     "accepted": 1.0 if accepting else 0.0, "accepted_correct": 0.0})
                self.assertEqual((summary["unknown_clips"], summary["background_clips"]), (2, 2))
                self.assertEqual(summary["unknown_accepted"], 0.5 if accepting else 0.0)
                self.assertEqual(summary["background_accepted"], 0.5 if accepting else 0.0)

    def test_clip_lines_agree_with_classify(self):
        folder = self.clip_set("agree")
        *clips, _ = lines_of(run("eval", self.vcm, folder))
        classified = lines_of(run("classify", self.vcm, *[clip["file"] for clip in clips]))
        for clip, single in zip(clips, classified):
            self.assertEqual((clip["class_index"], clip["accepted"], clip["reason"]),
                             (single["class_index"], single["accepted"], single["reason"]))
            self.assertAlmostEqual(clip["score"], AVANTI_CONFIDENCE, places=5)

    def test_a_class_without_clips_has_no_shares(self):
        folder = self.make_set("one", {"a.wav": self.word}, {"labels.tsv": "a.wav\tAVANTI\n"})
        summary = lines_of(run("eval", self.vcm, folder))[-1]
        self.assertEqual(summary["unknown_clips"], 0)
        self.assertIsNone(summary["unknown_accepted"])
        self.assertIsNone(summary["per_class"][1]["top1"])

    # ------------------------------------------------------------------------- streams

    def stream_set(self, name):
        """Bursts of speech at 3, 6, 9 and 12 s in 16 s of faint noise. Labelled: the first AVANTI, the
        second STOP, the third ALTRO, the fourth nothing; an AVANTI is labelled at 14 s where all is quiet."""
        word = spoken_clip("avanti", start=0)
        length = int(np.max(np.flatnonzero(word))) + 1
        stream = np.concatenate([noise_clip("white", -70, i) for i in range(8)]).astype(np.int32)
        for second in (3, 6, 9, 12):
            stream[second * SAMPLE_RATE:second * SAMPLE_RATE + length] += word[:length]
        stream = np.clip(stream, -32768, 32767).astype(np.int16)
        end = 3 + length / SAMPLE_RATE
        words = "".join("%g\t%g\t%s\n" % (start, start + end - 3, label)
                        for start, label in ((3, "AVANTI"), (6, "STOP"), (9, "ALTRO"), (14, "AVANTI")))
        return self.make_set(name, {"stream.wav": stream}, {"words.tsv": words}), len(stream)

    def test_stream_misses_and_false_accepts(self):
        folder, samples = self.stream_set("stream")
        result = run("eval", self.vcm, folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        *events, summary = lines_of(result)
        self.assertEqual([e["event"] for e in events],
                         ["detected", "false_accept", "false_accept", "false_accept", "missed", "missed"])
        self.assertEqual([e["class_name"] for e in events[-2:]], ["STOP", "AVANTI"])
        self.assertEqual(events[-1]["start"], 14.0)
        hours = samples / SAMPLE_RATE / 3600.0
        self.assertEqual(summary["set"], "stream")
        self.assertAlmostEqual(summary["seconds"], samples / SAMPLE_RATE)
        self.assertEqual((summary["commands"], summary["misses"], summary["false_accepts"]), (3, 2, 3))
        self.assertAlmostEqual(summary["miss_rate"], 2 / 3)
        self.assertAlmostEqual(summary["false_accepts_per_hour"], 3 / hours)

    def test_stream_events_are_those_of_the_stream_command(self):
        folder, _ = self.stream_set("same")
        for options in ([], ["--periodic"], ["--no-calibration"]):
            with self.subTest(options=options):
                streamed = [line for line in lines_of(run("stream", *options, self.vcm,
                                                          os.path.join(folder, "stream.wav")))
                            if line.get("event") == "accepted"]
                *events, summary = lines_of(run("eval", *options, self.vcm, folder))
                accepted = [e for e in events if e["event"] in ("detected", "false_accept")]
                self.assertEqual([e["stream_sample"] for e in accepted], [e["stream_sample"] for e in streamed])
                self.assertEqual(summary["false_accepts"], sum(e["event"] == "false_accept" for e in events))
                self.assertEqual(summary["misses"], sum(e["event"] == "missed" for e in events))
                self.assertEqual(events[0]["event"], "detected")

    def test_a_threshold_above_the_confidence_misses_every_command(self):
        folder, _ = self.stream_set("strict")
        *events, summary = lines_of(run("eval", "--threshold", "0.99999", self.vcm, folder))
        self.assertEqual([e["event"] for e in events], ["missed"] * 3)
        self.assertEqual((summary["miss_rate"], summary["false_accepts"], summary["false_accepts_per_hour"]),
                         (1.0, 0, 0.0))

    def test_several_streams_add_up(self):
        """Two recordings, each with its own words list: events name their file, the summary adds up."""
        folder, samples = self.stream_set("several")
        with open(os.path.join(folder, "stream.wav"), "rb") as handle:
            audio = handle.read()
        os.rename(os.path.join(folder, "words.tsv"), os.path.join(folder, "first.tsv"))
        with open(os.path.join(folder, "second.wav"), "wb") as handle:
            handle.write(audio)
        with open(os.path.join(folder, "second.tsv"), "w", encoding="utf-8") as handle:
            handle.write("3\t4\tSTOP\n")
        with open(os.path.join(folder, "streams.tsv"), "w", encoding="utf-8") as handle:
            handle.write("# recording, words\nstream.wav\tfirst.tsv\nsecond.wav\tsecond.tsv\n")
        result = run("eval", self.vcm, folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        *events, summary = lines_of(result)
        self.assertEqual([(os.path.basename(e["file"]), e["event"]) for e in events],
                         [("stream.wav", "detected")] + [("stream.wav", "false_accept")] * 3
                         + [("stream.wav", "missed")] * 2 + [("second.wav", "false_accept")] * 4
                         + [("second.wav", "missed")])
        # The second recording starts a new stream: its events count samples from its own start.
        self.assertEqual([e["stream_sample"] for e in events[:4]], [e["stream_sample"] for e in events[6:10]])
        self.assertEqual((summary["streams"], summary["commands"], summary["misses"], summary["false_accepts"]),
                         (2, 4, 3, 7))
        self.assertAlmostEqual(summary["seconds"], 2 * samples / SAMPLE_RATE)
        self.assertAlmostEqual(summary["false_accepts_per_hour"], 7 / (2 * samples / SAMPLE_RATE / 3600.0))

    def test_a_stream_longer_than_the_whole_file_limit(self):
        """40 minutes of silence (a sparse file of 77 MB) is read block by block by stream and eval."""
        folder = os.path.join(self.tmp.name, "long")
        os.makedirs(folder)
        samples = 40 * 60 * SAMPLE_RATE
        path = os.path.join(folder, "stream.wav")
        with open(path, "wb") as handle:
            handle.write(wav_bytes(np.zeros(1, dtype=np.int16))[:40] + (2 * samples).to_bytes(4, "little"))
            handle.truncate(44 + 2 * samples)
            handle.seek(4)
            handle.write((36 + 2 * samples).to_bytes(4, "little"))
        with open(os.path.join(folder, "words.tsv"), "w", encoding="utf-8") as handle:
            handle.write("2399\t2399.5\tAVANTI\n")
        result = run("eval", "--no-calibration", self.vcm, folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        missed, summary = lines_of(result)
        self.assertEqual((missed["event"], missed["start"]), ("missed", 2399.0))
        self.assertEqual((summary["seconds"], summary["misses"], summary["false_accepts"]), (2400.0, 1, 0))
        streamed = lines_of(run("stream", "--no-calibration", self.vcm, path))
        self.assertEqual(streamed[-1]["samples"], samples)

    def test_clip_lines_do_not_depend_on_the_number_of_jobs(self):
        folder = self.clip_set("jobs")
        outputs = []
        for jobs in ("1", "2", "5"):
            result = run("eval", "--jobs", jobs, self.vcm, folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            outputs.append([{k: v for k, v in line.items() if k != "elapsed_ms"} for line in lines_of(result)])
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(outputs[0], outputs[2])

    def test_the_first_unreadable_clip_in_list_order_is_reported(self):
        files = {"c%02d.wav" % i: self.word for i in range(12)}
        files["c07.wav"] = self.word[:100]
        files["c09.wav"] = b"RIFF...."
        labels = "".join("c%02d.wav\tAVANTI\n" % i for i in range(12))
        folder = self.make_set("first_bad", files, {"labels.tsv": labels})
        for jobs in ("1", "2", "4"):
            with self.subTest(jobs=jobs):
                result = run("eval", "--jobs", jobs, self.vcm, folder)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertIn("c07.wav: Requires PCM16 mono 16 kHz, exactly 2 seconds.", result.stderr)

    # ------------------------------------------------------------------------- threshold sweep

    THRESHOLDS = [0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9] + [0.91 + 0.01 * i for i in range(9)] + [0.995, 0.999]

    def test_clip_sweep_gives_the_known_curve(self):
        """Every clip is AVANTI at AVANTI_CONFIDENCE (0.99899): below that every loud clip is accepted,
        at 0.999 none is. Command clips: a1, a2 (AVANTI) and s1 (STOP, accepted as AVANTI: a wrong accept)."""
        folder = self.clip_set("sweep_clips")
        for jobs in ("1", "3"):
            result = run("eval", "--sweep", "--jobs", jobs, self.vcm, folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            rows = lines_of(result)
            self.assertEqual([row["threshold"] for row in rows], [np.float32(t) for t in self.THRESHOLDS])
            for row in rows:
                below = row["threshold"] < AVANTI_CONFIDENCE
                self.assertEqual(row["set"], "clips")
                self.assertEqual((row["commands"], row["unknown_clips"], row["background_clips"]), (3, 2, 2))
                self.assertAlmostEqual(row["accepted_correct"], 2 / 3 if below else 0.0)
                self.assertAlmostEqual(row["wrong_accepts"], 1 / 3 if below else 0.0)
                self.assertEqual((row["unknown_accepted"], row["background_accepted"]),
                                 (0.5, 0.5) if below else (0.0, 0.0))
            self.assertEqual(sum(row["threshold"] < AVANTI_CONFIDENCE for row in rows), len(rows) - 1)

    def test_a_sweep_row_agrees_with_eval_at_that_threshold(self):
        folder = self.clip_set("sweep_agree")
        rows = lines_of(run("eval", "--sweep", self.vcm, folder))
        for row in (rows[0], rows[-1]):
            summary = lines_of(run("eval", "--threshold", repr(row["threshold"]), self.vcm, folder))[-1]
            self.assertEqual(row["unknown_accepted"], summary["unknown_accepted"])
            self.assertEqual(row["background_accepted"], summary["background_accepted"])
            per_class = {entry["class"]: entry for entry in summary["per_class"]}
            self.assertAlmostEqual(row["accepted_correct"],
                                   (per_class["AVANTI"]["accepted_correct"] * 2 + per_class["STOP"]["accepted_correct"]) / 3)

    def test_stream_sweep_and_the_target(self):
        folder, samples = self.stream_set("sweep_stream")
        hours = samples / SAMPLE_RATE / 3600.0
        for target, threshold in (("1000", 0.5), ("600", 0.999), ("0", 0.999), (None, None)):
            with self.subTest(target=target):
                options = ["--target-fa-per-hour", target] if target else []
                result = run("eval", "--sweep", *options, self.vcm, folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = lines_of(result)
                curve = rows[:-1] if target else rows
                self.assertEqual([row["threshold"] for row in curve], [np.float32(t) for t in self.THRESHOLDS])
                for row in curve:
                    below = row["threshold"] < AVANTI_CONFIDENCE
                    self.assertEqual((row["set"], row["commands"]), ("stream", 3))
                    self.assertEqual((row["misses"], row["false_accepts"]), (2, 3) if below else (3, 0))
                    self.assertAlmostEqual(row["false_accepts_per_hour"], (3 if below else 0) / hours)
                if target:
                    chosen = rows[-1]
                    self.assertEqual(chosen["target_false_accepts_per_hour"], float(target))
                    self.assertAlmostEqual(chosen["threshold"], threshold, places=6)
                    self.assertEqual(chosen["miss_rate"], 2 / 3 if threshold == 0.5 else 1.0)
        default = lines_of(run("eval", self.vcm, folder))[-1]
        swept = lines_of(run("eval", "--sweep", self.vcm, folder))
        at_default = [row for row in swept if row["threshold"] == default["threshold"]][0]
        for key in ("misses", "false_accepts", "decisions", "seconds"):
            self.assertEqual(at_default[key], default[key])

    def test_a_target_no_threshold_meets_is_null(self):
        """A model sure beyond 0.999 (logit 10: 0.99986) accepts at every threshold of the sweep."""
        folder, samples = self.stream_set("sweep_never")
        sure = os.path.join(self.tmp.name, "sure.vcm")
        with open(sure, "wb") as handle:
            handle.write(constant_model_bytes(10.0))
        rows = lines_of(run("eval", "--sweep", "--target-fa-per-hour", "1", sure, folder))
        self.assertTrue(all(row["false_accepts"] == 3 for row in rows[:-1]))
        self.assertEqual(rows[-1], {"target_false_accepts_per_hour": 1.0, "threshold": None, "miss_rate": None,
                                    "false_accepts_per_hour": None})

    def test_target_options_are_checked(self):
        folder, _ = self.stream_set("sweep_options")
        for args in (["--sweep", "--target-fa-per-hour=-1"], ["--sweep", "--target-fa-per-hour", "x"],
                     ["--target-fa-per-hour", "5"]):
            with self.subTest(args=args):
                result = run("eval", *args, self.vcm, folder)
                self.assertEqual((result.returncode, result.stdout), (64, ""))
                self.assertIn("--target-fa-per-hour", result.stderr)
        clips = self.clip_set("sweep_target_clips")
        result = run("eval", "--sweep", "--target-fa-per-hour", "5", self.vcm, clips)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("--target-fa-per-hour needs a stream set", result.stderr)

    # ------------------------------------------------------------------------- refused input

    def test_refused_sets(self):
        short = self.word[:16000]
        stereo = wav_bytes(np.repeat(self.word, 2), channels=2)
        cases = [
            ("missing_wav", {}, {"labels.tsv": "gone.wav\tAVANTI\n"}, "gone.wav"),
            ("unknown_class", {"a.wav": self.word}, {"labels.tsv": "a.wav\tavanti\n"},
             "line 1: unknown class \"avanti\""),
            ("short_wav", {"a.wav": short}, {"labels.tsv": "a.wav\tAVANTI\n"},
             "a.wav: Requires PCM16 mono 16 kHz, exactly 2 seconds."),
            ("stereo_wav", {"a.wav": stereo}, {"labels.tsv": "a.wav\tAVANTI\n"}, "exactly 2 seconds"),
            ("not_a_wav", {"a.wav": b"RIFF...."}, {"labels.tsv": "a.wav\tAVANTI\n"}, "a.wav: "),
            ("no_tab", {"a.wav": self.word}, {"labels.tsv": "# ok\na.wav AVANTI\n"},
             "line 2: expected FILE<TAB>CLASS"),
            ("subfolder", {"a.wav": self.word}, {"labels.tsv": "../a.wav\tAVANTI\n"},
             "\"../a.wav\" is not a file name in the set folder"),
            ("twice", {"a.wav": self.word}, {"labels.tsv": "a.wav\tAVANTI\na.wav\tSTOP\n"},
             "line 2: \"a.wav\" is listed twice"),
            ("empty", {}, {"labels.tsv": "# nothing\n"}, "no clips listed"),
            ("neither", {"a.wav": self.word}, {}, "either labels.tsv (clip set) or words.tsv"),
            ("both", {}, {"labels.tsv": "", "words.tsv": ""}, "either labels.tsv"),
            ("no_stream", {}, {"words.tsv": "1\t2\tAVANTI\n"}, "stream.wav"),
            ("word_order", {"stream.wav": self.word}, {"words.tsv": "1.5\t1\tAVANTI\n"},
             "line 1: the word ends before it starts"),
            ("word_time", {"stream.wav": self.word}, {"words.tsv": "x\t1\tAVANTI\n"},
             "line 1: \"x\" is not a time in seconds"),
            ("word_after_end", {"stream.wav": self.word}, {"words.tsv": "1\t2.5\tAVANTI\n"},
             "line 1: the word ends after the stream"),
            ("word_class", {"stream.wav": self.word}, {"words.tsv": "1\t1.5\tKOVA\n"}, "unknown class \"KOVA\""),
            ("stream_rate", {"stream.wav": wav_bytes(self.word, rate=8000)}, {"words.tsv": "0\t1\tAVANTI\n"},
             "stream.wav: Requires PCM16 mono 16 kHz."),
            ("streams_and_words", {"stream.wav": self.word}, {"words.tsv": "", "streams.tsv": ""}, "either labels.tsv"),
            ("streams_empty", {}, {"streams.tsv": "# none\n"}, "streams.tsv: no streams listed"),
            ("streams_fields", {}, {"streams.tsv": "a.wav\n"}, "line 1: expected WAV<TAB>WORDS"),
            ("streams_folder", {}, {"streams.tsv": "../a.wav\ta.tsv\n"}, "\"../a.wav\" is not a file name"),
            ("streams_twice", {"a.wav": self.word}, {"streams.tsv": "a.wav\ta.tsv\na.wav\tb.tsv\n", "a.tsv": "", "b.tsv": ""},
             "line 2: \"a.wav\" is listed twice"),
            ("streams_words", {"a.wav": self.word}, {"streams.tsv": "a.wav\ta.tsv\n"}, "Cannot read"),
            ("streams_second_bad", {"a.wav": self.word, "b.wav": self.word[:10]},
             {"streams.tsv": "a.wav\ta.tsv\nb.wav\tb.tsv\n", "a.tsv": "0\t1\tAVANTI\n", "b.tsv": "0\t1\tSTOP\n"},
             "b.tsv line 1: the word ends after the stream"),
        ]
        for name, files, lists, message in cases:
            with self.subTest(name):
                folder = self.make_set("bad_" + name, files, lists)
                result = run("eval", self.vcm, folder)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_a_set_that_is_not_a_folder_is_refused(self):
        result = run("eval", self.vcm, os.path.join(self.tmp.name, "constant.vcm"))
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("not a folder", result.stderr)

    def test_a_model_that_does_not_load_exits_with_2(self):
        folder = self.clip_set("model")
        result = run("eval", os.path.join(folder, "labels.tsv"), folder)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("Unsupported VCM format", result.stderr)

    def test_usage_errors(self):
        for args in (["eval"], ["eval", self.vcm], ["eval", "--threshold", "high", self.vcm, self.tmp.name],
                     ["eval", "--threshold", "1.5", self.vcm, self.tmp.name], ["eval", "--bogus", "a", "b"],
                     ["eval", "--jobs", "0", self.vcm, self.tmp.name], ["eval", "--jobs", "1.5", self.vcm, self.tmp.name]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 64)
                self.assertIn("Usage:", result.stderr)
        result = run("eval", "--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("snxrun eval", result.stdout)


if __name__ == "__main__":
    unittest.main()
