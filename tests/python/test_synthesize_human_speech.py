"""snxdata synthesize --human-speech: collections of human recordings (here made with espeak-ng and sox in
the layout of the Debian packages, below --human-speech-root) speak UNKNOWN takes as speakers of their own;
a fixed quarter of the collections (by hash) is held out and never written; recordings named close to a
command are left out; the refusals write nothing."""

import glob
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import wave

from sonavex_fixtures import DatasetBuilder, tool_path

CLASSES = [("LAMP", "command"), ("UNKNOWN", "unknown"), ("SILENCE", "background")]
WORDS = ["casa", "albero", "tavolo", "lamp", "finestra"]


def run(*args):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=300)


def held_out(collection):
    return hashlib.sha256(collection.encode()).digest()[-1] % 4 == 0


def say(text, path, rate):
    speech = subprocess.run(["espeak-ng", "-v", "it", "--stdout", text], capture_output=True, check=True).stdout
    subprocess.run(["sox", "-t", "wav", "-", "-r", str(rate), path], input=speech, check=True)


class HumanSpeechTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="snx-human-")
        cls.root = os.path.join(cls.tmp, "root")
        languages = ["aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh"]
        cls.collections = ["klettres/" + language for language in languages] + ["asterisk/xx_test"]
        assert any(held_out(c) for c in cls.collections) and not all(held_out(c) for c in cls.collections)
        for language in languages:
            folder = os.path.join(cls.root, "usr/share/klettres", language, "syllab")
            os.makedirs(folder)
            for word in WORDS:
                say(word, os.path.join(folder, word + ".ogg"), 44100)
        prompts = os.path.join(cls.root, "usr/share/asterisk/sounds/xx_test")
        os.makedirs(prompts)
        for word in WORDS:
            say(word, os.path.join(prompts, word + ".wav"), 8000)
        say("questa frase detta lentamente dura molto più di due secondi interi", os.path.join(prompts, "frase.wav"), 8000)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def project(self, name):
        builder = DatasetBuilder(os.path.join(self.tmp, name), CLASSES)
        return builder.write(), builder.paths["dataset"]

    def test_voices_lists_the_collections_and_which_are_held_out(self):
        result = run("voices", "--human-speech-root", self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        listed = [json.loads(line) for line in result.stdout.splitlines() if "human_speech" in line]
        self.assertEqual([line["human_speech"] for line in listed], self.collections)
        for line in listed:
            self.assertEqual(line["held_out"], held_out(line["human_speech"]))
            self.assertEqual(line["recordings"], 5 if line["human_speech"].startswith("klettres") else 6)
            self.assertEqual(line["package"], "klettres-data" if line["human_speech"].startswith("klettres")
                             else "asterisk-core-sounds-LANG-wav")
            found = glob.glob(os.path.join(self.root, line["pattern"]), recursive=True)
            self.assertEqual(len(found), line["recordings"], line["pattern"])

    def test_collections_speak_unknown_takes_as_speakers_of_their_own(self):
        project, _ = self.project("speak")
        result = run("synthesize", project, "--voice", "espeak-ng:m3", "--takes", "0", "--class-takes", "UNKNOWN=3",
                     "--language", "en", "--human-speech", "--human-speech-root", self.root, "--spread", "50/25/25")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        samples, summary = lines[:-1], lines[-1]
        heard = [c for c in self.collections if not held_out(c)]
        human = [s for s in samples if s["speaker"].startswith("human ")]
        self.assertEqual(sorted({s["speaker"] for s in human}), sorted("human %s profile 0" % c for c in heard))
        self.assertEqual(len(human), 3 * len(heard))
        self.assertEqual((summary["written"], summary["planned"], summary["speakers"]),
                         (len(samples), len(samples), 1 + len(heard)))
        for speaker in {s["speaker"] for s in human}:
            mine = [s for s in human if s["speaker"] == speaker]
            self.assertEqual(len({(s["session_id"], s["role"]) for s in mine}), 1, speaker)
        self.assertGreater(len({s["role"] for s in human}), 1)
        for sample in human:
            self.assertEqual(sample["class"], "UNKNOWN")
            said = sample["conditions"].split(", ")[0]
            self.assertIn(said, [word for word in WORDS if word != "lamp"] + ["frase"])
            with wave.open(sample["wav"]) as clip:
                self.assertEqual((clip.getframerate(), clip.getnchannels(), clip.getnframes()), (16000, 1, 32000))
                frames = clip.readframes(32000)
            peak = max(abs(int.from_bytes(frames[i:i + 2], "little", signed=True)) for i in range(0, len(frames), 2))
            self.assertTrue(32768 * 10 ** (-20.5 / 20) <= peak <= 32768 * 10 ** (-2.9 / 20), peak)

    def test_takes_beyond_a_collections_recordings_are_left_out_and_not_planned(self):
        builder = DatasetBuilder(os.path.join(self.tmp, "two"), CLASSES + [("OTHER", "unknown")])
        result = run("synthesize", builder.write(), "--voice", "espeak-ng:m3", "--takes", "0", "--class-takes",
                     "UNKNOWN=6", "--class-takes", "OTHER=2", "--language", "en", "--human-speech",
                     "--human-speech-root", self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        samples, summary = lines[:-1], lines[-1]
        self.assertEqual((summary["written"], summary["planned"]), (len(samples), len(samples)))
        for collection in (c for c in self.collections if not held_out(c)):
            mine = [s for s in samples if s["speaker"] == "human %s profile 0" % collection]
            usable = 5 if collection.startswith("asterisk") else 4  # "lamp" is left out
            self.assertEqual(sum(s["class"] == "UNKNOWN" for s in mine), min(6, usable), collection)
            self.assertEqual(sum(s["class"] == "OTHER" for s in mine), 2, collection)

    def test_refusals_write_nothing(self):
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty, exist_ok=True)
        cases = [
            (("--class-takes", "UNKNOWN=0", "--human-speech-root", self.root),
             "Human speech needs a class of type unknown with takes."),
            (("--human-speech-root", empty),
             "No human speech is installed: install klettres-data, gcin-voice or an asterisk-core-sounds-LANG-wav "
             "package."),
        ]
        for index, (options, message) in enumerate(cases):
            with self.subTest(message=message):
                project, dataset = self.project("refused%d" % index)
                result = run("synthesize", project, "--voice", "espeak-ng:m3", "--human-speech", *options)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertEqual(result.stderr.strip(), message)
                guided = os.path.join(dataset, "guided")
                self.assertEqual(os.listdir(guided) if os.path.isdir(guided) else [], [])


if __name__ == "__main__":
    unittest.main()
