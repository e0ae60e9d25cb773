"""The installed tree: `cmake --install` into a temporary prefix, then the C example built with pkg-config
and with find_package(Sonavex), and the Python package, decide clips and streams exactly as the installed
snxrun does; bad input through the Python package gets the library's messages. The desktop entry and the
AppStream metadata pass their validators."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

import snx_reference as ref
from sonavex_fixtures import CLIP_SAMPLES, SAMPLE_RATE, noise_clip, spoken_clip, wav_bytes

BUILD = os.environ.get("SONAVEX_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("SONAVEX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
RECORDS = [("id-avanti", "AVANTI", 0), ("id-stop", "STOP", 0), ("id-altro", "ALTRO", 1),
           ("id-silenzio", "SILENZIO", 2)]
PYTHON_DIR = "lib/python3/dist-packages"


def check(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s" % (command, result.returncode, result.stdout, result.stderr))
    return result.stdout


class InstalledTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        check(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        libdirs = [d for d in ("lib", "lib64") if os.path.exists(os.path.join(cls.prefix, d, "pkgconfig"))]
        cls.libdir = os.path.join(cls.prefix, libdirs[0])
        cls.env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(cls.libdir, "pkgconfig"),
                       LD_LIBRARY_PATH=cls.libdir, PYTHONPATH=os.path.join(cls.prefix, PYTHON_DIR))
        cls.env.pop("SONAVEX_LIBRARY", None)
        cls.vcm = cls.path("random.vcm")
        band = ref.butterworth_band(100.0, 7000.0)
        with open(cls.vcm, "wb") as handle:
            handle.write(ref.vcm_bytes(RECORDS, ref.clip_model_bytes(ref.random_weights(len(RECORDS), 3),
                                                                     band)))
        cls.clips = []
        for i, clip in enumerate([spoken_clip("avanti"), spoken_clip("stop", rate=120), noise_clip("pink", -30),
                                  np.zeros(CLIP_SAMPLES, dtype=np.int16)]):
            cls.clips.append(cls.path("clip%d.wav" % i))
            with open(cls.clips[-1], "wb") as handle:
                handle.write(wav_bytes(clip))
        word = spoken_clip("avanti", start=0)
        stream = np.concatenate([noise_clip("white", -70, i) for i in range(6)]).astype(np.int32)
        for second in (2, 5, 8):
            stream[second * SAMPLE_RATE:second * SAMPLE_RATE + 16000] += word[:16000]
        cls.stream_samples = np.clip(stream, -32768, 32767).astype(np.int16)
        cls.stream = cls.path("stream.wav")
        with open(cls.stream, "wb") as handle:
            handle.write(wav_bytes(cls.stream_samples))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.tmp.name, name)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def snxrun(self, *args):
        return [json.loads(line) for line in check([self.installed("bin", "snxrun"), *args], env=self.env).splitlines()]

    def snxrun_clips(self, threshold):
        return self.snxrun("classify", "--threshold", threshold, self.vcm, *self.clips)

    def snxrun_stream(self, threshold):
        return [line for line in self.snxrun("stream", "--threshold", threshold, self.vcm, self.stream)
                if "stream_sample" in line]

    def python(self, code):
        return json.loads(check(["/usr/bin/python3", "-c", code], env=self.env, cwd=self.tmp.name))

    # ------------------------------------------------------------------------- the installed files

    def test_the_tree_holds_every_part(self):
        for parts in (("bin", "sonavex"), ("bin", "snxrun"), ("bin", "snxdata"), ("bin", "snxvoice"),
                      ("include", "sonavex", "sonavex.h"), ("share", "man", "man1", "snxrun.1"),
                      ("share", "man", "man1", "snxdata.1"), ("share", "man", "man1", "snxvoice.1"),
                      ("share", "icons", "hicolor", "256x256", "apps", "org.ombrel.Sonavex.png"),
                      (PYTHON_DIR, "sonavex", "__init__.py")):
            self.assertTrue(os.path.isfile(self.installed(*parts)), parts)
        self.assertTrue(os.path.islink(os.path.join(self.libdir, "libsonavex.so.1")))
        self.assertTrue(os.path.isfile(os.path.join(self.libdir, "cmake", "Sonavex", "SonavexConfig.cmake")))
        soname = check(["objdump", "-p", os.path.join(self.libdir, "libsonavex.so")])
        self.assertIn("SONAME               libsonavex.so.1", soname)
        # The installed programs run without the build tree or a library path.
        env = {k: v for k, v in self.env.items() if k != "LD_LIBRARY_PATH"}
        for tool in ("snxrun", "snxdata", "snxvoice"):
            version = check([self.installed("bin", tool), "--version"], env=env)
            self.assertEqual(version, "%s %s\n" % (tool, self.pkg_config("--modversion")))

    def pkg_config(self, *args):
        return check(["pkg-config", *args, "sonavex"], env=self.env).strip()

    def test_desktop_entry_and_metadata_validate(self):
        check(["desktop-file-validate", self.installed("share", "applications", "org.ombrel.Sonavex.desktop")])
        check(["appstreamcli", "validate", "--no-net",
               self.installed("share", "metainfo", "org.ombrel.Sonavex.metainfo.xml")])

    # ------------------------------------------------------------------------- C

    def build_with_pkg_config(self):
        program = self.path("classify_wav_pc")
        if not os.path.exists(program):
            source = self.installed("share", "doc", "Sonavex", "examples", "classify-wav", "classify_wav.c")
            check(["cc", "-std=c99", "-Wall", "-Werror", "-o", program, source,
                   *self.pkg_config("--cflags", "--libs").split()], env=self.env)
        return program

    def build_with_cmake(self):
        program = self.path("cmake-build/classify_wav")
        if not os.path.exists(program):
            source = self.installed("share", "doc", "Sonavex", "examples", "classify-wav")
            check(["cmake", "-S", source, "-B", self.path("cmake-build"), "-G", "Ninja",
                   "-DCMAKE_PREFIX_PATH=" + self.prefix], env=self.env)
            check(["cmake", "--build", self.path("cmake-build")], env=self.env)
        return program

    def c_lines(self, program, *args):
        return [line.split("\t") for line in check([program, *args], env=self.env).splitlines()]

    def test_the_c_example_decides_clips_as_snxrun(self):
        for build in (self.build_with_pkg_config, self.build_with_cmake):
            program = build()
            expected = self.snxrun_clips("0.95")
            for clip, line in zip(self.clips, expected):
                with self.subTest(build=build.__name__, clip=clip):
                    index, name, score, accepted, reason, reason_text = self.c_lines(program, self.vcm, clip)[0]
                    self.assertEqual((int(index), name, int(accepted), int(reason), reason_text),
                                     (line["class_index"], line["class_name"], int(line["accepted"]),
                                      line["reason"], line["reason_text"]))
                    self.assertEqual(np.float32(float(score)), np.float32(line["score"]))

    def test_the_c_example_streams_as_snxrun(self):
        for build in (self.build_with_pkg_config, self.build_with_cmake):
            decisions = self.c_lines(build(), "--stream", self.vcm, self.stream)
            expected = self.snxrun_stream("0.95")
            self.assertTrue(expected)
            self.assertEqual([(int(d[0]), int(d[1]), int(d[4]), int(d[5]), int(d[6])) for d in decisions],
                             [(e["stream_sample"], e["class_index"], int(e["accepted"]), e["reason"],
                               int(e["event"] == "accepted")) for e in expected])

    def test_the_c_example_reports_the_library_message(self):
        program = self.build_with_pkg_config()
        truncated = self.path("truncated.vcm")
        with open(self.vcm, "rb") as source, open(truncated, "wb") as target:
            target.write(source.read()[:-3])
        result = subprocess.run([program, truncated, self.clips[0]], capture_output=True, text=True, env=self.env)
        self.assertEqual((result.returncode, result.stderr), (2, "VCM size mismatch\n"))
        result = subprocess.run([program, self.vcm, self.stream], capture_output=True, text=True, env=self.env)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "Requires loaded model and exactly 32000 PCM16 samples\n"))

    # ------------------------------------------------------------------------- Python

    def test_python_decides_clips_as_snxrun_bit_for_bit(self):
        for threshold in ("0.95", "0.3"):
            expected = self.snxrun_clips(threshold)
            got = self.python("""
