"""Synthesized samples per second: snxdata synthesize (two workers, variation on) against the same engines
run one at a time from a shell loop (engine, then sox with a take's effects, one sample after another), in
one run. Usage: compare_synthesis.py BUILD_DIR"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python"))

from sonavex_fixtures import DatasetBuilder  # noqa: E402

CLASSES = [("LAMP", "command"), ("WINDOW", "command"), ("GARDEN", "command"), ("KITCHEN", "command")]
VOICES = ["espeak-ng:m3", "espeak-ng:f2", "flite:slt", "flite:awb", "festival:kal_diphone", "festival:cmu_us_slt_arctic_hts"]
TAKES = 6

SHELL_LOOP = r'''
set -e
cd "$1"
for take in $(seq 1 %(takes)d); do
  for word in lamp window garden kitchen; do
    for v in m3 f2; do
      espeak-ng -v en+$v -s 150 -p 50 -w e.wav "$word"
      sox -R e.wav -r 16000 -c 1 -b 16 -e signed-integer out.raw speed 1.02 pitch 30 tempo -s 0.95 reverb 30 50 60
    done
    for v in slt awb; do
      flite -voice $v -t "$word" -o f.wav
      sox -R f.wav -r 16000 -c 1 -b 16 -e signed-integer out.raw speed 1.02 pitch 30 tempo -s 0.95 reverb 30 50 60
    done
    for v in kal_diphone cmu_us_slt_arctic_hts; do
      echo "$word" > w.txt
      text2wave -eval "(voice_$v)" -o t.wav w.txt
      sox -R t.wav -r 16000 -c 1 -b 16 -e signed-integer out.raw speed 1.02 pitch 30 tempo -s 0.95 reverb 30 50 60
    done
  done
done
'''


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    snxdata = os.path.join(build, "bin", "snxdata")
    samples = TAKES * len(CLASSES) * len(VOICES)
    with tempfile.TemporaryDirectory() as tmp:
        project = DatasetBuilder(os.path.join(tmp, "p"), CLASSES).write()
        options = [o for v in VOICES for o in ("--voice", v)]
        started = time.perf_counter()
        subprocess.run([snxdata, "synthesize", project, *options, "--takes", str(TAKES), "--seed", "3"],
                       check=True, stdout=subprocess.DEVNULL)
        ours = samples / (time.perf_counter() - started)
        loop = os.path.join(tmp, "loop")
        os.mkdir(loop)
        started = time.perf_counter()
        subprocess.run(["bash", "-c", SHELL_LOOP % {"takes": TAKES}, "loop", loop], check=True)
        shell = samples / (time.perf_counter() - started)
    print("snxdata synthesize: %.1f samples/s | shell loop: %.1f samples/s | ratio %.2fx (%d samples each)"
          % (ours, shell, ours / shell, samples))


if __name__ == "__main__":
    main()
