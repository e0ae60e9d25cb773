#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets: valid inputs and one input per documented error case.

usage: make-fuzz-corpus.py OUTPUT_DIR        (one sub-folder per fuzz target)"""
import hashlib
import json
import math
import os
import struct
import sys


def chunk(cid, body, pad=True):
    out = cid + struct.pack("<I", len(body)) + body
    if pad and len(body) % 2:
        out += b"\0"
    return out


def fmt(tag=1, channels=1, rate=16000, bits=16, extra=b""):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra


def riff(chunks):
    return b"RIFF" + struct.pack("<I", len(chunks) + 4) + b"WAVE" + chunks


def wav_seeds():
    tone = b"".join(struct.pack("<h", (i * 977) % 65536 - 32768) for i in range(400))
    good = riff(chunk(b"fmt ", fmt()) + chunk(b"data", tone))
    return {
        "mono": good,
        "stereo_48k": riff(chunk(b"fmt ", fmt(channels=2, rate=48000)) + chunk(b"data", tone)),
        "list_odd": riff(chunk(b"fmt ", fmt()) + chunk(b"LIST", b"abc") + chunk(b"data", tone[:64])),
        "data_first": riff(chunk(b"data", tone[:32]) + chunk(b"fmt ", fmt(rate=8000))),
        "fmt18": riff(chunk(b"fmt ", fmt(extra=b"\0\0")) + chunk(b"data", tone[:16])),
        "trailing": good + b"garbage",
        "truncated_riff": good[:-3],
        "extensible": riff(chunk(b"fmt ", fmt(tag=0xFFFE)) + chunk(b"data", tone[:8])),
        "float": riff(chunk(b"fmt ", fmt(tag=3, bits=32)) + chunk(b"data", tone[:8])),
        "rate_999": riff(chunk(b"fmt ", fmt(rate=999)) + chunk(b"data", tone[:8])),
        "duplicate_data": riff(chunk(b"fmt ", fmt()) + chunk(b"data", b"") + chunk(b"data", tone[:8])),
        "duplicate_fmt": riff(chunk(b"fmt ", fmt()) + chunk(b"fmt ", fmt())),
        "odd_data": riff(chunk(b"fmt ", fmt()) + chunk(b"data", tone[:3])),
        "missing_pad": riff(chunk(b"fmt ", fmt()) + chunk(b"data", tone[:8]) + chunk(b"LIST", b"abc", False)),
    }


def extract_seeds():
    pcm = bytes(range(256)) * 4
    return {
        "mono": bytes([1, 0, 0, 100]) + pcm,
        "stereo_ch2": bytes([2, 1, 1, 0]) + pcm,
        "many_channels": bytes([32, 31, 0, 10]) + pcm[:128],
        "bad_channel": bytes([2, 2, 0, 10]) + pcm,
        "unaligned": bytes([2, 0, 0, 10]) + pcm[:6],
        "zero_limit": bytes([1, 0, 0, 0]) + pcm,
    }


def clip_model(classes=2, filtered=False, weights=None):
    count = 32872 + 33 * classes
    values = weights if weights is not None else [((i * 37) % 101 - 50) / 500.0 for i in range(count)]
    body = struct.pack("<I", count) + struct.pack("<%df" % count, *values)
    if not filtered:
        return b"KOVACLP1" + body
    # High-pass then low-pass biquads (b0 b1 b2 a1 a2 each), stable.
    sections = [0.94, -1.88, 0.94, -1.88, 0.89, 0.2, 0.4, 0.2, -0.37, 0.2]
    return b"KOVACLP2" + struct.pack("<10d", *sections) + body


def clip_model_seeds():
    good = clip_model()
    return {
        "kovaclp1_k2": good,
        "kovaclp2_k3": clip_model(3, True),
        "short_magic": b"KOVA",
        "bad_magic": b"KOVACLP9" + good[8:],
        "truncated_filter": clip_model(2, True)[:50],
        "bad_coefficient": b"KOVACLP2" + struct.pack("<10d", 8.5, 0, 0, 0, 0, 1, 0, 0, 0, 0) + good[8:],
        "unstable": b"KOVACLP2" + struct.pack("<10d", 1, 0, 0, 0, 1.0, 1, 0, 0, 0, 0) + good[8:],
        "bad_count": b"KOVACLP1" + struct.pack("<I", 32939) + good[12:],
        "short_weights": good[:-4],
        "trailing_byte": good + b"\0",
        "nan_weight": good[:12] + struct.pack("<f", float("nan")) + good[16:],
    }


def crc32(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0xEDB88320 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def vcm(records, model, magic=None):
    payload = struct.pack("<I", len(records))
    for rid, name, ctype in records:
        payload += struct.pack("<I", len(rid)) + rid + struct.pack("<I", len(name)) + name + struct.pack("<I", ctype)
    payload += struct.pack("<I", len(model)) + model
    if magic is None:
        magic = b"VCMODEL2" if model.startswith(b"KOVACLP2") else b"VCMODEL1"
    return magic + struct.pack("<II", len(payload), crc32(payload)) + payload


def vcm_seeds():
    two = [(b"id-a", b"YES", 0), (b"id-b", b"SILENCE", 2)]
    three = two + [(b"id-c", b"other", 1)]
    good = vcm(two, clip_model(2))
    flipped = bytearray(good)
    flipped[40] ^= 1
    return {
        "vcm1_k2": good,
        "vcm2_k3": vcm(three, clip_model(3, True)),
        "header_only": b"VCMODEL1" + struct.pack("<II", 0, crc32(b"")),
        "too_short": good[:15],
        "size_mismatch": good[:8] + struct.pack("<I", 5) + good[12:],
        "checksum": bytes(flipped),
        "version_mismatch": vcm(two, clip_model(2), b"VCMODEL2"),
        "duplicate_name": vcm([(b"a", b"X", 0), (b"b", b"X", 1)], clip_model(2)),
        "case_names": vcm([(b"a", b"x", 0), (b"b", b"X", 1)], clip_model(2)),
        "nul_name": vcm([(b"a", b"X\0", 0), (b"b", b"Y", 1)], clip_model(2)),
        "bad_type": vcm([(b"a", b"X", 3), (b"b", b"Y", 1)], clip_model(2)),
        "count_mismatch": vcm(three, clip_model(2)),
    }


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_source(relative):
    with open(os.path.join(ROOT, relative), "rb") as f:
        return f.read()


def package(metadata, clip):
    return struct.pack("<H", len(metadata)) + metadata + clip


def model_package_seeds():
    metadata = read_source("src/models/builtin/model.json")
    clip = read_source("src/models/builtin/kova_clip_model.bin")
    # Keep the length's low bit as given: odd lengths have their checksum recomputed by the target.
    meta = json.loads(metadata)
    swapped = dict(meta, classes=list(reversed(meta["classes"])))
    return {
        "builtin": package(metadata, clip),
        "builtin_padded": package(metadata + (b" " if len(metadata) % 2 == 0 else b""), clip),
        "reordered_classes": package(json.dumps(swapped).encode(), clip),
        "one_byte_changed": package(metadata, clip[:100] + bytes([clip[100] ^ 1]) + clip[101:]),
        "not_json": package(b"[1, 2]", clip),
        "empty_binary": package(metadata, b""),
    }


# The control byte of the recognizer target: bit 0 endpoint mode, bit 1 noise calibration, bits 2-3 the
# threshold (0.95, 0.5, 0, 1), bits 4-5 the stream length in 2 s steps, bit 6 uneven blocks, bit 7 the
# band-pass of a generated model.
ENDPOINT, CALIBRATE, THRESHOLD_HALF, UNEVEN, FILTERED = 0x01, 0x02, 0x04, 0x40, 0x80


def recognizer_seeds():
    """Real models (the built-in one, also with a band-pass) and spoken words over noise for the
    recognizer target; short seeds for its generated models; and VCM files for its load-only mode."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
    import numpy as np
    import snx_reference as ref
    from sonavex_fixtures import noise_clip, speak

    meta = json.loads(read_source("src/models/builtin/model.json"))
    types = ("command", "unknown", "background")
    records = [(r["id"].encode(), r["name"].encode(), types.index(r["type"])) for r in meta["class_records"]]
    plain = read_source("src/models/builtin/kova_clip_model.bin")
    filtered = b"KOVACLP2" + struct.pack("<10d", *ref.butterworth_band(200, 5000)) + plain[8:]
    # 6 s of quiet noise with "stop" at 1.5 s and "avanti" at 4 s.
    audio = np.concatenate([noise_clip("pink", -55.0, i) for i in range(3)]).astype(np.int32)
    for start, word in ((24000, "stop"), (64000, "avanti")):
        speech = speak(word)
        audio[start:start + len(speech)] += speech
    words = np.clip(audio, -32768, 32767).astype("<i2").tobytes()

    def embedded(control, model, pcm):
        return bytes([1, control]) + struct.pack("<I", len(model)) + model + pcm

    return {
        "load_builtin": b"\0" + vcm(records, plain),
        "load_builtin_filtered": b"\0" + vcm(records, filtered),
        "load_truncated": b"\0" + vcm(records, plain)[:-1],
        "builtin_words": embedded(ENDPOINT | CALIBRATE | THRESHOLD_HALF, vcm(records, plain), words),
        "builtin_filtered_words": embedded(ENDPOINT | UNEVEN, vcm(records, filtered), words),
        "builtin_periodic": embedded(THRESHOLD_HALF, vcm(records, plain), words[48000:128000]),
        "generated_silence": bytes([2, ENDPOINT, 0]),
        "generated_overflowing": bytes([2, THRESHOLD_HALF, 5, 0x10, 0x27]),
        "generated_filtered_words": bytes([2, ENDPOINT | FILTERED | UNEVEN, 2]) + words,
    }


