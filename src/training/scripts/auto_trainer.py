"""The automatic Sonavex trainer: builds a clip-recognizer model package from the project; only train/validation audio is read (TEST audio is never opened)."""

import argparse
import copy
import datetime
import errno
import hashlib
import importlib
import io
import json
import math
import os
import platform
import re
import struct
import sys
import time

# Spinning OpenMP workers made training epochs 4 to 9 times slower on a busy two-core machine; sleeping
# workers cost nothing measurable. The policy is read once, when torch loads the OpenMP runtime, so it
# is set before the import; a policy set by the caller stays in force.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")


def require_module(name):
    """Imports a dependency; a missing one ends the process with exit code 2."""
    try:
        return importlib.import_module(name)
    except ImportError:
        sys.stderr.write("Missing Python dependency: %s. Install it in %s before training.\n"
                         % (name.split(".")[0], sys.executable))
        sys.stderr.flush()
        sys.exit(2)


np = require_module("numpy")
scipy = require_module("scipy")
scipy_signal = require_module("scipy.signal")
torch = require_module("torch")
nn = torch.nn
F = torch.nn.functional

SAMPLE_RATE = 16000
CLIP_SAMPLES = 32000
CENTRE = CLIP_SAMPLES // 2
ENERGY_FRAME = 160
ENERGY_FRAMES = CLIP_SAMPLES // ENERGY_FRAME
WINDOW_LENGTH = 400
HOP = 160
FFT_LENGTH = 512
POWER_BINS = FFT_LENGTH // 2 + 1
FRAMES = 198
BANDS = 40
DYNAMIC_RANGE_DB = 65.0
BATCH_CLIPS = 32

AUGMENTED_COPIES = 5
SEED = 12345
AUGMENTATION_SEED = 123
ACOUSTIC_SEED = 124
BATCH_SIZE = 64
PREDICTION_BATCH = 128
LEARNING_RATE = 0.002
WEIGHT_DECAY = 0.002
DROPOUT = 0.2
BN_EPSILON = 0.00001
ACCEPT_THRESHOLD = 0.95
ACCEPT_MIN_RMS = 0.00015
THREADS = 3
ROLES = ("train", "validation", "test")
CLASS_TYPES = ("command", "unknown", "background")
WAV_READ_LIMIT = 68157440
SIDECAR_READ_LIMIT = 65536
SESSION_ROLES_READ_LIMIT = 4 * 1024 * 1024
PROJECT_READ_LIMIT = 16 * 1024 * 1024
FILTER_TEXT = "causal Butterworth HP2 + LP2, zero state per original clip, float32 output"
MODEL_STATUS = "experimental clip classifier; test not evaluated; not safety validated"


class TrainerError(RuntimeError):
    """A dataset or option problem; its text is the message the user sees."""


# ----------------------------------------------------------------------------- front end

def mel_filterbank():
    """40 triangular bands over the 257 bins, edges evenly spaced in mel from 60 to 7600 Hz."""
    def to_mel(hz):
        return 2595.0 * np.log10(1.0 + hz / 700.0)

    bins = np.arange(POWER_BINS, dtype=np.float64) * SAMPLE_RATE / FFT_LENGTH
    edges_mel = np.linspace(to_mel(60.0), to_mel(7600.0), BANDS + 2)
    edges = 700.0 * (10.0 ** (edges_mel / 2595.0) - 1.0)
    bank = np.zeros((BANDS, POWER_BINS), dtype=np.float64)
    for band in range(BANDS):
        rise = (bins - edges[band]) / (edges[band + 1] - edges[band])
        fall = (edges[band + 2] - bins) / (edges[band + 2] - edges[band + 1])
        bank[band] = np.maximum(0.0, np.minimum(rise, fall))
    return bank.astype(np.float32)


def analysis_window():
    """Symmetric 400-point Hann window."""
    n = np.arange(WINDOW_LENGTH, dtype=np.float64)
    return (0.5 - 0.5 * np.cos(2.0 * np.pi * n / (WINDOW_LENGTH - 1))).astype(np.float32)


MEL_BANK = mel_filterbank()
WINDOW = analysis_window()


def parse_band(text):
    """Returns None for "off", else the (low, high) cut-offs in Hz."""
    if text == "off":
        return None
    match = re.fullmatch(r"(\d+)-(\d+)", text, flags=re.ASCII)
    if match is None:
        raise TrainerError("Band must be off or low-high in integer Hz")
    low, high = int(match.group(1)), int(match.group(2))
    if not 20 <= low < high <= 7900:
        raise TrainerError("Require 20 <= low < high <= 7900 Hz")
    return low, high


def design_band(band):
    """Two second-order Butterworth sections, high-pass then low-pass, rows [b0, b1, b2, a0, a1, a2]."""
    if band is None:
        return None
    low, high = band
    high_pass = scipy_signal.butter(2, low, btype="highpass", fs=SAMPLE_RATE, output="sos")[0]
    low_pass = scipy_signal.butter(2, high, btype="lowpass", fs=SAMPLE_RATE, output="sos")[0]
    return np.stack([high_pass, low_pass]).astype(np.float64)


def band_pass(clips, sos):
    """Filters each clip causally from zero state in float64; the result is float32."""
    if sos is None:
        return np.asarray(clips, dtype=np.float32).copy()
    return scipy_signal.sosfilt(sos, np.asarray(clips, dtype=np.float64), axis=-1).astype(np.float32)


def gaussian_taps():
    taps = np.exp(-0.5 * np.arange(-4, 5, dtype=np.float64) ** 2)
    total = 0.0
    for tap in taps:
        total += tap
    return taps, total


GAUSS_TAPS, GAUSS_SUM = gaussian_taps()


def reflected(index):
    """Envelope index beyond either end, mirrored with the edge value repeated."""
    if index < 0:
        return -index - 1
    if index >= ENERGY_FRAMES:
        return 2 * ENERGY_FRAMES - 1 - index
    return index


