"""snxdata synthesize --other-speech and --near-miss: UNKNOWN words from every installed word list said in
many espeak-ng languages, near-miss words as a labelled quarter of the UNKNOWN takes only when asked for,
speech babble backgrounds made of UNKNOWN words, and the refusals of these options (exit 2, nothing
written)."""

import json
import math
import os
import struct
import shutil
import subprocess
import tempfile
import unittest

from sonavex_fixtures import DatasetBuilder, tool_path

CLASSES = [("LAMP", "command"), ("WINDOW", "command"), ("UNKNOWN", "unknown"), ("SILENCE", "background")]
COMMANDS = ("lamp", "window")
VOICES = [option for voice in ("m1", "m2", "f1", "f2") for option in ("--voice", "espeak-ng:" + voice)]


def run(*args):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=300)


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]


def phonemes(words, language):
    """espeak-ng's phoneme names of each word, stress marks left out."""
    said = subprocess.run(["espeak-ng", "-q", "-x", "--sep= ", "-v", language], input="".join(w + ".\n" for w in words),
                          capture_output=True, text=True, timeout=60, check=True)
    names = [[name.replace("'", "").replace(",", "") for name in line.split()] for line in said.stdout.splitlines()]
    return [[name for name in line if name] for line in names]


def unknown_takes(result):
    """(word, language, near-miss) of every UNKNOWN sample written."""
    takes = []
    for line in result.stdout.splitlines()[:-1]:
        sample = json.loads(line)
        if sample["class"] != "UNKNOWN":
            continue
        parts = sample["conditions"].split(", ")
        near = parts[0].startswith("near-miss ")
        word = parts[0][len("near-miss "):] if near else parts[0]
        language = parts[1].split()[1].split("+")[0]
        takes.append((word, language, near))
    return takes


class OtherSpeechTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def project(self, name="p"):
        builder = DatasetBuilder(os.path.join(self.tmp.name, name), CLASSES)
        return builder.write(), builder.paths["dataset"]

    def synthesize(self, *options, voices=VOICES, env=None):
        project, _ = self.project()
        result = subprocess.run([tool_path("snxdata"), "synthesize", project, *voices, "--takes", "0", "--class-takes",
                                 "UNKNOWN=8", "--no-variation", "--spread", "50/25/25", *options],
                                capture_output=True, text=True, timeout=300, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.summary = json.loads(result.stdout.splitlines()[-1])
        return unknown_takes(result)

    def test_without_the_options_words_come_from_the_chosen_language_only(self):
        takes = self.synthesize("--language", "en")
        self.assertEqual(len(takes), 32)
        self.assertEqual({language for _, language, _ in takes}, {"en"})
        self.assertFalse(any(near for _, _, near in takes))

    def test_other_speech_says_words_in_many_languages_away_from_the_commands(self):
        takes = self.synthesize("--language", "en", "--other-speech", "--seed", "7")
        self.assertEqual(len(takes), 32)
        languages = {language for _, language, _ in takes}
        self.assertGreaterEqual(len(languages), 6, languages)
        self.assertFalse(any(near for _, _, near in takes))
        for word, _, _ in takes:
            self.assertTrue(all(edit_distance(word, command) > 2 for command in COMMANDS), word)

    def test_near_miss_words_are_a_labelled_quarter_that_sounds_close_to_a_command(self):
        takes = self.synthesize("--language", "en", "--near-miss")
        self.assertEqual(self.summary["near_miss_by"], "phonemes")
        near = [word for word, _, is_near in takes if is_near]
        far = [word for word, _, is_near in takes if not is_near]
        self.assertEqual((len(near), len(far)), (8, 24))
        self.assertEqual({language for _, language, _ in takes}, {"en"})
        said = phonemes(list(COMMANDS) + near + far, "en")
        commands, near_said, far_said = said[:2], said[2:10], said[10:]
        for word, sound in zip(near + far, near_said + far_said):
            self.assertNotIn(word, COMMANDS)
            self.assertTrue(all(sound != command for command in commands), word)
        for word, sound in zip(near, near_said):
            self.assertTrue(any(0 < edit_distance(sound, command) <= max(1, len(command) // 4) for command in commands),
                            (word, sound))
        for word, sound in zip(far, far_said):
            self.assertTrue(all(edit_distance(sound, command) > max(1, len(command) // 4) for command in commands), (word, sound))
            self.assertTrue(all(edit_distance(word, command) > 2 for command in COMMANDS), word)

    def test_without_espeak_ng_near_miss_words_are_close_in_spelling_and_the_summary_says_so(self):
        tools = os.path.join(self.tmp.name, "bin")
        os.mkdir(tools)
        for tool in ("sox", "flite"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        flite = [option for voice in ("kal", "awb", "rms", "slt") for option in ("--voice", "flite:" + voice)]
        takes = self.synthesize("--language", "en", "--near-miss", voices=flite, env=dict(os.environ, PATH=tools))
        self.assertEqual(self.summary["near_miss_by"], "spelling (no phonemes: en: espeak-ng could not be started)")
        near = [word for word, _, is_near in takes if is_near]
        far = [word for word, _, is_near in takes if not is_near]
        self.assertEqual((len(near), len(far)), (8, 24))
        for word in near:
            self.assertTrue(0 < min(edit_distance(word, command) for command in COMMANDS) <= 2, word)
        for word in far:
            self.assertTrue(all(edit_distance(word, command) > 2 for command in COMMANDS), word)

    def background_takes(self, *options):
        project, _ = self.project()
        result = run("synthesize", project, *VOICES, "--takes", "0", "--class-takes", "SILENCE=3",
                     "--class-takes", "UNKNOWN=1", "--language", "en", "--spread", "50/25/25", *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.splitlines()[:-1] if json.loads(line)["class"] == "SILENCE"]

    def test_babble_backgrounds_overlap_unknown_words_at_a_low_level(self):
        takes = self.background_takes("--background", "babble", "--background", "pink")
        babble = [take for take in takes if take["conditions"].startswith("speech babble of ")]
        self.assertGreater(len(babble), 0)
        self.assertGreater(len(takes) - len(babble), 0)
        for take in babble:
            head, words = take["conditions"].split(": ")
            words = words.split(", ")
            self.assertRegex(head, r"^speech babble of [4-6] words -(3[5-9]|4\d|5[0-5]) dBFS$")
            self.assertEqual(head.split()[3], str(len(words)))
            for word in words:
                self.assertTrue(word.isalpha() and all(edit_distance(word, c) > 2 for c in COMMANDS), word)
            with open(take["wav"], "rb") as handle:
                data = handle.read()[44:]
            samples = struct.unpack("<%dh" % (len(data) // 2), data)
            rms_db = 20 * math.log10(math.sqrt(sum(v * v for v in samples) / len(samples)) / 32768)
            self.assertTrue(-56.0 <= rms_db <= -34.0, rms_db)
        # Without asking for it no background is babble.
        self.assertFalse(any(t["conditions"].startswith("speech babble") for t in self.background_takes()))

    def test_refusals_write_nothing(self):
        needs_unknown = "Other speech and near-miss words need a class of type unknown with takes."
        cases = [
            (("--background", "babble", "--class-takes", "UNKNOWN=0"),
             "Speech babble needs a class of type unknown with takes."),
            (("--near-miss", "--class", "LAMP"), needs_unknown),
            (("--other-speech", "--class-takes", "UNKNOWN=0"), needs_unknown),
            (("--near-miss", "--class", "UNKNOWN", "--class", "SILENCE"), "Near-miss words need a command class."),
            (("--other-speech", "--language", "xx"), "No word list for language xx"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                project, dataset = self.project()
                result = run("synthesize", project, "--voice", "espeak-ng:m3", *options)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertEqual(result.stderr.strip(), message)
                self.assertEqual(result.stdout, "")
                guided = os.path.join(dataset, "guided")
                self.assertEqual(os.listdir(guided) if os.path.isdir(guided) else [], [])
                shutil.rmtree(os.path.dirname(project))


if __name__ == "__main__":
    unittest.main()
