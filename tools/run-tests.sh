#!/usr/bin/env bash
# Runs every test suite of a build: C++ unit tests, GUI tests (offscreen), Python tests and the
# end-to-end tests that capture from the virtual microphone. Starts the virtual audio devices for
# the run and stops what it started.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
export VA_DIR=${VA_DIR:-${TMPDIR:-/tmp}/sonavex-test-audio-$$}
bash "$here/virtual-audio.sh" start >/dev/null
trap 'bash "$here/virtual-audio.sh" stop >/dev/null || true; rm -rf "$VA_DIR"' EXIT
eval "$(bash "$here/virtual-audio.sh" env)"
export OMP_WAIT_POLICY=PASSIVE
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 1500
