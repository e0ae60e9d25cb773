#!/usr/bin/env bash
# Runs every Google Benchmark program of a build (build/bin/bench_*), one after the other, then every
# bench/*/compare_*.py script (timings against a Python equivalent) with the build directory.
set -euo pipefail
build=${1:-build}
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || status=1
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for script in "$source_dir"/bench/*/compare_*.py; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  OMP_WAIT_POLICY=PASSIVE /usr/bin/python3 "$script" "$build" || status=1
done
exit $status
