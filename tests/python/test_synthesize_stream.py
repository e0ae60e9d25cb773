"""snxdata stream: a labelled test stream (stream.wav, words.tsv) spoken by synthesis voices, the same bytes
for the same seed, read by snxrun eval; refusals that leave nothing (exit 2), usage errors (exit 64), other
words a voice cannot say replaced, and SIGTERM leaving no half-made stream."""

import json
import os
import signal
import subprocess
import tempfile
import unittest
import wave

from sonavex_fixtures import DatasetBuilder, snxrun_path, tool_path
from test_snxrun_eval import constant_model_bytes
from test_synthesize_unsaid_words import ERROR_LINE, stand_in_tools

# The classes of the fixed-answer model of the eval test, so that it can measure the stream.
CLASSES = [("AVANTI", "command"), ("STOP", "command"), ("ALTRO", "unknown"), ("SILENZIO", "background")]
ESPEAK = ["--voice", "espeak-ng:m3", "--voice", "espeak-ng:f2"]
RATE = 16000


def snxdata(*args, env=None):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=300, env=env)


def json_lines(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


def read_words(folder):
    with open(os.path.join(folder, "words.tsv"), encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    return lines[0], [line.split("\t") for line in lines[1:]]


def file_bytes(folder):
    found = {}
    for name in ("stream.wav", "words.tsv"):
        with open(os.path.join(folder, name), "rb") as handle:
            found[name] = handle.read()
    return found


class StreamTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.project = DatasetBuilder(os.path.join(self.tmp.name, "p"), CLASSES).write()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def stream(self, name, *options, minutes="0.5", env=None):
        result = snxdata("stream", self.project, self.path(name), *options, "--minutes", minutes, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json_lines(result)

    def test_stream_of_two_voices_labels_only_its_commands_inside_the_stream(self):
        lines = self.stream("s", *ESPEAK, "--seed", "3")
        progress, summary = lines[:-1], lines[-1]
        folder = self.path("s")
        self.assertEqual(sorted(os.listdir(folder)), ["stream.wav", "words.tsv"])
        self.assertEqual(summary["stream"], os.path.join(folder, "stream.wav"))
        self.assertEqual(summary["words"], os.path.join(folder, "words.tsv"))
        self.assertEqual((summary["seconds"], summary["speakers"]), (30, 2))
        self.assertGreater(summary["other_words"], 0)
        self.assertNotIn("unsaid_words", summary)
        seconds = [line["seconds"] for line in progress]
        self.assertTrue(progress and all(line["total_seconds"] == 30 for line in progress), progress)
        self.assertEqual(seconds, sorted(set(seconds)))
        with wave.open(summary["stream"]) as wav:
            self.assertEqual((wav.getframerate(), wav.getnchannels(), wav.getsampwidth(), wav.getnframes()),
                             (RATE, 1, 2, 30 * RATE))
        header, words = read_words(folder)
        self.assertEqual(header, "# start\tend\tclass (seconds)")
        self.assertEqual(len(words), summary["commands"])
        self.assertGreater(len(words), 0)
        previous_end = 0.0
        for start, end, name in words:
            self.assertRegex(start + " " + end, r"^\d+\.\d{4} \d+\.\d{4}$")
            self.assertIn(name, ("AVANTI", "STOP"))
            self.assertGreaterEqual(float(start), max(2.0, previous_end + 0.6))
            self.assertLess(float(start), float(end))
            self.assertLessEqual(float(end), 29.0)
            previous_end = float(end)

    def test_the_same_seed_gives_the_same_bytes_and_another_seed_others(self):
        for name, seed in (("a", "7"), ("b", "7"), ("c", "8")):
            self.stream(name, *ESPEAK, "--seed", seed)
        self.assertEqual(file_bytes(self.path("a")), file_bytes(self.path("b")))
        other = file_bytes(self.path("c"))
        self.assertNotEqual(file_bytes(self.path("a"))["stream.wav"], other["stream.wav"])
        self.assertNotEqual(file_bytes(self.path("a"))["words.tsv"], other["words.tsv"])

    def test_snxrun_eval_measures_a_model_on_the_stream(self):
        summary = self.stream("s", "--voice", "espeak-ng:m3", "--seed", "5")[-1]
        vcm = self.path("constant.vcm")
        with open(vcm, "wb") as handle:
            handle.write(constant_model_bytes())
        result = subprocess.run([snxrun_path(), "eval", vcm, self.path("s")], capture_output=True, text=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        measured = json.loads(result.stdout.splitlines()[-1])
        self.assertEqual((measured["set"], measured["seconds"]), ("stream", 30))
        self.assertEqual(measured["commands"], summary["commands"])
        self.assertGreater(measured["commands"], 0)

    def test_refusals_leave_nothing(self):
        no_commands = DatasetBuilder(self.path("q"), [("ALTRO", "unknown"), ("SILENZIO", "background")]).write()
        full = self.path("full")
        os.mkdir(full)
        with open(os.path.join(full, "notes.txt"), "w", encoding="utf-8") as handle:
            handle.write("kept\n")
        a_file = self.path("file")
        with open(a_file, "w", encoding="utf-8") as handle:
            handle.write("kept\n")
        new = self.path("new")
        cases = [
            (no_commands, new, ESPEAK, "1", "The vocabulary has no command class, and a stream says commands."),
            (self.project, full, ESPEAK, "1", "The output folder is not empty: " + full),
            (self.project, a_file, ESPEAK, "1", "Not a folder: " + a_file),
            (self.project, new, ESPEAK, "0", "A stream lasts more than 0 and at most 30 minutes, not 0."),
            (self.project, new, ESPEAK, "-2", "A stream lasts more than 0 and at most 30 minutes, not -2."),
            (self.project, new, ESPEAK, "30.5", "A stream lasts more than 0 and at most 30 minutes, not 30.5."),
            (self.project, new, [], "1", "Select at least one voice."),
            (self.project, new, ["--voice", "espeak-ng:nosuch"], "1", "espeak-ng has no voice nosuch on this machine."),
            (self.project, new, ["--voice", "espeak-ng:m3", "--language", "xx"], "1", "No word list for language xx"),
            (self.project, new, ["--voice", "espeak-ng:m3", "--text", "STOP=..."], "1",
             'espeak-ng voice m3 cannot speak "..."'),
        ]
        for project, folder, options, minutes, message in cases:
            with self.subTest(message=message):
                result = snxdata("stream", project, folder, *options, "--minutes", minutes)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertEqual(result.stderr.strip(), message)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(new))
                self.assertEqual(os.listdir(full), ["notes.txt"])
                with open(a_file, encoding="utf-8") as handle:
                    self.assertEqual(handle.read(), "kept\n")

    def test_usage_errors(self):
        cases = [
            ["stream", self.project, self.path("u"), *ESPEAK],
            ["stream", self.project, self.path("u"), *ESPEAK, "--minutes", "ten"],
            ["stream", self.project, *ESPEAK, "--minutes", "1"],
            ["stream", self.project, self.path("u"), "--voice", "espeak-ng", "--minutes", "1"],
            ["stream", self.project, self.path("u"), *ESPEAK, "--text", "LAMP=lamp", "--minutes", "1"],
            ["stream", self.project, self.path("u"), *ESPEAK, "--minutes", "1", "--takes", "3"],
        ]
        for args in cases:
            with self.subTest(args=args[3:]):
                result = snxdata(*args)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertTrue(result.stderr.startswith("snxdata stream: "), result.stderr)
                self.assertFalse(os.path.exists(self.path("u")))

    def test_sigterm_stops_the_stream_and_leaves_no_folder(self):
        folder = self.path("long")
        process = subprocess.Popen([tool_path("snxdata"), "stream", self.project, folder, *ESPEAK, "--minutes", "10"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = json.loads(process.stdout.readline())
        self.assertGreater(first["seconds"], 0)
        process.send_signal(signal.SIGTERM)
        rest, errors = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 1, errors)
        self.assertEqual(errors.strip(), "Cancelled; nothing was written.")
        self.assertTrue(all("seconds" in json.loads(line) and "stream" not in json.loads(line)
                            for line in rest.splitlines()), rest)
        self.assertFalse(os.path.exists(folder))


class UnsayableWordsTest(unittest.TestCase):
    """A stand-in flite that fails on the word it is told to (every word but the commands for "*") and logs
    every text it is asked to say."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.tools = stand_in_tools(self.tmp.name, commands=("avanti", "stop"))
        self.project = DatasetBuilder(os.path.join(self.tmp.name, "p"), CLASSES).write()

    def stream(self, name, fail_word):
        said = os.path.join(self.tmp.name, name + ".said")
        env = dict(os.environ, PATH=self.tools, FAIL_WORD=fail_word, SAID=said)
        result = snxdata("stream", self.project, os.path.join(self.tmp.name, name), "--voice", "flite:kal",
                         "--minutes", "0.5", "--seed", "4", env=env)
        with open(said, encoding="utf-8") as handle:
            return result, handle.read().split()

    def test_an_unsayable_other_word_is_replaced_and_reported(self):
        plain, said = self.stream("plain", "")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        others = [word for word in said if word not in ("avanti", "stop")]
        self.assertTrue(others, said)
        result, said_again = self.stream("failing", others[0])
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = json_lines(result)[-1]
        self.assertEqual(summary["unsaid_words"], [{"voice": "flite:kal", "word": others[0]}])
        self.assertIn(others[0], said_again)

    def test_a_voice_that_says_no_other_word_stops_the_stream_and_writes_nothing(self):
        result, _ = self.stream("none", "*")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertRegex(result.stderr.strip(), r"^flite kal profile 0: Voice flite:kal could not say any of the 6 "
                         r"words it tried \(.+\): flite failed: " + ERROR_LINE + "; nothing was written.$")
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "none")))


if __name__ == "__main__":
    unittest.main()