import json, wave, numpy, sonavex
r = sonavex.Recognizer(%r, threshold=%s)
out = []
for i, path in enumerate(%r):
    with wave.open(path) as w:
        data = w.readframes(w.getnframes())
    samples = numpy.frombuffer(data, dtype="<i2") if i %% 2 else data
    d = r.classify(samples)
    out.append(dict(class_index=d.class_index, class_name=d.class_name, class_id=d.class_id,
                    class_type=d.class_type, score=float(d.score), rms=d.rms, accepted=d.accepted,
                    reason=d.reason, reason_text=d.reason_text, probabilities=[float(p) for p in d.probabilities]))
print(json.dumps(out))
""" % (self.vcm, threshold, self.clips))
            keys = ("class_index", "class_name", "class_id", "class_type", "score", "rms", "accepted", "reason",
                    "reason_text", "probabilities")
            self.assertEqual([{k: line[k] for k in keys} for line in expected], got)

    def test_python_streams_as_snxrun(self):
        expected = self.snxrun_stream("0.95")
        got = self.python("""
import json, wave, numpy, sonavex
with wave.open(%r) as w:
    samples = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
r = sonavex.Recognizer(open(%r, "rb").read())
out = []
for start in range(0, len(samples), 999):
    for d in r.feed(samples[start:start + 999]):
        out.append([d.stream_sample, d.class_index, float(d.score), d.accepted, d.reason, d.event,
                    d.segment_start, d.segment_end])