SMOOTHING_INDEX = np.array([[reflected(i + k) for i in range(ENERGY_FRAMES)] for k in range(-4, 5)])


def alignment_centres(clips):
    """Sample position of the spoken activity of each filtered clip (batch x 32000 float32)."""
    clips = np.asarray(clips, dtype=np.float32)
    squares = (clips * clips).reshape(len(clips), ENERGY_FRAMES, ENERGY_FRAME)
    sums = np.add.accumulate(squares, axis=2, dtype=np.float32)[:, :, -1]
    envelope = np.sqrt(sums / np.float32(ENERGY_FRAME))
    smoothed = np.zeros(envelope.shape, dtype=np.float64)
    wide = envelope.astype(np.float64)
    for k in range(len(GAUSS_TAPS)):
        smoothed += wide[:, SMOOTHING_INDEX[k]] * GAUSS_TAPS[k] / GAUSS_SUM
    smoothed = smoothed.astype(np.float32)
    ordered = np.sort(smoothed, axis=1).astype(np.float64)
    p20 = 0.2 * ordered[:, 39] + 0.8 * ordered[:, 40]
    peak = smoothed.max(axis=1).astype(np.float64)
    threshold = np.maximum(np.maximum(4.0 * p20, 0.09 * peak), 0.00015).astype(np.float32)
    weights = np.maximum(smoothed - threshold[:, None], np.float32(0.0))
    running = np.add.accumulate(weights, axis=1, dtype=np.float32).astype(np.float64)
    total = running[:, -1]
    first = np.argmax(running >= (0.03 * total)[:, None], axis=1)
    last = np.argmax(running >= (0.97 * total)[:, None], axis=1)
    return np.where(total > 0.0, 80 * (first + last + 1), CENTRE)


def shift_to_centre(clip, centre):
    """Moves sample `centre` to sample 16000, padding with zeros."""
    offset = int(centre) - CENTRE
    out = np.zeros(CLIP_SAMPLES, dtype=np.float32)
    if offset >= 0:
        out[:CLIP_SAMPLES - offset] = clip[offset:]
    else:
        out[-offset:] = clip[:CLIP_SAMPLES + offset]
    return out


def align_clips(clips):
    """Centres the spoken activity of every filtered clip; returns a new float32 array."""
    centres = alignment_centres(clips)
    return np.stack([shift_to_centre(clip, centre) for clip, centre in zip(clips, centres)])


def log_mel(aligned):
    """Relative Log-Mel tensors (batch x 1 x 198 x 40, values in [0, 1]) of aligned clips."""
    aligned = np.asarray(aligned, dtype=np.float32)
    frames = np.lib.stride_tricks.sliding_window_view(aligned, WINDOW_LENGTH, axis=1)[:, ::HOP][:, :FRAMES]
    windowed = (frames * WINDOW).astype(np.float64)
    spectrum = np.fft.rfft(windowed, n=FFT_LENGTH, axis=-1)
    power = (spectrum.real ** 2 + spectrum.imag ** 2).astype(np.float32)
    energies = np.matmul(power, MEL_BANK.T)
    levels = np.float32(10.0) * np.log10(np.maximum(energies, np.float32(1e-12)))
    peak = levels.max(axis=(1, 2), keepdims=True)
    relative = np.maximum(np.minimum(levels - peak, np.float32(0.0)), np.float32(-DYNAMIC_RANGE_DB))
    normalized = (relative + np.float32(DYNAMIC_RANGE_DB)) / np.float32(DYNAMIC_RANGE_DB)
    return normalized.astype(np.float32)[:, None, :, :]


def batches(count, size=BATCH_CLIPS):
    for start in range(0, count, size):
        yield start, min(start + size, count)


# ----------------------------------------------------------------------------- dataset

def unique_members(pairs):
    members = {}
    for key, value in pairs:
        if key in members:
            raise ValueError('Duplicate JSON key "%s"' % key)
        members[key] = value
    return members


def finite_number(text):
    value = float(text)
    if not math.isfinite(value):
        raise ValueError("illegal number")
    return value


def bounded_integer(text):
    value = int(text)
    try:
        float(value)
    except OverflowError:
        raise ValueError("illegal number") from None
    return value


def refuse_constant(text):
    raise ValueError("illegal number")


def paired_surrogates(value):
    """Strings with half a surrogate pair have no UTF-8 form; the application refuses them too."""
    if isinstance(value, str):
        value.encode("utf-8")
    elif isinstance(value, dict):
        for key, member in value.items():
            paired_surrogates(key)
            paired_surrogates(member)
    elif isinstance(value, list):
        for member in value:
            paired_surrogates(member)
    return value


def parse_json(data):
    """The JSON value of UTF-8 bytes (a leading byte-order mark allowed), read as the application reads JSON:
    NaN, infinities, numbers beyond the float range, an object naming a key twice and an unpaired surrogate
    escape are refused. Raises ValueError with the reason."""
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        raise ValueError("illegal UTF8 string") from None
    try:
        value = json.loads(text, object_pairs_hook=unique_members, parse_float=finite_number,
                           parse_int=bounded_integer, parse_constant=refuse_constant, strict=False)
        return paired_surrogates(value)
    except json.JSONDecodeError as error:
        raise ValueError(error.msg) from None
    except RecursionError:
        raise ValueError("too deeply nested document") from None
    except UnicodeEncodeError:
        raise ValueError("Unpaired surrogate escape in JSON string") from None


def read_json(path, refusal, limit):
    """A JSON file's value; a missing, unreadable, oversized or refused file ends the run with the refusal
    text (which names the file) and the reason."""
    try:
        refuse_link(path)
        with open(path, "rb") as handle:
            data = handle.read(limit + 1)
        if len(data) > limit:
            raise ValueError("larger than %d bytes" % limit)
        return parse_json(data)
    except OSError as error:
        raise TrainerError("%s (%s)" % (refusal, error.strerror)) from None
    except ValueError as error:
        raise TrainerError("%s (%s)" % (refusal, error)) from None


