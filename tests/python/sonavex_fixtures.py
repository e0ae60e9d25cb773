"""Small labelled datasets for the Python tests.

Words are spoken by espeak-ng and converted with sox, background clips are sox noise and silence;
the builder writes them as a project: PCM16 WAV files with their sidecars in dataset/guided,
dataset/session_roles.json and the project file. Also locates the trainer script, the build
directory and snxrun, and runs the trainer the way the application does.
"""

import copy
import datetime
import functools
import hashlib
import importlib.util
import json
import os
import shutil
import struct
import subprocess
import uuid

import numpy as np

SAMPLE_RATE = 16000
CLIP_SAMPLES = 32000
PYTHON = "/usr/bin/python3"
PATH_KEYS = ("dataset", "cache", "temporary", "checkpoints", "reports")


def source_dir():
    return os.environ.get("SONAVEX_SOURCE_DIR") or os.path.abspath(
        os.path.join(os.path.dirname(__file__), "..", ".."))


def trainer_script():
    return os.path.join(source_dir(), "src", "training", "scripts", "auto_trainer.py")


def tool_path(name):
    """A command-line tool of the build under test; SONAVEX_BUILD_DIR is set by the test runner."""
    build = os.environ.get("SONAVEX_BUILD_DIR") or os.path.join(source_dir(), "build")
    return os.path.join(build, "bin", name)


def snxrun_path():
    return tool_path("snxrun")


def tree_digest(root):
    """SHA-256 over every path below root with its bytes or link target: equal digests before and after
    an action show that it changed nothing there."""
    digest = hashlib.sha256()
    for folder, folders, files in sorted(os.walk(root)):
        folders.sort()
        for name in sorted(folders + files):
            path = os.path.join(folder, name)
            digest.update(os.path.relpath(path, root).encode() + b"\n")
            if os.path.islink(path):
                digest.update(b"link:" + os.readlink(path).encode())
            elif os.path.isfile(path):
                with open(path, "rb") as handle:
                    digest.update(handle.read())
    return digest.hexdigest()


@functools.lru_cache(maxsize=None)
def trainer_module():
    """The trainer script imported as a module (its command line does not run on import)."""
    spec = importlib.util.spec_from_file_location("sonavex_auto_trainer", trainer_script())
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run_trainer(project, out, *options, env=None):
    """Runs the trainer as the application does; returns the completed process (text output)."""
    env = dict(os.environ if env is None else env, OMP_NUM_THREADS="3", MKL_NUM_THREADS="3",
               PYTHONDONTWRITEBYTECODE="1", PYTHONIOENCODING="utf-8")
    command = [PYTHON, "-B", "-u", trainer_script(), "--project", project, "--out", out, *options]
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=1200)


# ----------------------------------------------------------------------------- audio

def _sox_raw(*arguments, stdin=None):
    """Runs sox (repeatable random numbers, so dither and noise are the same on every run) with a raw
    16 kHz mono s16le output on stdout; returns int16 samples."""
    command = ["sox", "-R", *arguments[0], "-t", "raw", "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16",
               "-e", "signed-integer", "-", *arguments[1]]
    result = subprocess.run(command, input=stdin, capture_output=True, check=True)
    return np.frombuffer(result.stdout, dtype="<i2").copy()


def speak(text, voice="it", rate=150, pitch=50, effects=()):
    """The text spoken by espeak-ng at 16 kHz mono, leading and trailing silence removed."""
    wav = subprocess.run(["espeak-ng", "-v", voice, "-s", str(rate), "-p", str(pitch), "--stdout", text],
                         capture_output=True, check=True).stdout
    samples = _sox_raw(["-t", "wav", "-"], list(effects), stdin=wav)
    loud = np.flatnonzero(np.abs(samples.astype(np.int32)) > 64)
    return samples[loud[0]:loud[-1] + 1] if len(loud) else samples


def place(speech, start):
    """A 2 s clip holding the speech from sample `start` (cut at the clip's end)."""
    clip = np.zeros(CLIP_SAMPLES, dtype=np.int16)
    start = max(0, min(int(start), CLIP_SAMPLES - 1))
    part = speech[:CLIP_SAMPLES - start]
    clip[start:start + len(part)] = part
    return clip