def project_seeds():
    project = {
        "schema": 1,
        "name": "Demo",
        "classes": [{"id": "6c1f1b36-0c51-4a4c-9bd1-6b0d1c3f1a10", "name": "STOP", "type": "command"},
                    {"id": "2b0b6f0e-3d2a-4f47-8c62-7d8e0c2f5b21", "name": "UNKNOWN", "type": "unknown"}],
        "paths": {key: "/tmp/demo/" + key for key in ("dataset", "cache", "temporary", "checkpoints", "reports")},
    }
    return {
        "project": json.dumps(project).encode(),
        "duplicate_names": json.dumps(dict(project, classes=project["classes"] * 2)).encode(),
        "relative_path": json.dumps(dict(project, paths=dict(project["paths"], dataset="data"))).encode(),
        "not_object": b"[]",
    }


def voice_wav(rate, channels, samples):
    data = b"".join(struct.pack("<h", v) for v in samples for _ in range(channels))
    return riff(chunk(b"fmt ", fmt(channels=channels, rate=rate)) + chunk(b"data", data))


def voice_record(stimulus="A", **changes):
    stem = "20260101_000000_000Z_fuzz"
    record = {"schema": "snx.voice-grab/1", "id": stem, "started_utc": "2026-01-01T00:00:00.000Z",
              "finished_utc": "2026-01-01T00:00:01.000Z", "subject": "P01", "stimulus": stimulus, "notes": "",
              "device": "Mic", "sample_rate_hz": 8000, "channels": 1, "analysis_channel": 1, "bits_per_sample": 16,
              "processing": "raw PCM16", "wav": stem + ".wav", "wav_sha256": "=",
              "basic": {"duration_s": 0.5, "frames": 4000, "rms_fs": 0.1, "rms_dbfs": -20.0, "peak_fs": 0.5,
                        "dc_fs": 0.0, "clipped_percent": 0.0}}
    record.update(changes)
    return record


