#!/usr/bin/python3
"""Writes raw s16le PCM into a virtual microphone FIFO at real-time pace.

usage: feed-mic.py FIFO [RAW|-] [--rate 16000] [--channels 1] [--chunk-ms 20] [--pad-ms 0]

The pipe source delivers whatever is written at once, so this program's pacing is the clock."""
import argparse
import os
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("fifo")
    ap.add_argument("raw", nargs="?", default="-")
    ap.add_argument("--rate", type=int, default=16000)
    ap.add_argument("--channels", type=int, default=1)
    ap.add_argument("--chunk-ms", type=int, default=20)
    ap.add_argument("--pad-ms", type=int, default=0, help="silence appended after the data")
    args = ap.parse_args()
    if args.raw == "-":
        data = sys.stdin.buffer.read()
    else:
        with open(args.raw, "rb") as f:
            data = f.read()
    bytes_per_second = args.rate * args.channels * 2
    data += b"\0" * (bytes_per_second * args.pad_ms // 1000)
    chunk = bytes_per_second * args.chunk_ms // 1000
    fd = os.open(args.fifo, os.O_WRONLY)
    start = time.monotonic()
    for offset in range(0, len(data), chunk):
        os.write(fd, data[offset:offset + chunk])
        delay = start + (offset + chunk) / bytes_per_second - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    os.close(fd)


if __name__ == "__main__":
    main()