def spoken_clip(text, voice="it", rate=150, pitch=50, start=None, effects=()):
    """A 2 s clip of the spoken text, centred unless `start` is given."""
    speech = speak(text, voice, rate, pitch, effects)
    if start is None:
        start = max(0, (CLIP_SAMPLES - len(speech)) // 2)
    return place(speech, start)


@functools.lru_cache(maxsize=None)
def _noise_reel(colour, level_db):
    """20 s of sox noise (repeatable); clips are cut from it at different offsets."""
    return _sox_raw(["-n"], ["synth", "20", colour + "noise", "vol", "%g" % level_db, "dB"])


def noise_clip(colour="pink", level_db=-40.0, index=0):
    """A 2 s background clip: sox white, pink or brown noise at `level_db` dBFS peak."""
    reel = _noise_reel(colour, float(level_db))
    offset = (index * 7919) % (len(reel) - CLIP_SAMPLES)
    return reel[offset:offset + CLIP_SAMPLES].copy()


def mix(clip, background):
    """Sample-wise sum of two int16 clips, saturated."""
    total = clip.astype(np.int32) + background.astype(np.int32)
    return np.clip(total, -32768, 32767).astype(np.int16)


def wav_bytes(samples, rate=SAMPLE_RATE, channels=1):
    """A canonical PCM16 RIFF/WAVE file."""
    data = np.asarray(samples, dtype="<i2").tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, channels,
                         rate, rate * channels * 2, channels * 2, 16, b"data", len(data))
    return header + data


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(value, handle, indent=4, sort_keys=True, ensure_ascii=False)
        handle.write("\n")


# ----------------------------------------------------------------------------- datasets

class DatasetBuilder:
    """A project with its five directories under `root`, filled sample by sample."""

    def __init__(self, root, classes, name="Fixture"):
        self.root = root
        self.paths = {key: os.path.join(root, key) for key in PATH_KEYS}
        for path in self.paths.values():
            os.makedirs(path, exist_ok=True)
        self.guided = os.path.join(self.paths["dataset"], "guided")
        os.makedirs(self.guided, exist_ok=True)
        self.classes = [record if isinstance(record, dict) else
                        {"id": str(uuid.uuid4()), "name": record[0], "type": record[1]} for record in classes]
        self.name = name
        self.roles = {}
        self.samples = []
        self.project_path = os.path.join(root, name + ".snx.json")

    def class_record(self, name):
        return next(record for record in self.classes if record["name"] == name)

    def add(self, samples, class_name, session, device="Fixture microphone", source="guided_recording",
            wav=None, sample_id=None, **extra):
        """Writes one sample pair; returns its sample id (a new random one unless given). `extra` keys
        go into the sidecar as given."""
        sample_id = sample_id or str(uuid.uuid4())
        record = self.class_record(class_name)
        samples = np.asarray(samples, dtype=np.int16)
        data = samples.astype("<i2").tobytes()
        scaled = samples.astype(np.float64) / 32768.0
        sidecar = {
            "schema": 1, "sample_id": sample_id, "class_id": record["id"], "class_name": record["name"],
            "class_type": record["type"], "session_id": session, "speaker": "", "conditions": "",
            "device": device, "source": source, "split": "train" if source == "live_feedback" else "unassigned",
            "requested_ms": 2000,
            "utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds"),
            "wav": sample_id + ".wav", "sample_rate": SAMPLE_RATE, "channels": 1, "bits_per_sample": 16,
            "frames": len(samples), "pcm_bytes": len(data), "duration_s": len(data) / (SAMPLE_RATE * 2),
            "pcm_sha256": hashlib.sha256(data).hexdigest(),
            "rms_linear": float(np.sqrt(np.mean(scaled ** 2))) if len(samples) else 0.0,
            "peak_linear": float(np.max(np.abs(scaled))) if len(samples) else 0.0,
            "clipped_samples": int(np.count_nonzero((samples == -32768) | (samples == 32767))),
        }
        sidecar.update(extra)
        with open(os.path.join(self.guided, sample_id + ".wav"), "wb") as handle:
            handle.write(wav if wav is not None else wav_bytes(samples))
        write_json(self.sidecar_path(sample_id), sidecar)
        self.samples.append({"sample_id": sample_id, "class_name": class_name, "session": session})
        return sample_id

    def sample_ids(self, role=None, class_name=None):
        """Ids of the samples added so far, filtered by session role and class name."""
        return [sample["sample_id"] for sample in self.samples
                if (role is None or self.roles.get(sample["session"]) == role)
                and (class_name is None or sample["class_name"] == class_name)]

    def read_sidecar(self, sample_id):
        with open(self.sidecar_path(sample_id), encoding="utf-8") as handle:
            return json.load(handle)

    def edit_sidecar(self, sample_id, /, **changes):
        sidecar = self.read_sidecar(sample_id)
        sidecar.update(changes)
        write_json(self.sidecar_path(sample_id), sidecar)

    def pcm(self, sample_id):
        """The int16 samples of a canonical fixture WAV."""
        with open(self.wav_path(sample_id), "rb") as handle:
            return np.frombuffer(handle.read()[44:], dtype="<i2").copy()

    def sidecar_path(self, sample_id):
        return os.path.join(self.guided, sample_id + ".json")

    def wav_path(self, sample_id):
        return os.path.join(self.guided, sample_id + ".wav")

    def set_role(self, session, role):
        self.roles[session] = role

    def copy_to(self, root):
        """An independent copy of the whole project under another root directory."""
        shutil.copytree(self.root, root)
        clone = copy.copy(self)
        clone.root = root
        clone.paths = {key: os.path.join(root, key) for key in PATH_KEYS}
        clone.guided = os.path.join(clone.paths["dataset"], "guided")
        clone.classes = copy.deepcopy(self.classes)
        clone.roles = dict(self.roles)
        clone.samples = copy.deepcopy(self.samples)
        clone.project_path = os.path.join(root, os.path.basename(self.project_path))
        clone.write()
        return clone

    def write(self):
        """Writes session_roles.json and the project file; returns the project file path."""
        write_json(os.path.join(self.paths["dataset"], "session_roles.json"), {"schema": 1, "roles": self.roles})
        write_json(self.project_path, {
            "schema": 1, "name": self.name, "paths": self.paths, "classes": self.classes,
            "simulate_microphone": False,
            "training_bandpass": {"enabled": True, "low_hz": 200, "high_hz": 5000},
        })
        return self.project_path


