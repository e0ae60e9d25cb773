#!/usr/bin/env bash
# Runs every Google Benchmark program of a build (build/bin/bench_*), one after the other.
set -euo pipefail
build=${1:-build}
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || status=1
done
exit $status
