"""Does an English voice's reading of Italian commands cost a model its recognition? Every flite voice says
each command of a model, five varied takes per voice (the same seed, so the same variation), two ways made
by `snxdata synthesize`: with `--language en`, where flite reads the Italian text by English spelling rules
("seguimi" comes out as s ax g iy m iy), and with `--language it`, where flite says the Italian phonemes
espeak-ng gives (a lexicon of them, so flite times and stresses the words as its own). Both clip sets are measured with `snxrun eval` at its default threshold; one line per
reading (top-1, commands accepted and correct, top-1 per command).

Usage: /usr/bin/python3 bench/synthesis/phoneme_reading.py BUILD_DIR MODEL.vcm WORK_DIR"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python"))

import sonavex_fixtures as fx  # noqa: E402

TAKES = 5


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def clip_set(snxdata, folder, commands, voices, language):
    """The commands said by every voice in `language`, as a clip set in `folder`."""
    project = fx.DatasetBuilder(os.path.join(folder, "project"), [(name, "command") for name in commands],
                                name="Phoneme reading").write()
    options = [o for voice in voices for o in ("--voice", "flite:" + voice, "--role", "flite:%s=test" % voice)]
    output = run(snxdata, "synthesize", project, *options, "--language", language, "--takes", str(TAKES),
                 "--seed", "1")
    labels = []
    for sample in (json.loads(line) for line in output.splitlines()):
        if "wav" in sample:
            os.link(sample["wav"], os.path.join(folder, os.path.basename(sample["wav"])))
            labels.append("%s\t%s\n" % (os.path.basename(sample["wav"]), sample["class"]))
    with open(os.path.join(folder, "labels.tsv"), "w", encoding="utf-8") as handle:
        handle.writelines(labels)


def main():
    build, model, work = sys.argv[1:4]
    snxrun, snxdata = (os.path.join(build, "bin", name) for name in ("snxrun", "snxdata"))
    classes = json.loads(run(snxrun, "info", model))["classes"]
    commands = [c["name"] for c in classes if c["type"] == "command"]
    voices = [v for v in run("flite", "-lv").split(":", 1)[1].split() if v != "awb_time"]
    for reading, language in (("English spelling rules", "en"), ("Italian phonemes", "it")):
        folder = os.path.join(work, language)
        os.makedirs(folder)
        clip_set(snxdata, folder, commands, voices, language)
        summary = json.loads(run(snxrun, "eval", model, folder).splitlines()[-1])
        said = [row for row in summary["per_class"] if row["clips"]]
        accepted = sum(row["accepted_correct"] * row["clips"] for row in said)
        print(json.dumps({"reading": reading, "voices": voices, "clips": summary["clips"], "top1": summary["top1"],
                          "commands_accepted_correct": accepted / summary["clips"],
                          "top1_per_command": {row["class"]: row["top1"] for row in said}}), flush=True)


if __name__ == "__main__":
    main()