def file_name_text(name):
    """A listed file name as text; bytes that are not UTF-8 show as escapes."""
    return name.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")


def read_vocabulary(project):
    classes = project.get("classes") if isinstance(project, dict) else None
    if not isinstance(classes, list) or not 2 <= len(classes) <= 512:
        raise TrainerError("Invalid class vocabulary")
    ids, names = set(), set()
    for record in classes:
        if not isinstance(record, dict):
            raise TrainerError("Invalid class vocabulary")
        class_id, name, class_type = record.get("id"), record.get("name"), record.get("type")
        if not (isinstance(class_id, str) and class_id and isinstance(name, str) and name.strip()
                and class_type in CLASS_TYPES):
            raise TrainerError("Invalid class vocabulary")
        folded = name.strip().casefold()
        if class_id in ids or folded in names:
            raise TrainerError("Invalid class vocabulary")
        ids.add(class_id)
        names.add(folded)
    if any(not any(record["type"] == kind for record in classes) for kind in CLASS_TYPES):
        raise TrainerError("Vocabulary must include command, UNKNOWN and BACKGROUND classes")
    return classes


def read_session_roles(dataset_dir):
    """session_roles.json as the application reads it: a missing file assigns nothing; otherwise schema 1 and
    a roles object mapping non-empty session ids to the three role names."""
    path = os.path.join(dataset_dir, "session_roles.json")
    if not os.path.lexists(path):
        return {}
    refusal = "Invalid session role file: session_roles.json"
    document = read_json(path, refusal, SESSION_ROLES_READ_LIMIT)
    roles = document.get("roles") if isinstance(document, dict) else None
    if not (isinstance(document, dict) and json_integer(document.get("schema")) == 1 and isinstance(roles, dict)
            and all(session and role in ROLES for session, role in roles.items())):
        raise TrainerError(refusal)
    return roles


def json_integer(value):
    """A JSON number read as an integer the way the application reads one: integral values only, else None."""
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value != int(value):
        return None
    return int(value)


def json_number(value):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def row_digest(sample_id, class_id, role, checksum):
    digest = hashlib.sha256()
    for field in (sample_id, class_id, role, checksum):
        data = field.encode("utf-8")
        digest.update(struct.pack("<I", len(data)))
        digest.update(data)
    return digest.hexdigest()


def dataset_fingerprint(row_digests):
    return hashlib.sha256("".join(sorted(row_digests)).encode("ascii")).hexdigest()


def refuse_link(path):
    """Symbolic links inside the dataset are never followed."""
    if os.path.islink(path):
        raise TrainerError("Symbolic link not supported: " + file_name_text(os.path.basename(path)))


def sample_stems(guided_dir):
    """The base names of the files named *.json or *.wav in guided/, each once, sorted: a WAV without its
    sidecar is a record too, so that nothing the application lists is skipped."""
    refuse_link(guided_dir)
    stems = set()
    for name in os.listdir(guided_dir):
        stem, dot, extension = name.rpartition(".")
        if dot and extension in ("json", "wav") and os.path.isfile(os.path.join(guided_dir, name)):
            stems.add(stem)
    return sorted(stems)


def read_sidecar(path):
    """One sidecar's JSON object, read as the application reads it: at most 65,536 bytes, never a link."""
    name = file_name_text(os.path.basename(path))
    refuse_link(path)
    if not os.path.isfile(path):
        raise TrainerError("Missing/unreadable/oversized JSON: " + name)
    if os.path.getsize(path) > SIDECAR_READ_LIMIT:
        raise TrainerError("Sidecar larger than %d bytes: %s" % (SIDECAR_READ_LIMIT, name))
    sidecar = read_json(path, "Invalid metadata in " + name, SIDECAR_READ_LIMIT)
    if not isinstance(sidecar, dict):
        raise TrainerError("Invalid metadata in %s (not a JSON object)" % name)
    return sidecar


def matches_stem(sidecar, stem):
    """The application's rule for a sidecar that may describe the pair of stem."""
    class_id = sidecar.get("class_id")
    return (json_integer(sidecar.get("schema")) == 1 and sidecar.get("sample_id") == stem
            and sidecar.get("wav") == stem + ".wav" and isinstance(class_id, str) and class_id != "")


def checked_record(guided_dir, stem):
    """The sidecar of one stem with every rule the application's scan applies, or None when excluded."""
    json_name = file_name_text(stem) + ".json"
    try:
        stem.encode("utf-8")
    except UnicodeEncodeError:
        raise TrainerError("File name is not valid UTF-8: " + json_name) from None
    if not stem:
        raise TrainerError("Empty sample id: " + json_name)
    json_path, wav_path = os.path.join(guided_dir, stem + ".json"), os.path.join(guided_dir, stem + ".wav")
    refuse_link(json_path)
    refuse_link(wav_path)
    sidecar = read_sidecar(json_path)
    if sidecar.get("excluded") is True:
        return None
    if not matches_stem(sidecar, stem):
        raise TrainerError("Invalid metadata in " + json_name)
    if not os.path.isfile(wav_path):
        raise TrainerError("Missing or invalid WAV: %s" % (sidecar["wav"],))
    return sidecar