def voice_record_seeds():
    # A 100 Hz pulse-like wave: a falling ramp per 80-sample period, half a second at 8 kHz.
    vowel = [int(12000 * (1 - 2 * (i % 80) / 80)) for i in range(4000)]
    analysis = {"method": "cycle-template-v1", "interval": {"selected": True, "start_s": 0.1, "end_s": 0.4,
                                                            "basic": {"clipped_percent": 1.0}},
                "metrics": {"f0_mean_hz": None, "blocks": 2}, "ambient": {"reference_file": "a.wav", "tones": [
                    {"frequency_hz": 50.0, "matched_hz": 0, "reference_peak_fs": 0.01, "removed_rms_fs": 0}]}}
    cases = {
        "vowel": (voice_record(), voice_wav(8000, 1, vowel)),
        "vowel_stereo": (voice_record(channels=2), voice_wav(8000, 2, vowel)),
        "ambient": (voice_record("ambient"), voice_wav(8000, 1, [0] * 4000)),
        "analysed": (voice_record(analysis=analysis), voice_wav(8000, 1, vowel)),
        "wrong_reference": (voice_record(wav="other.wav"), voice_wav(8000, 1, vowel)),
        "rate_mismatch": (voice_record(sample_rate_hz=16000), voice_wav(8000, 1, vowel)),
        "slow_rate": (voice_record(sample_rate_hz=4000), voice_wav(4000, 1, vowel)),
        "not_a_record": ([1, 2], b""),
    }
    out = {}
    for name, (record, wav) in cases.items():
        body = json.dumps(record).encode()
        out[name] = struct.pack("<H", len(body)) + body + wav
    return out


