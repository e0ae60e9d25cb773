#!/usr/bin/python3
"""snxrun eval on long material: a 10-hour stream (peak resident size and speed, from /usr/bin/time -v)
and a 2,000-clip set decided with one job and with two, as a ratio measured in the same run.

Usage: bench/snxrun/long_recordings.py BUILD_DIR [--hours 10] [--words 4] [--clips 2000] [--work DIR]
The stream is a 16 s reel (faint noise and --words espeak-ng words, one every 4 s) repeated; it is written
to the work folder (1.2 GB for 10 hours) and removed afterwards. Speed is given against the wall clock and
against the processor time (user + system), which a loaded machine does not stretch."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tests", "python"))

from sonavex_fixtures import CLIP_SAMPLES, SAMPLE_RATE, noise_clip, spoken_clip, wav_bytes  # noqa: E402

WORDS = ("avanti", "stop", "destra", "sinistra")


def reel(words):
    """16 s: the first `words` words at 1, 5, 9 and 13 s in white noise at -60 dBFS."""
    audio = np.concatenate([noise_clip("white", -60, i) for i in range(8)]).astype(np.int32)
    for i, text in enumerate(WORDS[:words]):
        word = spoken_clip(text, start=0)
        length = int(np.max(np.flatnonzero(word))) + 1
        start = (1 + 4 * i) * SAMPLE_RATE
        audio[start:start + length] += word[:length]
    return np.clip(audio, -32768, 32767).astype("<i2")


def write_stream(folder, hours, words):
    block = reel(words).tobytes()
    repeats = int(hours * 3600 * SAMPLE_RATE // (len(block) // 2))
    with open(os.path.join(folder, "stream.wav"), "wb") as handle:
        handle.write(wav_bytes(np.zeros(1, dtype=np.int16))[:40] + (len(block) * repeats).to_bytes(4, "little"))
        for _ in range(repeats):
            handle.write(block)
        handle.seek(4)
        handle.write((36 + len(block) * repeats).to_bytes(4, "little"))
    with open(os.path.join(folder, "words.tsv"), "w", encoding="utf-8") as handle:
        handle.write("1\t1.5\tAVANTI\n")
    return repeats * 16.0


def timed(command):
    result = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True, check=True)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", result.stderr).group(1)
    seconds = sum(float(part) * 60 ** i for i, part in enumerate(reversed(wall.split(":"))))
    cpu = sum(float(re.search(r"%s time \(seconds\): (\S+)" % kind, result.stderr).group(1))
              for kind in ("User", "System"))
    return rss, seconds, cpu, result.stdout


def clip_set(folder, count):
    clips = [spoken_clip(text, rate=rate) for text in WORDS for rate in (130, 150, 170)]
    clips += [noise_clip("pink", -40, i) for i in range(3)]
    with open(os.path.join(folder, "labels.tsv"), "w", encoding="utf-8") as labels:
        for i in range(count):
            name = "c%05d.wav" % i
            with open(os.path.join(folder, name), "wb") as handle:
                handle.write(wav_bytes(clips[i % len(clips)]))
            labels.write("%s\t%s\n" % (name, "AVANTI"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--hours", type=float, default=10.0)
    parser.add_argument("--words", type=int, default=4, choices=range(0, 5))
    parser.add_argument("--clips", type=int, default=2000)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    snxrun = os.path.join(args.build, "bin", "snxrun")
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        vcm = os.path.join(work, "builtin.vcm")
        subprocess.run([snxrun, "pack", os.path.join(SOURCE, "src", "models", "builtin"), vcm], check=True)
        stream_folder = os.path.join(work, "stream")
        os.makedirs(stream_folder)
        seconds = write_stream(stream_folder, args.hours, args.words)
        rss, wall, cpu, out = timed([snxrun, "eval", vcm, stream_folder])
        summary = out.splitlines()[-1]
        print("stream: %.1f h, %d words per 16 s, peak RSS %.1f MB, %.1f s wall (%.0fx real time), "
              "%.1f s processor (%.0fx)" % (seconds / 3600, args.words, rss / 1024, wall, seconds / wall, cpu,
                                            seconds / cpu))
        print("  " + summary[:200])
        os.remove(os.path.join(stream_folder, "stream.wav"))

        clips_folder = os.path.join(work, "clips")
        os.makedirs(clips_folder)
        clip_set(clips_folder, args.clips)
        times = {}
        for jobs in (1, 2, 1, 2):
            _, wall, cpu, _ = timed([snxrun, "eval", "--jobs", str(jobs), vcm, clips_folder])
            times[jobs] = min(times.get(jobs, wall), wall)
            print("clips: %d with --jobs %d: %.2f s wall, %.2f s processor" % (args.clips, jobs, wall, cpu))
        print("clips: two jobs against one (best of two runs each): %.2fx" % (times[1] / times[2]))


if __name__ == "__main__":
    main()