print(json.dumps(out))
""" % (self.stream, self.vcm))
        self.assertEqual(got, [[e["stream_sample"], e["class_index"], e["score"], e["accepted"], e["reason"],
                                e["event"] == "accepted", e["segment_start"], e["segment_end"]] for e in expected])

    def test_python_bad_input_gets_the_library_messages(self):
        overflow = ref.random_weights(3, 1)
        overflow[:22192 + 33 * 3] = 0.0
        overflow[22160:22192] = 3e38
        overflow[22192:22192 + 96] = np.tile([3e38, -3e38], 48)
        nan_model = self.path("nan.vcm")
        with open(nan_model, "wb") as handle:
            handle.write(ref.vcm_bytes(RECORDS[:2] + RECORDS[3:], ref.clip_model_bytes(overflow)))
        got = self.python("""
import json, numpy, sonavex
def outcome(action):
    try:
        value = action()
        return ["ok", value]
    except sonavex.Error as e:
        return [e.status, str(e)]
    except (TypeError, ValueError) as e:
        return [type(e).__name__, str(e)]
r = sonavex.Recognizer()
clip = numpy.zeros(32000, dtype=numpy.int16)
out = {
  "no_model": outcome(lambda: r.classify(clip)),
  "truncated": outcome(lambda: r.load(open(%r, "rb").read()[:-1])),
  "missing": outcome(lambda: r.load("/nonexistent/model.vcm")),
  "garbage": outcome(lambda: r.load(b"")),
}
r.load(%r)
out["short"] = outcome(lambda: r.classify(clip[:31999]))
out["long_bytes"] = outcome(lambda: r.classify(bytes(64002)))
out["odd_bytes"] = outcome(lambda: r.classify(bytes(63999)))
out["float"] = outcome(lambda: r.classify(numpy.zeros(32000, dtype=numpy.float32)))
out["threshold"] = outcome(lambda: setattr(r, "threshold", 1.5))
out["kept_threshold"] = r.threshold
r.load(%r)
d = r.classify((numpy.arange(32000) %% 200 * 50).astype(numpy.int16))
out["nan"] = [d.reason, d.reason_text, d.accepted, str(d.score)]
r.close()
out["closed"] = outcome(lambda: r.classify(clip))
print(json.dumps(out))
""" % (self.vcm, self.vcm, nan_model))
        message = "Requires loaded model and exactly 32000 PCM16 samples"
        self.assertEqual(got["no_model"], ["no_model", message])
        self.assertEqual(got["truncated"], ["model", "VCM size mismatch"])
        self.assertEqual(got["missing"], ["file", "Cannot read /nonexistent/model.vcm: No such file or directory"])
        self.assertEqual(got["garbage"], ["model", "Unsupported VCM format"])
        self.assertEqual(got["short"], ["input", message])
        self.assertEqual(got["long_bytes"], ["input", message])
        self.assertEqual(got["odd_bytes"][0], "ValueError")
        self.assertEqual(got["float"][0], "TypeError")
        self.assertEqual(got["threshold"], ["setting", "Invalid stream config"])
        self.assertAlmostEqual(got["kept_threshold"], 0.95, places=6)
        self.assertEqual(got["nan"][:3], [3, "Below confidence threshold", False])
        self.assertEqual(got["closed"], ["argument", "Null handle or pointer"])


if __name__ == "__main__":
    unittest.main()