# The three-class dataset of the trainer tests: one voice per session, so TRAIN, VALIDATION and
# TEST speakers differ.
SMALL_SESSIONS = (("train", "it+m3"), ("train", "it+f2"), ("validation", "it+m5"), ("test", "it+f4"))
SMALL_UNKNOWN_WORDS = ("casa", "tavolo", "verde")


def small_dataset(root, sessions=SMALL_SESSIONS, commands=("stop",)):
    """One command class per spoken command (STOP by default), UNKNOWN (unknown) and SILENCE (background),
    three clips of each per session."""
    classes = [(word.upper(), "command") for word in commands] + [("UNKNOWN", "unknown"), ("SILENCE", "background")]
    builder = DatasetBuilder(root, classes)
    for number, (role, voice) in enumerate(sessions):
        session = str(uuid.uuid4())
        builder.set_role(session, role)
        device = "Mic %d" % (number % 2)
        for take, (rate, pitch) in enumerate(((130, 40), (160, 55), (190, 70))):
            start = 3000 + 5000 * take
            for word in commands:
                builder.add(mix(spoken_clip(word, voice, rate, pitch, start), noise_clip("white", -60, number)),
                            word.upper(), session, device)
            builder.add(spoken_clip(SMALL_UNKNOWN_WORDS[take], voice, rate, pitch, start), "UNKNOWN", session,
                        device)
            colour = ("white", "pink", "brown")[take]
            builder.add(noise_clip(colour, -50 - 10 * take, number), "SILENCE", session, device)
    builder.write()
    return builder


# Three commands spoken by five TRAIN, two VALIDATION and one TEST voice: enough for the trainer's default
# epochs to decide clips of the unheard TEST voice.
THREE_COMMAND_SESSIONS = tuple(("train", voice) for voice in ("it+m3", "it+f2", "it+m1", "it+f1", "it+m7")) + (
    ("validation", "it+m5"), ("validation", "it+f3"), ("test", "it+f4"))


def three_command_dataset(root):
    """AVANTI, STOP and DESTRA (commands), UNKNOWN and SILENCE over THREE_COMMAND_SESSIONS."""
    return small_dataset(root, THREE_COMMAND_SESSIONS, ("avanti", "stop", "destra"))
