"""snxdata synthesize with a voice that cannot say some words: an UNKNOWN take says another word of its pool
and the run goes on, reporting the words replaced; a command word the voice cannot say refuses the run with
the voice and the word named; a voice that can say no UNKNOWN word at all stops the run; a word one speaker
of a voice could not say is not asked of that voice again. The voice is a stand-in flite that fails on the
words it is told to, as festival's Finnish voices fail on some words, and notes each failure in a file."""

import collections
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from sonavex_fixtures import DatasetBuilder, tool_path

CLASSES = [("LAMP", "command"), ("WINDOW", "command"), ("UNKNOWN", "unknown"), ("SILENCE", "background")]
VOICES = [option for voice in ("kal", "awb", "rms", "slt") for option in ("--voice", "flite:" + voice)]
ERROR_LINE = "SIOD ERROR: wrong type of argument to get_c_val"

# Fails like festival does, the error line between warnings, on the word FAIL_WORD ("*": every word but the
# commands); writes "voice word" of each failure to the file FAILURES and, when SAID is set, every text it is
# asked to say to the file SAID.
STAND_IN = """#!/bin/sh
for argument in "$@"; do
  [ "$previous" = -voice ] && voice=$argument
  [ "$previous" = -t ] && [ -n "$SAID" ] && echo "$argument" >> "$SAID"
  if [ "$previous" = -t ] && { [ "$argument" = "$FAIL_WORD" ] \\
     || { [ "$FAIL_WORD" = "*" ] && {not_a_command}; }; }; then
    [ -n "$FAILURES" ] && echo "$voice $argument" >> "$FAILURES"
    echo "UniSyn: using default diphone ax-ax for y-pau" >&2
    echo "{error}" >&2
    echo "UniSyn: using default diphone ax-ax for pau-y" >&2
    exit 1
  fi
  previous=$argument
done
exec {flite} "$@"
"""


def stand_in_tools(folder, commands=("lamp", "window")):
    """A folder for PATH holding the stand-in flite, which never fails on the command texts, beside sox and
    espeak-ng."""
    tools = os.path.join(folder, "bin")
    os.mkdir(tools)
    for tool in ("sox", "espeak-ng"):
        os.symlink(shutil.which(tool), os.path.join(tools, tool))
    not_a_command = " && ".join('[ "$argument" != %s ]' % command for command in commands)
    with open(os.path.join(tools, "flite"), "w", encoding="utf-8") as handle:
        handle.write(STAND_IN.replace("{not_a_command}", not_a_command).replace("{error}", ERROR_LINE)
                     .replace("{flite}", shutil.which("flite")))
    os.chmod(os.path.join(tools, "flite"), 0o755)
    return tools


class UnsaidWordsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.tools = stand_in_tools(self.tmp.name)

    def synthesize(self, fail_word, name="p", voices=VOICES, options=()):
        builder = DatasetBuilder(os.path.join(self.tmp.name, name), CLASSES)
        project = builder.write()
        env = dict(os.environ, PATH=self.tools, FAIL_WORD=fail_word, FAILURES=self.failures_path(name))
        result = subprocess.run([tool_path("snxdata"), "synthesize", project, *voices, "--language", "en", "--seed", "11",
                                 "--takes", "1", "--class-takes", "UNKNOWN=6", "--class-takes", "SILENCE=0",
                                 "--no-variation", "--spread", "50/25/25", *options],
                                capture_output=True, text=True, timeout=300, env=env)
        return result, builder.paths["dataset"]

    def failures_path(self, name):
        return os.path.join(self.tmp.name, name + "-failures.txt")

    def failures(self, name):
        """How often the stand-in failed, per voice and word."""
        if not os.path.exists(self.failures_path(name)):
            return collections.Counter()
        with open(self.failures_path(name), encoding="utf-8") as handle:
            return collections.Counter(tuple(line.split()) for line in handle)

    @staticmethod
    def samples(result):
        return [json.loads(line) for line in result.stdout.splitlines()[:-1]]

    @staticmethod
    def words(samples, role=None):
        return [s["conditions"].split(", ")[0].removeprefix("near-miss ") for s in samples
                if s["class"] == "UNKNOWN" and (role is None or s["role"] == role)]

    def test_an_unsayable_unknown_word_is_replaced_by_another_of_its_pool_and_reported(self):
        plain, _ = self.synthesize("", "plain")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertNotIn("unsaid_words", json.loads(plain.stdout.splitlines()[-1]))
        before = self.samples(plain)
        failing = self.words(before, "test")[0]
        speakers = {s["speaker"].split()[1] for s in before
                    if s["class"] == "UNKNOWN" and s["conditions"].startswith(failing + ", ")}
        runs = [self.synthesize(failing, name) for name in ("a", "b")]
        for result, _ in runs:
            self.assertEqual(result.returncode, 0, result.stderr)
            summary = json.loads(result.stdout.splitlines()[-1])
            self.assertTrue(summary["complete"])
            self.assertEqual(summary["written"], summary["planned"])
            self.assertEqual(len(self.words(self.samples(result))), len(self.words(before)))
            self.assertNotIn(failing, self.words(self.samples(result)))
            self.assertEqual(sorted(u["voice"] for u in summary["unsaid_words"]),
                             sorted("flite:" + voice for voice in speakers), summary)
            self.assertEqual({u["word"] for u in summary["unsaid_words"]}, {failing})
            test_words = set(self.words(self.samples(result), "test"))
            other_words = set(self.words(self.samples(result), "train") + self.words(self.samples(result), "validation"))
            self.assertFalse(test_words & other_words)
        self.assertEqual([s["pcm_sha256"] for s in self.samples(runs[0][0])],
                         [s["pcm_sha256"] for s in self.samples(runs[1][0])])

    def test_a_word_one_speaker_of_a_voice_could_not_say_is_not_tried_again_by_its_other_speakers(self):
        # Three speakers per voice; the small near-miss pools make speakers of one voice say the same word.
        voices = [option for voice in ("kal", "awb", "rms", "slt") for option in ("--voice", "flite:%s:3" % voice)]
        plain, _ = self.synthesize("", "plain", voices, ["--near-miss"])
        self.assertEqual(plain.returncode, 0, plain.stderr)
        speakers = collections.defaultdict(set)
        for sample in self.samples(plain):
            if sample["class"] == "UNKNOWN":
                speakers[(sample["speaker"].split()[1], self.words([sample])[0])].add(sample["speaker"])
        (voice, failing), sharing = max(speakers.items(), key=lambda item: (len(item[1]), item[0]))
        self.assertGreaterEqual(len(sharing), 2, "no two speakers of a voice say the same word")
        runs = [self.synthesize(failing, name, voices, ["--near-miss"]) for name in ("a", "b")]
        for (result, _), name in zip(runs, ("a", "b")):
            self.assertEqual(result.returncode, 0, result.stderr)
            summary = json.loads(result.stdout.splitlines()[-1])
            self.assertEqual(summary["written"], summary["planned"])
            self.assertNotIn(failing, self.words(self.samples(result)))
            failures = self.failures(name)
            self.assertIn((voice, failing), failures)
            self.assertEqual(set(failures.values()), {1}, failures)
            self.assertEqual(sorted("flite:%s %s" % key for key in failures),
                             sorted("%s %s" % (u["voice"], u["word"]) for u in summary["unsaid_words"]))
        self.assertEqual([s["pcm_sha256"] for s in self.samples(runs[0][0])],
                         [s["pcm_sha256"] for s in self.samples(runs[1][0])])

    def test_an_unsayable_command_word_refuses_the_run_naming_voice_and_word(self):
        result, dataset = self.synthesize("window")
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertEqual(result.stderr.strip(), 'Voice flite:kal cannot say "window": flite failed: ' + ERROR_LINE)
        self.assertEqual(result.stdout, "")
        guided = os.path.join(dataset, "guided")
        self.assertEqual(os.listdir(guided) if os.path.isdir(guided) else [], [])

    def test_a_voice_that_says_no_unknown_word_stops_the_run_and_writes_none_of_its_takes(self):
        result, dataset = self.synthesize("*")
        self.assertEqual(result.returncode, 1, result.stdout)
        summary = json.loads(result.stdout.splitlines()[-1])
        self.assertFalse(summary["complete"])
        self.assertEqual(summary["written"], 0)
        self.assertRegex(summary["stopped"], r"^flite kal profile 0: Voice flite:kal could not say any of the 6 words "
                         r"it tried \(.+\): flite failed: " + ERROR_LINE + "$")
        self.assertEqual(result.stderr.strip(), summary["stopped"])
        guided = os.path.join(dataset, "guided")
        wavs = [f for _, _, files in os.walk(guided) for f in files if f.endswith(".wav")] if os.path.isdir(guided) else []
        self.assertEqual(wavs, [])


if __name__ == "__main__":
    unittest.main()