def voice_analyze_seeds():
    def samples(values):
        return b"".join(struct.pack("<h", v) for v in values)
    period = [int(12000 * (1 - 2 * i / 80)) for i in range(80)]
    return {
        "pulse_8k": bytes([0, 0]) + samples(period),
        "pulse_16k_ambient": bytes([2, 1]) + samples(period * 2),
        "full_scale": bytes([6, 0]) + samples([32767, -32768] * 20),
        "silence": bytes([7, 1]) + samples([0] * 16),
        "single": bytes([1, 0]) + samples([5]),
    }


def feature_manifest(edit=None):
    """A feature cache manifest compatible with the fixed dataset state of the feature_manifest target
    (four verified samples, two classes), changed by `edit` when given."""
    def row(sample_id, class_index, class_id, session, digit):
        return {"sample_id": sample_id, "class_index": class_index, "class_id": class_id, "session_id": session,
                "pcm_sha256": digit * 64, "offset_ms": 250, "source_rate": 16000, "source_channels": 1,
                "valid_samples": 24000}
    original = row("t0", 0, "c0", "s0", "0")
    variant = dict(original, sample_id="t0__aug_1", parent_sample_id="t0", variant=1, pcm_sha256="9" * 64,
                   augmentation={"version": "waveform-v1", "seed": 1, "gain_db": 0.5, "shift_ms": -3.0,
                                 "speed": 1.01, "noise_sample_id": "", "noise_enabled": False,
                                 "snr_db_before_clipping": None, "clipped_samples": 0, "rms": 0.1})
    splits = {"train": [original, variant, row("t1", 1, "c1", "s0", "3")],
              "validation": [row("v0", 0, "c0", "s1", "1")], "test": [row("x0", 1, "c1", "s2", "2")]}
    manifest = {"schema": 1, "feature_version": "logmel-v1", "dataset_fingerprint": "ab" * 32,
                "classes": [{"id": "c0", "name": "yes", "type": "command"},
                            {"id": "c1", "name": "noise", "type": "background"}],
                "created_utc": "2026-01-02T03:04:05.678Z", "layout": "NCHW", "shape": [1, 149, 40],
                "splits": {name: {"file": name + ".npy", "sha256": "e" * 64, "count": len(rows), "rows": rows}
                           for name, rows in splits.items()}}
    if edit:
        edit(manifest)
    return json.dumps(manifest, indent=4, sort_keys=True).encode()