def read_samples(dataset_dir, classes, roles):
    """Checks every active sidecar; returns the samples, the feedback ids and the fingerprint."""
    class_index = {record["id"]: index for index, record in enumerate(classes)}
    samples, feedback_ids, digests = [], [], []
    seen_ids, seen_pcm = set(), {}
    guided_dir = os.path.join(dataset_dir, "guided")
    for stem in sample_stems(guided_dir):
        name = stem + ".json"
        sidecar = checked_record(guided_dir, stem)
        if sidecar is None:
            continue
        session = sidecar.get("session_id")
        role = roles.get(session) if isinstance(session, str) else None
        if role not in ROLES:
            raise TrainerError("Unassigned session in %s. Assign its role in Recording/Dataset." % name)
        sample_id, class_id = sidecar.get("sample_id"), sidecar.get("class_id")
        if sidecar.get("source") == "live_feedback":
            if role != "train":
                raise TrainerError("Live feedback must remain in TRAIN: " + name)
            feedback_ids.append(sample_id)
        checksum = sidecar.get("pcm_sha256")
        if (class_id not in class_index or not isinstance(sample_id, str) or not sample_id
                or sample_id in seen_ids or not isinstance(checksum, str) or len(checksum) != 64):
            raise TrainerError("Invalid class/sample/checksum in " + name)
        seen_ids.add(sample_id)
        if checksum in seen_pcm:
            first_name, first_role, first_class = seen_pcm[checksum]
            if first_role != role:
                raise TrainerError("Identical PCM across session roles: %s, %s" % (first_name, name))
            if first_class != class_id:
                raise TrainerError("Identical PCM has conflicting class labels: %s, %s" % (first_name, name))
        else:
            seen_pcm[checksum] = (name, role, class_id)
        device = sidecar.get("device")
        samples.append({
            "sample_id": sample_id, "class_index": class_index[class_id], "role": role,
            "session": session, "device": device if isinstance(device, str) and device else "Unspecified",
            "checksum": checksum, "wav": sidecar["wav"], "wav_path": os.path.join(guided_dir, sidecar["wav"]),
            "sidecar": sidecar,
        })
        if role != "test":
            digests.append(row_digest(sample_id, class_id, role, checksum))
    return samples, feedback_ids, dataset_fingerprint(digests)


def class_counts(samples, role, class_count):
    counts = [0] * class_count
    for sample in samples:
        if sample["role"] == role:
            counts[sample["class_index"]] += 1
    return counts


def pcm16_wav(path):
    """(rate, channels, data chunk) of a PCM16 WAV file under the application's parser rules, or None."""
    with open(path, "rb") as handle:
        data = handle.read(WAV_READ_LIMIT + 1)
    if len(data) > WAV_READ_LIMIT or len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    riff_end = struct.unpack_from("<I", data, 4)[0] + 8
    if len(data) < riff_end or riff_end < 12:
        return None
    fmt, pcm, pos = None, None, 12
    while pos < riff_end:
        if riff_end - pos < 8:
            return None
        chunk_id, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = pos + 8
        if body + size + (size & 1) > riff_end:
            return None
        if chunk_id == b"fmt ":
            if fmt is not None or size < 16:
                return None
            fmt = data[body:body + size]
        elif chunk_id == b"data":
            if pcm is not None:
                return None
            pcm = data[body:body + size]
        pos = body + size + (size & 1)
    if fmt is None or not pcm:
        return None
    tag, channels, rate, byte_rate, align, bits = struct.unpack_from("<HHIIHH", fmt)
    if (tag != 1 or bits != 16 or not 1 <= channels <= 32 or not 1000 <= rate <= 384000 or align != 2 * channels
            or byte_rate != 2 * channels * rate or len(pcm) % (2 * channels) != 0):
        return None
    return rate, channels, pcm


