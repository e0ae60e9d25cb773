"""The snxdata command: scan, quality, manifest and import on small projects written by the test, their
JSON lines, refusals (exit 2, message on stderr) and usage errors (exit 64)."""

import fcntl
import json
import os
import subprocess
import tempfile
import unittest
import uuid

import numpy as np

from sonavex_fixtures import DatasetBuilder, noise_clip, spoken_clip, tool_path, tree_digest, wav_bytes, write_json


def run(*args):
    return subprocess.run([tool_path("snxdata"), *args], capture_output=True, text=True, timeout=120)


def json_lines(result):
    return [json.loads(line) for line in result.stdout.splitlines()]


class SnxdataTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.builder = DatasetBuilder(os.path.join(self.tmp.name, "p"),
                                      [("STOP", "command"), ("SILENCE", "background")])
        self.session = str(uuid.uuid4())
        self.stop = self.builder.add(spoken_clip("stop", "it+m3"), "STOP", self.session)
        self.silence = self.builder.add(noise_clip("white", -70, 0), "SILENCE", self.session)
        self.builder.set_role(self.session, "train")
        self.project = self.builder.write()
        self.dataset = self.builder.paths["dataset"]

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as handle:
            handle.write(data)
        return self.path(name)

    def class_id(self, name):
        return self.builder.class_record(name)["id"]

    def records(self, *options):
        result = run("scan", self.project, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = json_lines(result)
        return {line["stem"]: line for line in lines[:-1]}, lines[-1]

    # ------------------------------------------------------------------------- scan

    def test_scan_lists_records_and_the_summary(self):
        excluded = self.builder.add(spoken_clip("stop", "it+f2"), "STOP", self.session, excluded=True)
        broken = self.builder.add(spoken_clip("stop", "it+m5"), "STOP", self.session)
        with open(self.builder.wav_path(broken), "r+b") as handle:
            handle.seek(1000)
            byte = handle.read(1)
            handle.seek(1000)
            handle.write(bytes([byte[0] ^ 1]))
        os.remove(self.builder.sidecar_path(self.silence))

        records, summary = self.records()
        self.assertEqual(list(records), sorted([self.stop, self.silence, excluded, broken]))
        self.assertEqual(records[self.stop], {
            "stem": self.stop, "class_id": self.class_id("STOP"), "session_id": self.session, "state": "Active",
            "integrity": "Not checked", "issue": "", "quality_flags": "", "duplicate": False, "split": "train",
            "split_reserved_only": True})
        self.assertEqual(records[excluded]["state"], "Excluded")
        self.assertEqual(records[excluded]["split"], "unassigned")
        self.assertEqual(records[broken]["state"], "Active")
        self.assertEqual(records[self.silence]["issue"], "Missing/unreadable/oversized JSON")
        self.assertEqual(summary["summary"], "Total 4 | Active 2 | Excluded 1 | Invalid 1 | Visible 4 | "
                                             "Full verification not completed\nSTOP:2  SILENCE:0")
        self.assertFalse(summary["full_verification"])

        records, summary = self.records("--verify")
        self.assertEqual(records[self.stop]["integrity"], "OK")
        self.assertEqual(records[broken]["integrity"], "FAILED")
        self.assertEqual(records[broken]["issue"], "PCM SHA256 mismatch")
        self.assertEqual(records[broken]["split"], "unassigned")
        self.assertEqual((summary["total"], summary["active"], summary["excluded"], summary["invalid"]), (4, 1, 1, 2))
        self.assertTrue(summary["full_verification"])
        self.assertEqual(summary["classes"], [{"id": self.class_id("STOP"), "name": "STOP", "active": 1},
                                              {"id": self.class_id("SILENCE"), "name": "SILENCE", "active": 0}])

    def test_verification_flags_and_duplicates(self):
        stereo = np.resize(spoken_clip("stop", "it+f2"), 48000 * 3 * 2)
        loud = self.builder.add(stereo, "STOP", self.session, wav=wav_bytes(stereo, 48000, 2), sample_rate=48000,
                                channels=2, frames=len(stereo) // 2, pcm_bytes=2 * len(stereo))
        copy = self.builder.add(spoken_clip("stop", "it+m3"), "STOP", "")
        records, _ = self.records("--verify")
        self.assertEqual(records[loud]["integrity"], "OK")
        self.assertEqual(records[loud]["quality_flags"],
                         "Longer than 2.5 s (crop review); Resampling needed; Channel selection needed")
        self.assertEqual(records[self.silence]["quality_flags"], "")
        self.assertEqual(records[copy]["quality_flags"], "Missing session ID")
        self.assertTrue(records[copy]["duplicate"])
        self.assertTrue(records[self.stop]["duplicate"])
        self.assertFalse(records[loud]["duplicate"])

    def test_quality_report(self):
        quiet = self.builder.add(noise_clip("white", -70, 3), "STOP", self.session)
        result = run("quality", self.project)
        self.assertEqual(result.returncode, 0, result.stderr)
        [report] = json_lines(result)
        self.assertEqual(report["title"], "Dataset quality")
        self.assertEqual(report["text"],
                         "Active: 3 | Excluded: 0 | Invalid: 0\nFlagged: 1 | Extra identical PCM: 0 | Sessions: 1\n\n"
                         "STOP: 2 samples / 1 session\nSILENCE: 1 sample / 1 session\n\nWarnings are advisory; "
                         "no sample was excluded automatically. Use Show Details for individual flags.")
        self.assertEqual(report["details"], "STOP / %s: Low RMS (< -50 dBFS)" % quiet)

    # ------------------------------------------------------------------------- manifest

    def test_manifest_is_written_once_and_replaced_only_with_force(self):
        result = run("manifest", self.project)
        self.assertEqual(result.returncode, 0, result.stderr)
        manifest_path = os.path.join(self.dataset, "manifest.json")
        [line] = json_lines(result)
        self.assertEqual(line["manifest"], manifest_path)
        self.assertEqual(line["samples"], 2)
        with open(manifest_path, encoding="utf-8") as handle:
            text = handle.read()
        manifest = json.loads(text)
        self.assertEqual(text, json.dumps(manifest, indent=4, sort_keys=True, ensure_ascii=False) + "\n")
        self.assertEqual(manifest["project"], "Fixture")
        self.assertEqual(manifest["classes"], self.builder.classes)
        self.assertFalse(manifest["full_verification"])
        self.assertFalse(manifest["split_plan_valid"])
        sample = next(s for s in manifest["samples"] if s["index_stem"] == self.stop)
        self.assertEqual(sample["split"], "unassigned")
        self.assertEqual(sample["reserved_session_role"], "train")
        self.assertEqual(sample["relative_wav"], "guided/%s.wav" % self.stop)
        self.assertEqual(sample["index_integrity"], "Not checked")
        self.assertEqual(sample["class_name"], "STOP")

        before = tree_digest(self.dataset)
        result = run("manifest", self.project)
        self.assertEqual(result.returncode, 2)
        self.assertIn("Replace generated manifest.json?", result.stderr)
        self.assertEqual(tree_digest(self.dataset), before)
        self.builder.add(noise_clip("pink", -30, 1), "SILENCE", self.session)
        result = run("manifest", "--force", self.project)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json_lines(result)[0]["samples"], 3)

    def test_scan_and_manifest_follow_a_saved_split_plan(self):
        for voice in ("it+f2", "it+m5"):
            session = str(uuid.uuid4())
            self.builder.add(spoken_clip("stop", voice), "STOP", session)
            self.builder.add(noise_clip("pink", -40, len(self.builder.samples)), "SILENCE", session)
        self.builder.roles.clear()
        self.builder.write()
        saved = run("split", self.project, "--save")
        self.assertEqual(saved.returncode, 0, saved.stderr)
        records, _ = self.records()
        self.assertEqual({line["split"] for line in records.values()}, {"train", "validation", "test"})
        self.assertFalse(any(line["split_reserved_only"] for line in records.values()))
        result = run("manifest", self.project)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.dataset, "manifest.json"), encoding="utf-8") as handle:
            manifest = json.load(handle)
        self.assertTrue(manifest["split_plan_valid"])
        self.assertEqual({s["index_stem"]: s["split"] for s in manifest["samples"]},
                         {stem: line["split"] for stem, line in records.items()})

    def test_manifest_link_is_refused(self):
        target = self.write("elsewhere.json", b"keep")
        os.symlink(target, os.path.join(self.dataset, "manifest.json"))
        before = tree_digest(self.tmp.name)
        result = run("manifest", "--force", self.project)
        self.assertEqual((result.returncode, result.stderr.strip()), (2, "Manifest is a symbolic link; refusing write."))
        self.assertEqual(tree_digest(self.tmp.name), before)

    # ------------------------------------------------------------------------- import

    def test_import_copies_files_into_one_new_session_per_call(self):
        word = self.write("word.wav", wav_bytes(spoken_clip("avanti", "it+f4")))
        stereo_samples = np.resize(noise_clip("pink", -30, 2), 44100 * 2 * 2)
        stereo = self.write("stereo.wav", wav_bytes(stereo_samples, 44100, 2))
        existing = self.builder.wav_path(self.stop)
        result = run("import", self.project, "--class", self.class_id("STOP"), word, stereo, word, existing)
        self.assertEqual(result.returncode, 0, result.stderr)
        [summary] = json_lines(result)
        self.assertEqual((summary["imported"], summary["duplicates"], summary["failed"]), (2, 2, 0))
        self.assertEqual(summary["message"], "Imported 2 | Duplicate PCM skipped 2 | Failed 0\nSession: %s"
                         % summary["session_id"])
        first, second = summary["samples"]
        with open(os.path.join(self.builder.guided, first + ".wav"), "rb") as copied, open(word, "rb") as original:
            self.assertEqual(copied.read(), original.read())
        sidecar = self.builder.read_sidecar(first)
        self.assertEqual((sidecar["source"], sidecar["source_file"], sidecar["session_id"], sidecar["class_name"]),
                         ("wav_import", "word.wav", summary["session_id"], "STOP"))

        records, _ = self.records("--verify")
        self.assertEqual(records[second]["quality_flags"], "Resampling needed; Channel selection needed")
        self.assertEqual(records[first]["integrity"], "OK")

        again = run("import", self.project, "--class=" + self.class_id("SILENCE"),
                    self.write("other.wav", wav_bytes(noise_clip("brown", -30, 4))))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertNotEqual(json_lines(again)[0]["session_id"], summary["session_id"])

    def test_import_under_a_failed_folder_sync_keeps_no_part_of_the_pair(self):
        """The folder sync after the WAV (first fsync) or after the sidecar (second) fails: the import reports
        the file, and guided/ holds the two earlier pairs and nothing of the failed one."""
        word = self.write("word.wav", wav_bytes(spoken_clip("avanti", "it+f4")))
        before = sorted(os.listdir(self.builder.guided))
        for when in (1, 2):
            with self.subTest(failed_sync=when):
                result = subprocess.run(
                    ["strace", "-f", "-o", os.devnull, "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=%d" % when,
                     tool_path("snxdata"), "import", self.project, "--class", self.class_id("STOP"), word],
                    capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 1, result.stderr)
                [summary] = json_lines(result)
                self.assertEqual(summary["imported"], 0)
                self.assertIn("Cannot sync folder", summary["errors"][0])
                self.assertNotIn("orphan", summary["errors"][0])
                self.assertEqual(sorted(os.listdir(self.builder.guided)), before)

    def test_repair_lists_then_removes_what_interrupted_writers_left(self):
        orphan = os.path.join(self.builder.guided, str(uuid.uuid4()) + ".wav")
        with open(orphan, "wb") as handle:
            handle.write(wav_bytes(noise_clip("pink", -40, 9)))
        temporaries = [os.path.join(self.builder.guided, self.stop + ".json.Ab12Cd"),
                       os.path.join(self.dataset, "session_roles.json.x9Y8z7")]
        for path in temporaries:
            with open(path, "wb") as handle:
                handle.write(b"{")
        os.symlink(orphan, os.path.join(self.builder.guided, "linked.wav.AAAAAA"))
        expected = [{"path": orphan, "kind": "orphan_wav"}] + [{"path": path, "kind": "temporary"}
                                                               for path in sorted(temporaries)]
        listed = run("repair", self.project)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(json_lines(listed), expected + [{"found": 3, "removed": 0, "moved": 0, "failed": []}])
        self.assertTrue(all(os.path.exists(entry["path"]) for entry in expected))

        removed = run("repair", self.project, "--remove")
        self.assertEqual(json_lines(removed), expected + [{"found": 3, "removed": 3, "moved": 0, "failed": []}])
        self.assertFalse(any(os.path.exists(entry["path"]) for entry in expected))
        self.assertTrue(os.path.islink(os.path.join(self.builder.guided, "linked.wav.AAAAAA")))
        records, summary = self.records()
        self.assertEqual((summary["total"], summary["invalid"]), (2, 0))

    def test_repair_removes_feature_runs_of_a_killed_preparation_only(self):
        runs = os.path.join(self.builder.paths["cache"], "features_v1")
        # What a killed preparation leaves: split files, a manifest temporary, no manifest.
        killed = os.path.join(runs, str(uuid.uuid4()))
        os.makedirs(killed)
        for name, data in (("train_x.npy", b"\x93NUMPY"), ("manifest.json.Qw3rTy", b"{")):
            with open(os.path.join(killed, name), "wb") as handle:
                handle.write(data)
        published, writing, linked_manifest = (os.path.join(runs, str(uuid.uuid4())) for _ in range(3))
        for folder in (published, writing, linked_manifest):
            os.makedirs(folder)
        with open(os.path.join(published, "manifest.json"), "w") as handle:
            handle.write("{}")
        os.symlink(os.path.join(runs, "nowhere"), os.path.join(linked_manifest, "manifest.json"))
        os.symlink(killed, os.path.join(runs, "linked-run"))
        # A preparation still writing holds the lock on its run folder.
        lock = os.open(writing, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, lock)
        fcntl.flock(lock, fcntl.LOCK_EX)
        expected = [{"path": killed, "kind": "partial_run"}]
        listed = run("repair", self.project)
        self.assertEqual(json_lines(listed), expected + [{"found": 1, "removed": 0, "moved": 0, "failed": []}])
        self.assertTrue(os.path.isdir(killed))

        removed = run("repair", self.project, "--remove")
        self.assertEqual(json_lines(removed), expected + [{"found": 1, "removed": 1, "moved": 0, "failed": []}])
        self.assertEqual(sorted(os.listdir(runs)), sorted(os.path.basename(path) for path in
                                                          (published, writing, linked_manifest, "linked-run")))
        self.assertEqual(os.listdir(published), ["manifest.json"])

    def test_repair_finishes_a_killed_trash_move(self):
        # The move to the trash takes the sidecar first; killed then, it leaves the WAV in guided/. Killed before
        # its first file, it leaves an empty folder.
        trash = os.path.join(self.dataset, "trash")
        folder, empty = (os.path.join(trash, str(uuid.uuid4())) for _ in range(2))
        for path in (folder, empty):
            os.makedirs(path)
        os.rename(os.path.join(self.builder.guided, self.stop + ".json"), os.path.join(folder, self.stop + ".json"))
        os.symlink(empty, os.path.join(trash, "linked"))
        wav = os.path.join(self.builder.guided, self.stop + ".wav")
        expected = [{"path": empty, "kind": "empty_trash_folder"}, {"path": wav, "kind": "trash_move", "to": folder}]
        self.assertEqual(json_lines(run("repair", self.project)),
                         expected + [{"found": 2, "removed": 0, "moved": 0, "failed": []}])
        removed = run("repair", self.project, "--remove")
        self.assertEqual(json_lines(removed), expected + [{"found": 2, "removed": 1, "moved": 1, "failed": []}])
        self.assertEqual(sorted(os.listdir(folder)), [self.stop + ".json", self.stop + ".wav"])
        self.assertEqual(sorted(os.listdir(trash)), sorted([os.path.basename(folder), "linked"]))
        records, summary = self.records()
        self.assertEqual((summary["total"], summary["invalid"]), (1, 0))

    def test_trash_moves_whole_pairs_and_names_unknown_ids(self):
        trash = os.path.join(self.dataset, "trash")
        result = run("trash", self.project, self.stop, "no-such-sample")
        self.assertEqual(result.returncode, 1, result.stderr)
        [moved, unknown, summary] = json_lines(result)
        self.assertEqual(moved["sample"], self.stop)
        self.assertEqual(os.path.dirname(moved["trash"]), os.path.realpath(trash))
        self.assertEqual(sorted(os.listdir(moved["trash"])), [self.stop + ".json", self.stop + ".wav"])
        self.assertEqual(unknown, {"sample": "no-such-sample", "error": "No sample with this id"})
        self.assertEqual(summary, {"moved": 1, "failed": 1})
        records, summary = self.records()
        self.assertEqual((summary["total"], summary["invalid"]), (1, 0))

    def test_import_counts_unreadable_files_as_failed(self):
        text = self.write("notes.wav", b"not a wav")
        result = run("import", self.project, "--class", self.class_id("STOP"), text)
        self.assertEqual(result.returncode, 1)
        [summary] = json_lines(result)
        self.assertEqual(summary["errors"], [text + ": Not a RIFF/WAVE file"])
        self.assertTrue(summary["message"].endswith("\nSee log for errors."))

    # ------------------------------------------------------------------------- refusals

    def test_refused_projects_and_datasets(self):
        def project_with(name, **changes):
            with open(self.project, encoding="utf-8") as handle:
                project = json.load(handle)
            project.update(changes)
            path = self.path(name + ".snx.json")
            write_json(path, project)
            return path

        paths = dict(self.builder.paths)
        cases = [
            ("schema 2", project_with("schema", schema=2), "Invalid schema or missing project name."),
            ("relative dataset", project_with("relative", paths=dict(paths, dataset="dataset")),
             "Select an absolute directory for: dataset"),
            ("missing dataset", project_with("missing", paths=dict(paths, dataset=self.path("nowhere"))),
             "Open/save a project with an existing dataset directory."),
            ("missing project file", self.path("absent.snx.json"), None),
        ]
        before = tree_digest(self.tmp.name)
        for name, project, message in cases:
            for command in (["scan"], ["quality"], ["manifest"], ["import", "--class", "x", project]):
                with self.subTest(name, command=command[0]):
                    result = run(*command, project)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, "")
                    if message:
                        self.assertEqual(result.stderr.strip(), message)
                    else:
                        self.assertNotEqual(result.stderr.strip(), "")
        self.assertEqual(tree_digest(self.tmp.name), before)

    def test_linked_guided_is_refused(self):
        real = self.path("real_guided")
        os.rename(self.builder.guided, real)
        os.symlink(real, self.builder.guided)
        word = self.write("word.wav", wav_bytes(spoken_clip("avanti")))
        before = tree_digest(self.tmp.name)
        for command, message in ((["scan", "--verify"], "Symbolic link not supported"),
                                 (["quality"], "Symbolic link not supported"),
                                 (["manifest"], "Symbolic link not supported"),
                                 (["import", "--class", self.class_id("STOP")], "Cannot create/use guided directory.")):
            with self.subTest(command=command[0]):
                extra = [word] if command[0] == "import" else []
                result = run(command[0], self.project, *command[1:], *extra)
                self.assertEqual((result.returncode, result.stderr.strip()), (2, message))
        self.assertEqual(tree_digest(self.tmp.name), before)

    def test_usage_errors(self):
        for args in ([], ["unknown"], ["scan"], ["scan", "--fast", self.project], ["scan", self.project, "extra"],
                     ["import", self.project, "a.wav"], ["import", self.project, "--class", "no-such-class", "a.wav"],
                     ["import", self.project, "--class"], ["trash", self.project]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertEqual(result.stdout, "")
        for args in (["--help"], ["scan", "--help"], ["import", "--help"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0)
                self.assertIn("Usage", result.stdout)


if __name__ == "__main__":
    unittest.main()
