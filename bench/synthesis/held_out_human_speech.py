"""How often a model accepts human speech it never heard: the held-out collections of human recordings
(`snxdata voices` lists them with `held_out` and the glob of their files) as an UNKNOWN clip set (each
recording at 0.3 s in a 2 s clip, peak -6 dBFS) and as one stream of all of them with 1 s pauses and no
command word, both measured with `snxrun eval`. sox runs with -R (no random dither), so a model is
always measured on the same samples.

Usage: /usr/bin/python3 bench/synthesis/held_out_human_speech.py BUILD_DIR MODEL.vcm WORK_DIR [ROOT]
ROOT is where the packages are installed (default /)."""

import glob
import json
import os
import subprocess
import sys


def tool(build, name, *args):
    result = subprocess.run([os.path.join(build, "bin", name), *args], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(result.stderr)
    return [json.loads(line) for line in result.stdout.splitlines()]


def main():
    build, model, work = sys.argv[1:4]
    root = sys.argv[4] if len(sys.argv) > 4 else "/"
    held = [line for line in tool(build, "snxdata", "voices", "--human-speech-root", root)
            if line.get("held_out") is True]
    clips, stream = os.path.join(work, "clips"), os.path.join(work, "stream")
    os.makedirs(clips)
    os.makedirs(stream)
    labels, pieces = [], []
    for collection in held:
        for index, path in enumerate(sorted(glob.glob(os.path.join(root, collection["pattern"]), recursive=True))):
            name = "%s-%04d.wav" % (collection["human_speech"].replace("/", "-"), index)
            subprocess.run(["sox", "-R", "-V1", path, "-r", "16000", "-c", "1", "-b", "16", os.path.join(clips, name),
                            "gain", "-n", "-6", "pad", "0.3", "2", "trim", "0", "2"], check=True)
            labels.append("%s\tUNKNOWN\n" % name)
            pieces.append(os.path.join(clips, name))
    with open(os.path.join(clips, "labels.tsv"), "w", encoding="utf-8") as handle:
        handle.writelines(labels)
    pause = os.path.join(work, "pause.wav")
    subprocess.run(["sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", pause, "trim", "0", "1"], check=True)
    joined = [part for piece in pieces for part in (piece, pause)]
    subprocess.run(["sox", "-R", *joined, os.path.join(stream, "stream.wav")], check=True)
    with open(os.path.join(stream, "words.tsv"), "w", encoding="utf-8") as handle:
        handle.write("# human speech without any command word\n")
    clip_summary = tool(build, "snxrun", "eval", model, clips)[-1]
    stream_summary = tool(build, "snxrun", "eval", model, stream)[-1]
    print(json.dumps({"collections": [c["human_speech"] for c in held], "clips": len(labels),
                      "unknown_accepted": clip_summary["unknown_accepted"],
                      "stream_seconds": stream_summary.get("seconds"),
                      "false_accepts": stream_summary["false_accepts"],
                      "false_accepts_per_hour": stream_summary["false_accepts_per_hour"]}))


if __name__ == "__main__":
    main()
