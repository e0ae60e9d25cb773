"""A first model for a vocabulary that is not KOVA, from synthesized samples only: snxdata synthesize
writes espeak-ng and festival speakers as TRAIN and VALIDATION and every flite speaker as TEST (an engine
family synthesis did not use for training), the automatic trainer trains on TRAIN/VALIDATION, and
`snxrun eval` measures the exported model on the flite clips.

Usage: OMP_WAIT_POLICY=PASSIVE /usr/bin/python3 bench/synthesis/held_out_family.py BUILD_DIR WORK_DIR [EPOCHS
       [SNXDATA_OPTION...]] (the options are added to the snxdata synthesize call)"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python"))

import sonavex_fixtures as fx  # noqa: E402

COMMANDS = ["LAMP", "WINDOW", "GARDEN", "KITCHEN", "MUSIC"]
CLASSES = [(name, "command") for name in COMMANDS] + [("UNKNOWN", "unknown"), ("SILENCE", "background")]
ESPEAK = ["m1", "m2", "m3", "m4", "m5", "m6", "f1", "f2", "f3", "f4", "klatt", "klatt2", "Alex", "Andy", "belinda", "boris"]
FESTIVAL = ["kal_diphone:3", "cmu_us_slt_arctic_hts:3"]
FLITE = ["slt:2", "awb:2", "rms:2", "kal:2"]


def main():
    build, work = sys.argv[1], sys.argv[2]
    epochs = sys.argv[3] if len(sys.argv) > 3 else "10"
    os.makedirs(work)
    project = fx.DatasetBuilder(os.path.join(work, "project"), CLASSES, name="Synthesized first model").write()
    voices = (["espeak-ng:" + v for v in ESPEAK] + ["festival:" + v for v in FESTIVAL]
              + ["flite:" + v for v in FLITE])
    options = [o for v in voices for o in ("--voice", v)]
    options += [o for v in FLITE for o in ("--role", "flite:%s=test" % v.split(":")[0])]
    started = time.perf_counter()
    result = subprocess.run([os.path.join(build, "bin", "snxdata"), "synthesize", project, *options, "--takes", "5",
                             "--class-takes", "UNKNOWN=12", "--class-takes", "SILENCE=6", "--spread", "80/20/0",
                             "--seed", "11", *sys.argv[4:]], capture_output=True, text=True, check=True)
    synthesis = time.perf_counter() - started
    samples = [json.loads(line) for line in result.stdout.splitlines()][:-1]
    out = os.path.join(work, "model")
    os.mkdir(out)
    env = dict(os.environ, OMP_NUM_THREADS="2", OMP_WAIT_POLICY="PASSIVE", PYTHONDONTWRITEBYTECODE="1")
    started = time.perf_counter()
    subprocess.run([fx.PYTHON, "-B", "-u", fx.trainer_script(), "--project", project, "--out", out, "--device", "cpu",
                    "--epochs", epochs], check=True, env=env, stdout=subprocess.DEVNULL)
    training = time.perf_counter() - started
    snxrun = os.path.join(build, "bin", "snxrun")
    vcm = os.path.join(work, "model.vcm")
    subprocess.run([snxrun, "pack", out, vcm], check=True, stdout=subprocess.DEVNULL)
    clips = os.path.join(work, "flite")
    os.mkdir(clips)
    labels = []
    for sample in samples:
        if sample["role"] == "test":
            os.link(sample["wav"], os.path.join(clips, os.path.basename(sample["wav"])))
            labels.append("%s\t%s\n" % (os.path.basename(sample["wav"]), sample["class"]))
    with open(os.path.join(clips, "labels.tsv"), "w", encoding="utf-8") as handle:
        handle.writelines(labels)
    summary = json.loads(subprocess.run([snxrun, "eval", vcm, clips], capture_output=True, text=True,
                                        check=True).stdout.splitlines()[-1])
    commands = [entry for entry in summary["per_class"] if entry["class"] in COMMANDS]
    accepted_correct = sum(entry["accepted_correct"] for entry in commands) / len(commands)
    counts = {role: sum(1 for s in samples if s["role"] == role) for role in ("train", "validation", "test")}
    print("Synthesized %d samples in %.0f s (TRAIN %d, VALIDATION %d, TEST flite %d); trained %s epochs in %.0f s"
          % (len(samples), synthesis, counts["train"], counts["validation"], counts["test"], epochs, training))
    print("Held-out flite: top-1 %.1f%% of %d clips | commands accepted and correct %.1f%% | UNKNOWN accepted %.1f%% "
          "of %d | SILENCE accepted %.1f%% of %d" % (
              100.0 * summary["top1"], summary["clips"], 100.0 * accepted_correct, 100.0 * summary["unknown_accepted"],
              summary["unknown_clips"], 100.0 * summary["background_accepted"], summary["background_clips"]))


if __name__ == "__main__":
    main()