def feature_manifest_seeds():
    def rows(manifest, split):
        return manifest["splits"][split]["rows"]

    def set_count(split, count):
        return lambda m: m["splits"][split].update(count=count)

    return {
        "compatible": feature_manifest(),
        "schema_2": feature_manifest(lambda m: m.update(schema=2)),
        "other_version": feature_manifest(lambda m: m.update(feature_version="logmel-v2")),
        "other_fingerprint": feature_manifest(lambda m: m.update(dataset_fingerprint="cd" * 32)),
        "other_classes": feature_manifest(lambda m: m["classes"].pop()),
        "count_mismatch": feature_manifest(set_count("train", 2)),
        "empty_test": feature_manifest(lambda m: m["splits"]["test"].update(rows=[], count=0)),
        "variant_in_validation": feature_manifest(lambda m: rows(m, "validation").append(rows(m, "train")[1])),
        "unknown_parent": feature_manifest(lambda m: rows(m, "train")[1].update(parent_sample_id="v0")),
        "duplicate": feature_manifest(lambda m: rows(m, "train").append(rows(m, "train")[0])),
        "wrong_split": feature_manifest(lambda m: rows(m, "test").append(rows(m, "validation").pop())),
        "relabelled": feature_manifest(lambda m: rows(m, "train")[2].update(class_id="c0")),
        "missing_sample": feature_manifest(lambda m: rows(m, "train").pop()),
        "not_an_object": b"[1, 2, 3]",
        "truncated": feature_manifest()[:200],
    }


def split_status_seeds():
    """session_roles.json, a NUL byte and split_plan.json over the target's fixed dataset: sessions 0-4 with
    samples <session>-a and <session>-b, where 3-b and 4-b are the same recording."""
    def plan(assignments, fingerprint="f" * 64, schema=1):
        return json.dumps({"schema": schema, "fingerprint": fingerprint, "seed": 1, "train_pct": 70,
                           "validation_pct": 15, "test_pct": 15, "created_utc": "2026-12-13T04:00:00.000Z",
                           "assignments": assignments}).encode()

    def roles(mapping):
        return json.dumps({"schema": 1, "roles": mapping}).encode()

    good = {"0-a": "train", "0-b": "train", "1-a": "validation", "1-b": "validation", "2-a": "test",
            "2-b": "test", "3-a": "train", "3-b": "train", "4-a": "train", "4-b": "train"}
    return {
        "valid": roles({"1": "validation"}) + b"\0" + plan(good),
        "roles_not_json": b"\0" + plan(good),
        "capital_role": roles({"1": "Train"}) + b"\0" + plan(good),
        "capital_assignment": roles({}) + b"\0" + plan(dict(good, **{"0-a": "Train"})),
        "unknown_sample": roles({}) + b"\0" + plan(dict(good, ghost="test")),
        "missing_sample": roles({}) + b"\0" + plan({k: v for k, v in good.items() if k != "0-a"}),
        "session_split": roles({}) + b"\0" + plan(dict(good, **{"0-b": "test"})),
        "copy_split": roles({}) + b"\0" + plan(dict(good, **{"4-a": "test", "4-b": "test"})),
        "reserved_disagrees": roles({"2": "train"}) + b"\0" + plan(good),
        "excluded_listed": roles({}) + b"\0" + plan(dict(good, x="train")),
        "stale": roles({}) + b"\0" + plan(good, fingerprint="0" * 64),
        "schema_2": roles({}) + b"\0" + plan(good, schema=2),
        "empty_session_key": roles({"": "test"}),
    }


