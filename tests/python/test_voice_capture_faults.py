"""A voice capture saved while the file system fails (strace fault injection into the folder syncs): the
archive folder holds the whole WAV and record pair or nothing of it, and the message says which."""

import json
import os
import subprocess
import tempfile
import unittest

from features_reference import build_program


class VoiceCaptureFaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = build_program("voice_archive_probe")

    def save(self, *strace_options):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        command = [self.probe, folder]
        if strace_options:
            command = ["strace", "-f", "-o", os.devnull, "-e", "trace=fsync,unlink", *strace_options, *command]
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        [line] = [json.loads(text) for text in result.stdout.splitlines()]
        return result.returncode, line, sorted(os.listdir(folder)), folder

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_saved_pair(self):
        code, line, names, _ = self.save()
        self.assertEqual((code, line["saved"]), (0, True), line)
        stem = line["message"][len("Saved: "):]
        self.assertEqual(names, [stem + ".json", stem + ".wav"])

    def test_failed_folder_sync_leaves_nothing_or_says_what_stays(self):
        # The first folder sync follows the WAV, the second the record; a failed unlink keeps what it would
        # have removed.
        wav_step, json_step = "WAV write failed: ", "JSON write failed; WAV rollback attempted: "
        cases = [(1, False, wav_step, "Nothing was saved.", []),
                 (2, False, json_step, "Nothing was saved.", []),
                 (1, True, wav_step, "Could not remove orphan WAV: {wav}", [".wav"]),
                 (2, True, json_step, "Could not remove the pair, which stays: {json}", [".json", ".wav"])]
        for when, unlink_fails, step, left, suffixes in cases:
            with self.subTest(failed_sync=when, unlink_fails=unlink_fails):
                options = ["-e", "inject=fsync:error=EIO:when=%d" % when]
                if unlink_fails:
                    options += ["-e", "inject=unlink:error=EACCES"]
                code, line, names, folder = self.save(*options)
                self.assertEqual((code, line["saved"]), (1, False), line)
                stems = {os.path.splitext(name)[0] for name in names}
                self.assertEqual(len(stems), 1 if suffixes else 0, names)
                stem = os.path.join(folder, stems.pop()) if stems else ""
                self.assertEqual(names, [os.path.basename(stem) + suffix for suffix in suffixes])
                synced = os.path.realpath(folder)
                self.assertEqual(line["message"], step + "Cannot sync folder %s: Input/output error. " % synced
                                 + left.format(wav=stem + ".wav", json=stem + ".json"))


if __name__ == "__main__":
    unittest.main()
