"""snxdata synthesize and voices: synthesized sample pairs written into a project's dataset with their
sidecars and session roles, the same PCM for the same seed, disjoint voices per role, UNKNOWN words away
from the commands, refusals that write nothing (exit 2) and usage errors (exit 64)."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from sonavex_fixtures import DatasetBuilder, tool_path

CLASSES = [("LAMP", "command"), ("WINDOW", "command"), ("UNKNOWN", "unknown"), ("SILENCE", "background")]


def run(*args, env=None):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=300, env=env)


def json_lines(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]


class SynthesizeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def project(self, name="p"):
        builder = DatasetBuilder(os.path.join(self.tmp.name, name), CLASSES)
        return builder.write(), builder.paths["dataset"]

    def synthesize(self, project, *options):
        result = run("synthesize", project, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = json_lines(result)
        return lines[:-1], lines[-1]

    def sidecars(self, dataset):
        guided = os.path.join(dataset, "guided")
        found = []
        for name in sorted(os.listdir(guided)):
            if name.endswith(".json"):
                with open(os.path.join(guided, name), encoding="utf-8") as handle:
                    found.append(json.load(handle))
        return found

    def roles(self, dataset):
        with open(os.path.join(dataset, "session_roles.json"), encoding="utf-8") as handle:
            return json.load(handle)["roles"]

    def test_writes_whole_pairs_with_synthesis_sidecars_one_session_per_speaker(self):
        project, dataset = self.project()
        samples, summary = self.synthesize(project, "--voice", "espeak-ng:m3", "--voice", "flite:slt:2",
                                           "--takes", "2", "--role", "flite:slt=validation")
        self.assertEqual(summary, {"written": 24, "planned": 24, "speakers": 3, "complete": True, "stopped": ""})
        self.assertEqual(len(samples), 24)
        sidecars = self.sidecars(dataset)
        self.assertEqual(len(sidecars), 24)
        self.assertEqual({s["source"] for s in sidecars}, {"synthesis"})
        self.assertEqual({s["speaker"] for s in sidecars},
                         {"espeak-ng m3 profile 0", "flite slt profile 0", "flite slt profile 1"})
        self.assertEqual({s["device"] for s in sidecars}, {"espeak-ng", "flite"})
        sessions = {}
        for sidecar in sidecars:
            sessions.setdefault(sidecar["speaker"], set()).add(sidecar["session_id"])
        self.assertTrue(all(len(ids) == 1 for ids in sessions.values()))
        roles = self.roles(dataset)
        self.assertEqual({roles[next(iter(ids))] for speaker, ids in sessions.items() if speaker.startswith("flite")},
                         {"validation"})
        self.assertEqual(roles[next(iter(sessions["espeak-ng m3 profile 0"]))], "train")
        scan = json_lines(run("scan", project, "--verify"))[-1]
        self.assertEqual((scan["active"], scan["invalid"]), (24, 0))
        self.assertEqual([c["active"] for c in scan["classes"]], [6, 6, 6, 6])
        for sample in samples:
            self.assertTrue(os.path.exists(sample["wav"]))

    def test_the_same_seed_gives_the_same_pcm(self):
        digests = []
        for name, seed in (("a", "7"), ("b", "7"), ("c", "8")):
            project, _ = self.project(name)
            samples, _ = self.synthesize(project, "--voice", "espeak-ng:f2", "--voice", "flite:awb",
                                         "--takes", "2", "--seed", seed)
            digests.append(sorted((s["speaker"], s["class"], s["pcm_sha256"]) for s in samples))
        self.assertEqual(digests[0], digests[1])
        self.assertNotEqual(digests[0], digests[2])

    def test_voices_are_disjoint_across_roles_and_unknown_words_stay_away_from_commands(self):
        project, dataset = self.project()
        voices = ["m1", "m2", "m3", "m4", "f1", "f2", "f3", "f4"]
        options = [option for v in voices for option in ("--voice", "espeak-ng:%s:2" % v)]
        samples, summary = self.synthesize(project, *options, "--takes", "0", "--class-takes", "UNKNOWN=3",
                                           "--spread", "50/25/25", "--text", "WINDOW=window", "--no-variation")
        self.assertEqual(summary["written"], 48)
        role_of_voice = {}
        for sample in samples:
            voice = sample["speaker"].split()[1]
            role_of_voice.setdefault(voice, set()).add(sample["role"])
        self.assertTrue(all(len(r) == 1 for r in role_of_voice.values()), role_of_voice)
        self.assertEqual(sorted(sum((list(r) for r in role_of_voice.values()), [])),
                         ["test"] * 2 + ["train"] * 4 + ["validation"] * 2)
        words = {role: set() for role in ("train", "validation", "test")}
        for sample in samples:
            word = sample["conditions"].split(",")[0]
            words[sample["role"]].add(word)
            self.assertTrue(all(edit_distance(word, command) > 2 for command in ("lamp", "window")), word)
        self.assertFalse(words["test"] & (words["train"] | words["validation"]))

    def test_refusals_write_nothing(self):
        bin_dir = os.path.join(self.tmp.name, "bin")
        os.mkdir(bin_dir)
        for program in ("espeak-ng", "sox"):
            os.symlink(shutil.which(program), os.path.join(bin_dir, program))
        only_espeak = dict(os.environ, PATH=bin_dir)
        cases = [
            ((), None, "Select at least one voice."),
            (("--voice", "espeak-ng:nosuch"), None, "espeak-ng has no voice nosuch on this machine."),
            (("--voice", "flite:slt"), only_espeak, "flite is not installed (Debian package flite)."),
            (("--voice", "flite:slt", "--text", "LAMP= "), None, "Enter the text to speak for LAMP."),
            (("--voice", "espeak-ng:m3", "--text", "WINDOW=..."), None, 'espeak-ng voice m3 cannot speak "..."'),
            (("--voice", "flite:slt", "--background", "thunder"), None, "Unknown background kind: thunder."),
            (("--voice", "flite:slt", "--language", "xx"), None, "No word list for language xx"),
            (("--voice", "flite:slt", "--takes", "0"), None, "Nothing to synthesize: every class has 0 takes."),
        ]
        for options, env, message in cases:
            with self.subTest(options=options):
                project, dataset = self.project()
                result = run("synthesize", project, *options, env=env)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertEqual(result.stderr.strip(), message)
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.roles(dataset), {})
                guided = os.path.join(dataset, "guided")
                self.assertEqual(os.listdir(guided) if os.path.isdir(guided) else [], [])
                shutil.rmtree(os.path.dirname(project))

    def test_a_dataset_that_cannot_take_samples_is_refused(self):
        project, dataset = self.project()
        shutil.rmtree(os.path.join(dataset, "guided"), ignore_errors=True)
        with open(os.path.join(dataset, "guided"), "w", encoding="utf-8") as handle:
            handle.write("not a folder")
        result = run("synthesize", project, "--voice", "espeak-ng:m3")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.strip(), "The dataset directory is not writable: " + dataset)
        self.assertEqual(self.roles(dataset), {})

    def test_a_missing_engine_is_listed_with_its_package(self):
        bin_dir = os.path.join(self.tmp.name, "bin")
        os.mkdir(bin_dir)
        os.symlink(shutil.which("espeak-ng"), os.path.join(bin_dir, "espeak-ng"))
        lines = json_lines(run("voices", env=dict(os.environ, PATH=bin_dir)))
        engines = {line["engine"]: line for line in lines if "engine" in line}
        self.assertTrue(engines["espeak-ng"]["installed"])
        self.assertIn("m3", engines["espeak-ng"]["voices"])
        self.assertEqual((engines["flite"]["installed"], engines["flite"]["package"], engines["flite"]["voices"]),
                         (False, "flite", []))
        self.assertEqual(lines[-1]["background_kinds"], ["digital", "white", "pink", "brown", "room", "tones", "hum", "clicks", "keyboard",
                                                      "babble"])

    def test_usage_errors(self):
        project, _ = self.project()
        for options in (("--voice", "espeak-ng"), ("--voice", "espeak-ng:m3", "--role", "espeak-ng:m2=train"),
                        ("--voice", "espeak-ng:m3", "--class", "NOPE"), ("--voice", "espeak-ng:m3", "--spread", "70"),
                        ("--voice", "espeak-ng:m3", "--text", "NOPE=x")):
            with self.subTest(options=options):
                self.assertEqual(run("synthesize", project, *options).returncode, 64)


if __name__ == "__main__":
    unittest.main()