def metadata_matches(sidecar, rate, channels, pcm_bytes):
    """The application's check of the sidecar's PCM description against the WAV."""
    return (json_integer(sidecar.get("sample_rate")) == rate and json_integer(sidecar.get("channels")) == channels
            and json_integer(sidecar.get("bits_per_sample")) == 16 and json_number(sidecar.get("pcm_bytes")) == pcm_bytes
            and json_number(sidecar.get("frames")) == pcm_bytes // (2 * channels))


def load_clip(sample):
    """Reads and checks one TRAIN or VALIDATION WAV; float32 samples = PCM16 / 32768."""
    wav = pcm16_wav(sample["wav_path"])
    if wav is None or wav[:2] != (SAMPLE_RATE, 1) or len(wav[2]) != 2 * CLIP_SAMPLES:
        raise TrainerError(sample["wav"] + ": requires original PCM16 mono 16 kHz, exactly 2 s")
    rate, channels, pcm = wav
    if not metadata_matches(sample["sidecar"], rate, channels, len(pcm)):
        raise TrainerError("PCM format/length differs from metadata: " + sample["wav"])
    if hashlib.sha256(pcm).hexdigest() != sample["checksum"]:
        raise TrainerError("PCM checksum mismatch: " + sample["wav"])
    return np.frombuffer(pcm, dtype="<i2").astype(np.float32) / np.float32(32768.0)


# ----------------------------------------------------------------------------- TRAIN tensors

def block_rms(signal):
    return np.sqrt(np.mean(signal.reshape(-1, ENERGY_FRAME) ** 2, axis=1))


def one_pole_low_pass(signal, cutoff_hz):
    pole = math.exp(-2.0 * math.pi * cutoff_hz / SAMPLE_RATE)
    return scipy_signal.lfilter([1.0 - pole], [1.0, -pole], signal)


def delayed(signal, samples):
    out = np.zeros_like(signal)
    if samples < len(signal):
        out[samples:] = signal[:len(signal) - samples]
    return out


def microphone_and_room(raw, is_background, rng):
    """One simulated microphone and room rendering of a raw clip, drawn from rng in a fixed order."""
    signal = np.asarray(raw, dtype=np.float64)
    low_cut, high_cut = rng.uniform(250.0, 800.0), rng.uniform(1600.0, 3800.0)
    gain = rng.uniform(-6.0, 6.0)
    signal = signal + (10.0 ** (gain / 20.0) - 1.0) * one_pole_low_pass(signal, low_cut)
    gain = rng.uniform(-6.0, 6.0)
    signal = signal + (10.0 ** (gain / 20.0) - 1.0) * (signal - one_pole_low_pass(signal, high_cut))
    direct = signal.copy()
    reflections = [(rng.uniform(8.0, 40.0), rng.uniform(0.06, 0.28)),
                   (rng.uniform(40.0, 95.0), rng.uniform(0.03, 0.15))]
    for delay_ms, strength in reflections:
        sign = rng.choice((-1.0, 1.0))
        signal = signal + sign * strength * delayed(direct, int(np.rint(16.0 * delay_ms)))
    signal = signal * 10.0 ** (rng.uniform(-10.0, 8.0) / 20.0)
    pole = rng.uniform(0.0, 0.92)
    noise = scipy_signal.lfilter([1.0], [1.0, -pole], rng.standard_normal(len(signal)))
    if is_background:
        level = 10.0 ** (rng.uniform(-72.0, -42.0) / 20.0)
    else:
        level = np.percentile(block_rms(signal), 95) * 10.0 ** (-rng.uniform(15.0, 36.0) / 20.0)
    noise_rms = max(math.sqrt(float(np.mean(noise ** 2))), 1e-12)
    signal = signal + noise * (level / noise_rms)
    return np.clip(signal, -1.0, 1.0).astype(np.float32)


def augmented(clip, pool, rng):
    """One speed, shift, gain and background-noise copy of a filtered, aligned clip."""
    speed = rng.uniform(0.85, 1.15)
    shift = rng.uniform(-0.24, 0.24) * SAMPLE_RATE
    positions = (np.arange(CLIP_SAMPLES, dtype=np.float64) - CENTRE - shift) * speed + CENTRE
    signal = np.interp(positions, np.arange(CLIP_SAMPLES, dtype=np.float64),
                       clip.astype(np.float64), left=0.0, right=0.0)
    signal = signal * 10.0 ** (rng.uniform(-20.0, 12.0) / 20.0)
    if len(pool) > 0 and rng.random() < 0.65:
        noise = np.roll(pool[rng.integers(len(pool))].astype(np.float64), rng.integers(CLIP_SAMPLES))
        snr_db = rng.uniform(12.0, 35.0)
        clip_rms = max(math.sqrt(float(np.mean(signal ** 2))), 0.00001)
        noise_rms = max(math.sqrt(float(np.mean(noise ** 2))), 1e-8)
        signal = signal + noise * clip_rms / (noise_rms * 10.0 ** (snr_db / 20.0))
    return np.clip(signal, -1.0, 1.0).astype(np.float32)


def build_train_tensor(raw, labels, background, sos, acoustic_variants):
    """TRAIN rows copy-major: originals, 5 augmented copies, then the microphone-and-room copies.

    `raw` (N x 32000 float32) is band-passed and aligned in place; `background` flags the rows whose
    class is of type background."""
    count = len(raw)
    copies = 1 + AUGMENTED_COPIES + acoustic_variants
    tensor = np.empty((copies * count, 1, FRAMES, BANDS), dtype=np.float32)
    rng = np.random.default_rng(ACOUSTIC_SEED)
    for variant in range(acoustic_variants):
        row = (1 + AUGMENTED_COPIES + variant) * count
        for start, end in batches(count):
            rendered = [microphone_and_room(raw[i], background[i], rng) for i in range(start, end)]
            tensor[row + start:row + end] = log_mel(align_clips(band_pass(rendered, sos)))
    for start, end in batches(count):
        raw[start:end] = align_clips(band_pass(raw[start:end], sos))
        tensor[start:end] = log_mel(raw[start:end])
    pool = raw[np.asarray(background, dtype=bool)]
    rng = np.random.default_rng(AUGMENTATION_SEED)
    for copy_index in range(1, 1 + AUGMENTED_COPIES):
        row = copy_index * count
        for start, end in batches(count):
            tensor[row + start:row + end] = log_mel([augmented(raw[i], pool, rng) for i in range(start, end)])
    return tensor, np.tile(np.asarray(labels, dtype=np.int64), copies)


def build_validation_tensor(raw, sos):
    """Band-passed, aligned Log-Mel rows and the float64 RMS of each filtered clip."""
    tensor = np.empty((len(raw), 1, FRAMES, BANDS), dtype=np.float32)
    rms = np.empty(len(raw), dtype=np.float64)
    for start, end in batches(len(raw)):
        filtered = band_pass(raw[start:end], sos)
        rms[start:end] = np.sqrt(np.mean(filtered.astype(np.float64) ** 2, axis=1))
        tensor[start:end] = log_mel(align_clips(filtered))
    return tensor, rms


# ----------------------------------------------------------------------------- network

class ClipNet(nn.Module):
    """Three batch-normalised convolutions and two dense layers over a 1 x 198 x 40 Log-Mel tensor."""

    def __init__(self, class_count):
        super().__init__()
        self.conv1 = nn.Conv2d(1, 12, 5, stride=2, padding=2)
        self.bn1 = nn.BatchNorm2d(12, eps=BN_EPSILON)
        self.conv2 = nn.Conv2d(12, 24, 3, padding=1)
        self.bn2 = nn.BatchNorm2d(24, eps=BN_EPSILON)
        self.conv3 = nn.Conv2d(24, 32, 3, padding=1)
        self.bn3 = nn.BatchNorm2d(32, eps=BN_EPSILON)
        self.dropout = nn.Dropout(DROPOUT)
        self.dense1 = nn.Linear(384, 32)
        self.dense2 = nn.Linear(32, class_count)

    def forward(self, x):
        x = F.max_pool2d(F.relu(self.bn1(self.conv1(x))), 2)
        x = F.max_pool2d(F.relu(self.bn2(self.conv2(x))), 2)
        x = F.adaptive_avg_pool2d(F.relu(self.bn3(self.conv3(x))), (4, 3))
        x = self.dropout(torch.flatten(x, 1))
        x = self.dropout(F.relu(self.dense1(x)))
        return self.dense2(x)


def trainable_parameters(net):
    return sum(parameter.numel() for parameter in net.parameters() if parameter.requires_grad)


def folded_convolution(state, conv, norm):
    """Convolution weights and bias with the following batch normalisation folded in (float64)."""
    weight = state[conv + ".weight"].double()
    bias = state[conv + ".bias"].double()
    scale = state[norm + ".weight"].double() / torch.sqrt(state[norm + ".running_var"].double() + BN_EPSILON)
    folded_bias = (bias - state[norm + ".running_mean"].double()) * scale + state[norm + ".bias"].double()
    return weight * scale[:, None, None, None], folded_bias


def native_weights(state):
    """The float32 weight array of the native clip model: folded network, Mel bank, window."""
    blocks = []
    for conv, norm in (("conv1", "bn1"), ("conv2", "bn2"), ("conv3", "bn3")):
        blocks.extend(folded_convolution(state, conv, norm))
    for dense in ("dense1", "dense2"):
        blocks.extend((state[dense + ".weight"].double(), state[dense + ".bias"].double()))
    arrays = [block.cpu().numpy().astype(np.float32).ravel() for block in blocks]
    return np.concatenate(arrays + [MEL_BANK.ravel(), WINDOW])


def clip_model_bytes(state, sos):
    """Magic, optional filter coefficients, the weight count and the weights, little-endian."""
    weights = native_weights(state)
    out = io.BytesIO()
    if sos is None:
        out.write(b"KOVACLP1")
    else:
        out.write(b"KOVACLP2")
        for section in sos:
            out.write(struct.pack("<5d", section[0], section[1], section[2], section[4], section[5]))
    out.write(struct.pack("<I", len(weights)))
    out.write(weights.astype("<f4").tobytes())
    return out.getvalue()


# ----------------------------------------------------------------------------- training

def select_device(requested):
    available = torch.cuda.is_available()
    if requested == "cuda" and not available:
        raise TrainerError("CUDA requested but unavailable")
    return "cuda" if requested == "cuda" or (requested == "auto" and available) else "cpu"


def evaluate(net, features, labels):
    with torch.no_grad():
        logits = net(features)
        loss = float(F.cross_entropy(logits, labels))
        accuracy = float((logits.argmax(dim=1) == labels).double().mean())
    return accuracy, loss


def train(class_count, train_x, train_y, val_x, val_y, epochs, device):
    """AdamW training; returns the history, the best epoch's record and its CPU state dictionary."""
    torch.manual_seed(SEED)
    if device == "cuda":
        torch.cuda.manual_seed_all(SEED)
    net = ClipNet(class_count).to(device)
    optimizer = torch.optim.AdamW(net.parameters(), lr=LEARNING_RATE, weight_decay=WEIGHT_DECAY)
    train_x, train_y = train_x.to(device), train_y.to(device)
    val_x, val_y = val_x.to(device), val_y.to(device)
    history, best, best_key, best_state = [], None, (-1.0, -math.inf), None
    for epoch in range(1, epochs + 1):
        net.train()
        order = torch.randperm(len(train_x)).to(device)
        for start in range(0, len(order), BATCH_SIZE):
            rows = order[start:start + BATCH_SIZE]
            optimizer.zero_grad()
            F.cross_entropy(net(train_x[rows]), train_y[rows]).backward()
            optimizer.step()
        net.eval()
        accuracy, loss = evaluate(net, val_x, val_y)
        if not math.isfinite(loss):
            raise TrainerError("Nonfinite validation loss")
        record = {"epoch": epoch, "validation_accuracy": accuracy, "validation_loss": loss}
        history.append(record)
        print("Epoch %d/%d | validation %.1f%% | loss %.5f" % (epoch, epochs, accuracy * 100.0, loss), flush=True)
        if (accuracy, -loss) > best_key:
            best, best_key = record, (accuracy, -loss)
            best_state = {key: value.detach().to("cpu").clone() for key, value in net.state_dict().items()}
    return history, best, best_state, trainable_parameters(net)


def predict(net, features, batch=None):
    """Softmax probabilities of the rows, computed on the CPU in evaluation mode."""
    with torch.no_grad():
        if batch is None:
            return F.softmax(net(features), dim=1)
        return torch.cat([F.softmax(net(features[start:start + batch]), dim=1)
                          for start in range(0, len(features), batch)])


def candidate_mask(classes, predictions, rms):
    """The clips accepted at threshold 0: top class a command, level reached."""
    is_command = np.array([classes[p]["type"] == "command" for p in predictions], dtype=bool)
    return is_command & (rms >= ACCEPT_MIN_RMS)


def accepted_mask(classes, predictions, confidences, rms):
    return candidate_mask(classes, predictions, rms) & (confidences >= np.float32(ACCEPT_THRESHOLD))


def validation_clips(labels, predictions, confidences, candidates):
    """Per VALIDATION clip, in sample order: true and top class index, top probability, acceptance at 0."""
    return [{"label": int(label), "top": int(top), "score": float(score), "candidate": bool(candidate)}
            for label, top, score, candidate in zip(labels, predictions, confidences, candidates)]


def validation_sessions(classes, samples, labels, predictions, accepted):
    groups = {}
    for sample, label, prediction, accept in zip(samples, labels, predictions, accepted):
        group = groups.setdefault((sample["device"], sample["session"]), {
            "device": sample["device"], "session": sample["session"], "total": 0, "correct": 0,
            "commands": 0, "correct_accepted": 0, "wrong_accepts": 0})
        correct = int(label) == int(prediction)
        group["total"] += 1
        group["correct"] += int(correct)
        group["commands"] += int(classes[int(label)]["type"] == "command")
        group["correct_accepted"] += int(correct and accept)
        group["wrong_accepts"] += int(not correct and accept)
    return [groups[key] for key in sorted(groups)]


def confusion_matrix(labels, predictions, class_count):
    matrix = [[0] * class_count for _ in range(class_count)]
    for label, prediction in zip(labels, predictions):
        matrix[int(label)][int(prediction)] += 1
    return matrix


# ----------------------------------------------------------------------------- output files

def band_object(band, sos):
    return {
        "enabled": band is not None,
        "hz": list(band) if band is not None else None,
        "sos": sos.tolist() if sos is not None else [],
        "filter": FILTER_TEXT,
    }


def training_config(epochs, acoustic_variants, device):
    return {
        "epochs": epochs,
        "batch_size": BATCH_SIZE,
        "optimizer": "AdamW",
        "learning_rate": LEARNING_RATE,
        "weight_decay": WEIGHT_DECAY,
        "loss": "Cross entropy",
        "dropout": DROPOUT,
        "selection": "Highest validation accuracy; tie: minimum validation loss",
        "augmentation_variants": AUGMENTED_COPIES + acoustic_variants,
        "acoustic_variants": acoustic_variants,
        "acoustic_seed": ACOUSTIC_SEED,
        "acoustic_profile": ("Two shelves up to +/-6 dB, two early reflections 8-95 ms, coloured noise; "
                             "applied before band-pass and alignment") if acoustic_variants else "Disabled",
        "gain_db": "-20 to +12",
        "speed": "0.85 to 1.15",
        "shift_ms": "+/-240",
        "noise_probability": 0.65,
        "noise_snr_db": "12 to 35 (TRAIN background only)",
        "seed": SEED,
        "augmentation_seed": AUGMENTATION_SEED,
        "python": platform.python_version(),
        "numpy": np.__version__,
        "scipy": scipy.__version__,
        "pytorch": torch.__version__,
        "device": torch.cuda.get_device_name(0) if device == "cuda" else "CPU",
        "cuda": torch.version.cuda if device == "cuda" else "Not used",
    }


def write_atomically(path, data):
    """Writes bytes to a temporary file beside `path` and renames it over `path`."""
    temporary = path + ".partial"
    with open(temporary, "wb") as handle:
        handle.write(data)
        handle.flush()
        os.fsync(handle.fileno())
    os.replace(temporary, path)
    sync_folder(path)


def sync_folder(path):
    """Puts the rename on the disk: the folder naming the new file is synced (a file system that cannot
    sync a folder answers EINVAL, and there is nothing more to do there)."""
    folder = os.open(os.path.dirname(os.path.abspath(path)), os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(folder)
    except OSError as error:
        if error.errno != errno.EINVAL:
            raise
    finally:
        os.close(folder)


def state_bytes(state):
    buffer = io.BytesIO()
    torch.save(state, buffer)
    return buffer.getvalue()


# ----------------------------------------------------------------------------- command line

def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Trains the Sonavex clip recognizer from TRAIN and VALIDATION audio.")
    parser.add_argument("--project", required=True, help="project file (*.snx.json)")
    parser.add_argument("--out", required=True, help="existing, empty output directory")
    parser.add_argument("--device", choices=("auto", "cpu", "cuda"), default="auto")
    parser.add_argument("--epochs", type=int, default=20)
    parser.add_argument("--band", default="200-5000", help='"off" or low-high in integer Hz')
    parser.add_argument("--acoustic-variants", type=int, default=0, help="0 or 2")
    args = parser.parse_args(argv)
    if args.acoustic_variants not in (0, 2) and args.acoustic_variants >= 0:
        parser.error("argument --acoustic-variants: must be 0 or 2")
    return args


def check_arguments(args):
    if args.epochs < 1:
        raise TrainerError("Invalid epochs")
    if not os.path.isdir(args.out) or os.listdir(args.out):
        raise TrainerError("Output must be an empty existing directory")
    band = parse_band(args.band)
    if args.acoustic_variants < 0:
        raise TrainerError("Microphone simulation requires raw TRAIN audio")
    return band


class Dataset:
    """The checked vocabulary and sidecars of a project."""

    def __init__(self, project_path):
        project = read_json(project_path, "Invalid project file: " + file_name_text(os.path.basename(project_path)),
                            PROJECT_READ_LIMIT)
        self.classes = read_vocabulary(project)
        paths = project.get("paths")
        directory = paths.get("dataset") if isinstance(paths, dict) else None
        if not isinstance(directory, str) or not directory:
            raise TrainerError("Project has no dataset directory")
        self.samples, self.feedback_ids, self.fingerprint = read_samples(
            directory, self.classes, read_session_roles(directory))
        self.counts = {role: class_counts(self.samples, role, len(self.classes)) for role in ROLES}

    def of_role(self, role):
        return [sample for sample in self.samples if sample["role"] == role]

    def report_counts(self):
        """Prints the per-role counts; TRAIN and VALIDATION must hold every class."""
        for role in ROLES:
            print("%s: %d | per class %s" % (role.upper(), sum(self.counts[role]), self.counts[role]), flush=True)
        for role in ("train", "validation"):
            if min(self.counts[role]) == 0:
                raise TrainerError(role + ": record every class in independent sessions")


class Tensors:
    """TRAIN rows (copy-major) and VALIDATION rows with the RMS of each filtered VALIDATION clip."""

    def __init__(self, dataset, sos, acoustic_variants):
        clips = {sample["sample_id"]: load_clip(sample) for sample in dataset.samples if sample["role"] != "test"}
        train_samples, self.validation_samples = dataset.of_role("train"), dataset.of_role("validation")
        labels = [sample["class_index"] for sample in train_samples]
        background = [dataset.classes[label]["type"] == "background" for label in labels]
        train_raw = np.stack([clips.pop(sample["sample_id"]) for sample in train_samples])
        train_x, train_y = build_train_tensor(train_raw, labels, background, sos, acoustic_variants)
        del train_raw
        val_raw = np.stack([clips.pop(sample["sample_id"]) for sample in self.validation_samples])
        val_x, self.validation_rms = build_validation_tensor(val_raw, sos)
        self.originals = len(labels)
        self.train_x, self.train_y = torch.from_numpy(train_x), torch.from_numpy(train_y)
        self.val_x = torch.from_numpy(val_x)
        self.val_y = torch.tensor([sample["class_index"] for sample in self.validation_samples], dtype=torch.int64)


def evaluate_best(classes, state, tensors):
    """VALIDATION predictions with their acceptance, and the accuracies over the TRAIN rows."""
    net = ClipNet(len(classes))
    net.load_state_dict(state)
    net.eval()
    probabilities = predict(net, tensors.val_x)
    predictions = probabilities.argmax(dim=1).numpy()
    confidences = probabilities.max(dim=1).values.numpy()
    accepted = accepted_mask(classes, predictions, confidences, tensors.validation_rms)
    correct = predict(net, tensors.train_x, PREDICTION_BATCH).argmax(dim=1) == tensors.train_y
    labels = tensors.val_y.numpy()
    return {
        "validation_confusion": confusion_matrix(labels, predictions, len(classes)),
        "validation_sessions": validation_sessions(classes, tensors.validation_samples, labels, predictions,
                                                   accepted),
        "validation_clips": validation_clips(labels, predictions, confidences,
                                             candidate_mask(classes, predictions, tensors.validation_rms)),
        "train_original_accuracy": float(correct[:tensors.originals].double().mean()),
        "train_augmented_accuracy": float(correct.double().mean()),
    }


def training_report(args, dataset, tensors, device, band_info, history, best, evaluation, seconds, weights_sha256):
    return {
        "bandpass": band_info,
        "backend": device,
        "seed": SEED,
        "augmentation_seed": AUGMENTATION_SEED,
        "train_original": tensors.originals,
        "train_augmented_total": len(tensors.train_x),
        "validation_count": len(tensors.validation_samples),
        "test_reserved": sum(dataset.counts["test"]),
        "test_evaluated": False,
        "feedback_ids": dataset.feedback_ids,
        "best_epoch": best["epoch"],
        "validation_accuracy": best["validation_accuracy"],
        "validation_loss": best["validation_loss"],
        "classes": [record["name"] for record in dataset.classes],
        "validation_confusion": evaluation["validation_confusion"],
        "history": history,
        "validation_sessions": evaluation["validation_sessions"],
        "validation_acceptance": {"threshold": ACCEPT_THRESHOLD, "min_rms": ACCEPT_MIN_RMS, "mode": "isolated clip"},
        "validation_clips": evaluation["validation_clips"],
        "dataset_sha256_v1": dataset.fingerprint,
        "class_counts": dataset.counts,
        "train_original_accuracy": evaluation["train_original_accuracy"],
        "train_augmented_accuracy": evaluation["train_augmented_accuracy"],
        "training_seconds": seconds,
        "created_utc": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds"),
        "training_config": training_config(args.epochs, args.acoustic_variants, device),
        "weights_sha256": weights_sha256,
    }


def model_description(dataset, band_info, weights_sha256, best, parameters, report_bytes):
    return {
        "model": "SNX-aligned-cnn-v1",
        "classes": [record["name"] for record in dataset.classes],
        "class_records": copy.deepcopy(dataset.classes),
        "sample_rate": SAMPLE_RATE,
        "input_samples": CLIP_SAMPLES,
        "input_pcm": "signed int16 little endian mono",
        "weights_sha256": weights_sha256,
        "validation_accuracy": best["validation_accuracy"],
        "parameters": parameters,
        "feedback_ids": dataset.feedback_ids,
        "status": MODEL_STATUS,
        "dataset_sha256_v1": dataset.fingerprint,
        "bandpass": band_info,
        "native_format": "KOVACLP2" if band_info["enabled"] else "KOVACLP1",
        "report_sha256": hashlib.sha256(report_bytes).hexdigest(),
    }


def print_plan(args, device, test_count):
    print("Backend: %s | TEST reserved %d (audio not loaded)" % (device, test_count), flush=True)
    print("Band-pass: %s Hz (RAW WAV unchanged)" % args.band, flush=True)
    print("Filtering originals, aligning and augmenting TRAIN only; %d variants per original" % AUGMENTED_COPIES,
          flush=True)
    print("Additional microphone and room variants per TRAIN original: %d" % args.acoustic_variants, flush=True)


def run(argv):
    args = parse_arguments(argv)
    torch.set_num_threads(THREADS)
    band = check_arguments(args)
    sos = design_band(band)
    started = time.perf_counter()
    dataset = Dataset(args.project)
    dataset.report_counts()
    device = select_device(args.device)
    print_plan(args, device, sum(dataset.counts["test"]))
    tensors = Tensors(dataset, sos, args.acoustic_variants)
    history, best, state, parameters = train(len(dataset.classes), tensors.train_x, tensors.train_y, tensors.val_x,
                                             tensors.val_y, args.epochs, device)
    seconds = time.perf_counter() - started

    evaluation = evaluate_best(dataset.classes, state, tensors)
    weights = clip_model_bytes(state, sos)
    weights_sha256 = hashlib.sha256(weights).hexdigest()
    band_info = band_object(band, sos)
    report = training_report(args, dataset, tensors, device, band_info, history, best, evaluation, seconds,
                             weights_sha256)
    report_bytes = (json.dumps(report, indent=2, ensure_ascii=True) + "\n").encode("utf-8")
    model = model_description(dataset, band_info, weights_sha256, best, parameters, report_bytes)
    write_atomically(os.path.join(args.out, "best_model.pt"), state_bytes(state))
    write_atomically(os.path.join(args.out, "kova_clip_model.bin"), weights)
    write_atomically(os.path.join(args.out, "report.json"), report_bytes)
    write_atomically(os.path.join(args.out, "model.json"),
                     (json.dumps(model, indent=2, ensure_ascii=False) + "\n").encode("utf-8"))
    print("Best validation: %.1f%% | epoch %d" % (best["validation_accuracy"] * 100.0, best["epoch"]), flush=True)
    print("SNX_AUTO_PASS", flush=True)


if __name__ == "__main__":
    run(sys.argv[1:])
