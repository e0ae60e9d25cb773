#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets: valid inputs and one input per documented error case.

usage: make-fuzz-corpus.py OUTPUT_DIR        (one sub-folder per fuzz target)"""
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


SEEDS = {
    "wav_parse": wav_seeds,
    "extract_channel": extract_seeds,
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
