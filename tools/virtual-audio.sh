#!/usr/bin/env bash
# Virtual audio devices for tests on machines without sound hardware.
#
# A private PulseAudio daemon provides:
#   sonavex_mic    pipe source, 16000 Hz mono s16le, fed through the FIFO $SONAVEX_MIC_FIFO (default input)
#   sonavex_mic48  pipe source, 48000 Hz stereo s16le, fed through $SONAVEX_MIC48_FIFO
#   sonavex_spk    null sink (default output), drained by a low-latency reader so playback ends on time
# Qt Multimedia captures and plays through them like real devices.
#
#   virtual-audio.sh start   start the daemon and devices (idempotent)
#   virtual-audio.sh env     print the environment lines for: eval "$(virtual-audio.sh env)"
#   virtual-audio.sh drain   discard bytes waiting in the microphone FIFO
#   virtual-audio.sh stop    stop what `start` started
#
# The pipe source has no clock: feed it at real-time pace (tools/feed-mic.py). With no writer the
# microphone delivers nothing at all, which is how a stalled device is simulated.
# Everything lives under $VA_DIR (default ${TMPDIR:-/tmp}/sonavex-audio).
set -euo pipefail

VA_DIR=${VA_DIR:-${TMPDIR:-/tmp}/sonavex-audio}
RUNTIME=$VA_DIR/runtime
SOCKET=$RUNTIME/pulse/native
MIC_FIFO=$VA_DIR/mic.fifo
MIC48_FIFO=$VA_DIR/mic48.fifo
export XDG_RUNTIME_DIR=$RUNTIME PULSE_SERVER=unix:$SOCKET HOME=${HOME:-/root}

print_env() {
  cat <<ENV
export XDG_RUNTIME_DIR=$RUNTIME
export PULSE_SERVER=unix:$SOCKET
export SONAVEX_MIC_FIFO=$MIC_FIFO
export SONAVEX_MIC48_FIFO=$MIC48_FIFO
export ALSA_CONFIG_PATH=/dev/null
ENV
}

daemon_up() { pactl info >/dev/null 2>&1; }

kill_pidfile() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid; pid=$(cat "$f" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$f"
}

start() {
  mkdir -p "$RUNTIME"; chmod 700 "$RUNTIME"
  if ! daemon_up; then
    kill_pidfile "$VA_DIR/drain.pid"
    # module-pipe-source creates its FIFO itself and refuses a path that exists.
    rm -f "$MIC_FIFO" "$MIC48_FIFO"
    cat > "$RUNTIME/sonavex.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=sonavex_spk sink_properties=device.description=SonavexSpeaker
load-module module-pipe-source source_name=sonavex_mic file=$MIC_FIFO format=s16le rate=16000 channels=1 source_properties=device.description=SonavexMic
load-module module-pipe-source source_name=sonavex_mic48 file=$MIC48_FIFO format=s16le rate=48000 channels=2 source_properties=device.description=SonavexMic48kStereo
set-default-sink sonavex_spk
set-default-source sonavex_mic
PA
    pulseaudio -n -F "$RUNTIME/sonavex.pa" --exit-idle-time=-1 --daemonize=yes \
      --log-target=file:"$RUNTIME/pulse.log" --log-level=notice 2>/dev/null
    for _ in $(seq 100); do daemon_up && break; sleep 0.1; done
    daemon_up || { echo "PulseAudio did not start; see $RUNTIME/pulse.log" >&2; exit 1; }
  fi
  if ! { [ -f "$VA_DIR/drain.pid" ] && kill -0 "$(cat "$VA_DIR/drain.pid")" 2>/dev/null; }; then
    setsid parec --latency-msec=20 -d sonavex_spk.monitor --raw >/dev/null 2>&1 </dev/null &
    echo $! > "$VA_DIR/drain.pid"
  fi
  echo "virtual audio ready in $VA_DIR"
}

stop() {
  kill_pidfile "$VA_DIR/drain.pid"
  if daemon_up; then pactl exit 2>/dev/null || true; fi
  kill_pidfile "$RUNTIME/pulse/pid"
}

drain() {
  local n
  n=$(timeout 0.5 parec -d sonavex_mic --raw --latency-msec=20 | wc -c || true)
  echo "drained $n bytes"
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  env) print_env ;;
  drain) drain ;;
  *) echo "usage: $0 start|stop|env|drain" >&2; exit 64 ;;
esac
