#!/usr/bin/env bash
# Runs tools/bench/bench_live (the live demo, measured) under its own Xvfb with SDL's disk audio
# driver. Usage: tools/bench/bench_live.sh BUILD_DIR [SECONDS]   (from the project root)
set -euo pipefail
build=${1:?build folder}
seconds=${2:-30}
work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
  "$build/bench_live" "$seconds"