def sidecar_record_seeds():
    """Sidecars of the target's fixed pair "s": its WAV holds the 400 samples of wav_seeds' tone."""
    pcm = b"".join(struct.pack("<h", (i * 977) % 65536 - 32768) for i in range(400))

    def sidecar(**changes):
        base = {"schema": 1, "sample_id": "s", "class_id": "c1", "class_name": "STOP", "class_type": "command",
                "session_id": "session", "speaker": "", "conditions": "", "device": "", "source": "wav_import",
                "split": "unassigned", "excluded": False, "utc": "2026-12-13T04:00:00.000Z", "wav": "s.wav",
                "sample_rate": 16000, "channels": 1, "bits_per_sample": 16, "frames": 400, "pcm_bytes": 800,
                "duration_s": 0.05, "pcm_sha256": hashlib.sha256(pcm).hexdigest(), "rms_linear": 0.5,
                "peak_linear": 1.0, "clipped_samples": 1}
        base.update(changes)
        return json.dumps(base, indent=4, sort_keys=True).encode()

    good = sidecar()
    return {
        "valid": good,
        "background": sidecar(class_id="c2", session_id=""),
        "excluded": sidecar(excluded=True),
        "class_missing": sidecar(class_id="gone"),
        "hash_mismatch": sidecar(pcm_sha256="0" * 64),
        "frames_differ": sidecar(frames=401),
        "rate_as_text": sidecar(sample_rate="16000"),
        "schema_text": sidecar(schema="1"),
        "other_sample_id": sidecar(sample_id="t"),
        "other_wav": sidecar(wav="t.wav"),
        "empty_class": sidecar(class_id=""),
        "bom": b"\xef\xbb\xbf" + good,
        "not_json": b"schema=1",
        "array": b"[" + good + b"]",
        "truncated": good[:len(good) // 2],
        "oversized": good[:-2] + b', "pad": "' + b"x" * 65536 + b'"}',
        "deep": b"[" * 2000 + b"]" * 2000,
    }


def c_api_seeds():
    """Call scripts for the C interface target: a model seed byte (bit 7: poll instead of callback), then
    opcodes with their operands (see fuzz/c_api_fuzzer.cpp), reaching every call with speech-like PCM."""
    def pcm(count, period=160.0, level=6000.0):
        return b"".join(struct.pack("<h", int(level * math.sin(2 * math.pi * i / period)
                                             * (0.5 + 0.5 * math.sin(2 * math.pi * i / 16000.0))))
                        for i in range(count))
    feed = lambda blocks: b"\x00" + bytes([blocks]) + pcm(blocks * 37)
    threshold = lambda value: b"\x01" + struct.pack("<f", value)
    level = lambda value: b"\x02" + struct.pack("<f", value)
    script = (threshold(0.3) + feed(255) + feed(255) + feed(200) + b"\x03\x01" + feed(255) * 2
              + b"\x05" + pcm(32000) + b"\x06\x80" + b"\x07\x10" + b"\x04" + level(float("nan")) + feed(50))
    return {
        "script_callback": b"\x05" + script,
        "script_poll": b"\x86" + script,
        "settings": b"\x02" + threshold(float("inf")) + threshold(-0.0) + level(2.0) + level(1e-9) + b"\x03\x02",
    }


SEEDS = {
    "wav_parse": wav_seeds,
    "extract_channel": extract_seeds,
    "clip_model": clip_model_seeds,
    "vcm_roundtrip": vcm_seeds,
    "recognizer": recognizer_seeds,
    "c_api": c_api_seeds,
    "model_package": model_package_seeds,
    "project_file": project_seeds,
    "voice_record": voice_record_seeds,
    "voice_analyze": voice_analyze_seeds,
    "feature_manifest": feature_manifest_seeds,
    "split_status": split_status_seeds,
    "sidecar_record": sidecar_record_seeds,
}


def main():
    out = sys.argv[1]
    for target, make in SEEDS.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
