"""Does an English voice's reading of Italian commands cost a model its recognition? Every flite voice says
each command of a model two ways: as flite reads the text (English letter-to-sound rules: "seguimi" comes
out as s ax g iy m iy) and as the Italian phonemes espeak-ng gives (`espeak-ng -v it -x`), mapped to
flite's US English phone set and spoken with `flite -p`. Each reading is placed at 0.5 s in a 2 s clip,
plain and in four variants (pitch +-200 cents, tempo 0.9 and 1.1; sox -R), and both clip sets are measured
with `snxrun eval` at its default threshold; one line per reading (top-1, commands accepted and correct,
top-1 per command).

Usage: /usr/bin/python3 bench/synthesis/phoneme_reading.py BUILD_DIR MODEL.vcm WORK_DIR"""

import json
import os
import subprocess
import sys

# espeak-ng's Italian phoneme names (two-letter names before their first letter) as phones of flite's US English set.
ITALIAN_TO_US = [("tS", "ch"), ("dZ", "jh"), ("ts", "t s"), ("dz", "d z"), ("@-", ""), ("a", "aa"), ("E", "eh"),
                 ("e", "ey"), ("I", "iy"), ("i", "iy"), ("O", "ao"), ("o", "ow"), ("U", "uw"), ("u", "uw"),
                 ("@", "ax"), ("*", "r"), ("S", "sh"), ("L", "l y"), ("J", "n y"), ("j", "y"), ("N", "ng"),
                 ("h", "hh")] + [(c, c) for c in "bdfgklmnprstvwz"]
VARIANTS = [[], ["pitch", "200"], ["pitch", "-200"], ["tempo", "0.9"], ["tempo", "1.1"]]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def us_phones(word):
    """The word's Italian phonemes as flite phones; stress and pause marks dropped."""
    written = run("espeak-ng", "-v", "it", "-x", "-q", word).strip()
    for mark in ("_|", "_", ":", "'", ","):
        written = written.replace(mark, "")
    phones, at = [], 0
    while at < len(written):
        name, phone = next(pair for pair in ITALIAN_TO_US if written.startswith(pair[0], at))
        phones += phone.split()
        at += len(name)
    return phones


def clip_set(folder, speak, voices, commands):
    """One clip set: every voice says every command in every variant through speak(voice, word, path)."""
    os.makedirs(folder)
    raw = os.path.join(folder, "raw.wav")
    labels = []
    for voice in voices:
        for word in commands:
            speak(voice, word.lower(), raw)
            for number, variant in enumerate(VARIANTS):
                name = "%s-%s-%d.wav" % (voice, word, number)
                run("sox", "-R", "-V1", raw, "-b", "16", os.path.join(folder, name), *variant, "rate", "16000",
                    "pad", "0.5", "2", "trim", "0", "2")
                labels.append("%s\t%s\n" % (name, word))
    os.remove(raw)
    with open(os.path.join(folder, "labels.tsv"), "w", encoding="utf-8") as handle:
        handle.writelines(labels)


def main():
    build, model, work = sys.argv[1:4]
    snxrun = os.path.join(build, "bin", "snxrun")
    classes = json.loads(run(snxrun, "info", model))["classes"]
    commands = [c["name"] for c in classes if c["type"] == "command"]
    voices = [v for v in run("flite", "-lv").split(":", 1)[1].split() if v != "awb_time"]
    readings = {
        "text": lambda voice, word, path: run("flite", "-voice", voice, "-t", word, "-o", path),
        "italian phonemes": lambda voice, word, path: run(
            "flite", "-voice", voice, "-p", "pau %s pau" % " ".join(us_phones(word)), "-o", path),
    }
    for reading, speak in readings.items():
        folder = os.path.join(work, reading.replace(" ", "-"))
        clip_set(folder, speak, voices, commands)
        summary = json.loads(run(snxrun, "eval", model, folder).splitlines()[-1])
        said = [row for row in summary["per_class"] if row["clips"]]
        accepted = sum(row["accepted_correct"] * row["clips"] for row in said)
        print(json.dumps({"reading": reading, "voices": voices, "clips": summary["clips"], "top1": summary["top1"],
                          "commands_accepted_correct": accepted / summary["clips"],
                          "top1_per_command": {row["class"]: row["top1"] for row in said}}), flush=True)


if __name__ == "__main__":
    main()
