"""The trainer scripts' atomic writes: the file's bytes reach the disk before the rename, and the folder is
synced after it, so a crash never leaves a half-written file or a rename that did not last; and the JSON
files they read are refused, naming the file, when an object names a key twice."""

import os
import tempfile
import unittest
from unittest import mock

import cnn_feature_runs as cr
import sonavex_fixtures as fx


class ScriptWritesTest(unittest.TestCase):

    def write_and_trace(self, module, write):
        calls = []
        real_fsync, real_replace = os.fsync, os.replace

        def fsync(fd):
            calls.append(("fsync folder" if os.path.isdir("/proc/self/fd/%d" % fd) else "fsync file"))
            return real_fsync(fd)

        def replace(source, target):
            calls.append("rename")
            return real_replace(source, target)

        with tempfile.TemporaryDirectory() as folder, mock.patch.object(module.os, "fsync", fsync), \
                mock.patch.object(module.os, "replace", replace):
            path = os.path.join(folder, "model.json")
            write(path)
            with open(path, "rb") as handle:
                self.assertEqual(handle.read(), b"{}\n")
            self.assertEqual(os.listdir(folder), ["model.json"])
        return calls

    def test_file_synced_then_renamed_then_folder_synced(self):
        auto, cnn = fx.trainer_module(), cr.trainer_module()
        cases = [
            ("automatic trainer", auto, lambda path: auto.write_atomically(path, b"{}\n")),
            ("CNN trainer", cnn, lambda path: cnn.replace_atomically(path, lambda handle: handle.write(b"{}\n"))),
        ]
        for name, module, write in cases:
            with self.subTest(name):
                self.assertEqual(self.write_and_trace(module, write), ["fsync file", "rename", "fsync folder"])

    def test_cnn_trainer_refuses_a_repeated_key_naming_the_file(self):
        cnn = cr.trainer_module()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "metrics.json")
            with open(path, "wb") as handle:
                handle.write(b'{"config": {}, "config": {"seed": 8}}')
            with self.assertRaises(cnn.TrainerError) as raised:
                cnn.read_json(path, 1024)
            self.assertEqual(str(raised.exception), 'Invalid JSON in %s (Duplicate JSON key "config")' % path)


if __name__ == "__main__":
    unittest.main()
