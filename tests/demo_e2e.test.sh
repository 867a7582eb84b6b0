#!/usr/bin/env bash
# The real demo under its own virtual display, driven as a person would: answer the start
# question, watch the window, hear the song start, switch to fullscreen and back, quit.
set -euo pipefail
build=${1:?build folder}
vrk="$build/vrk"
work=$(mktemp -d)
xvfb_pid=""
vrk_pid=""
cleanup() {
  [ -n "$vrk_pid" ] && kill "$vrk_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Our own display: 640x480 at 16 bits, so the fullscreen mode exists.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

window_id() {  # the id of the top-level window with that exact name, if shown
  xwininfo -root -tree 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1; exit }'
}
wait_for_window() {
  local id=""
  for _ in $(seq "${2:-100}"); do
    id=$(window_id "$1")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# The loop reads the keys' state between frames: hold each key a few frames.
press() { xdotool keydown "$1"; sleep 0.25; xdotool keyup "$1"; }
geometry() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SDL_DISKAUDIODELAY=10
"$vrk" >"$work/vrk.log" 2>&1 &
vrk_pid=$!

box=$(wait_for_window "Start FullScreen?") || fail "no start question"
xdotool windowfocus --sync "$box" 2>/dev/null || true
press Escape  # Escape answers No: windowed
win=$(wait_for_window "VRK") || fail "no VRK window"
shown_at=$(date +%s.%N)
[ "$(geometry "$win")" = "640x480" ] || fail "client area is $(geometry "$win"), not 640x480"

# Ten seconds after the start the song begins: the disk driver's file fills from then on.
for _ in $(seq 150); do [ -s "$work/audio.raw" ] && break; sleep 0.1; done
[ -s "$work/audio.raw" ] || fail "no sound output after 15 s"
started_after=$(echo "$(date +%s.%N) - $shown_at" | bc)
echo "song output began ${started_after}s after the window was shown"
sleep 1
python3 - "$work/audio.raw" <<'PY' || fail "the sound output is silent"
import struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
loud = max((abs(s) for s in samples), default=0)
first = next((i for i, s in enumerate(samples) if abs(s) > 300), None)
print(f"{len(samples) // 2} frames of output, peak {loud}, first loud sample at {first}")
sys.exit(0 if loud > 1000 and first is not None and first < 44100 * 2 else 1)
PY

xdotool windowfocus --sync "$win" 2>/dev/null || true
press F1
sleep 1.5
win=$(wait_for_window "VRK") || fail "no window after F1"
kill -0 "$vrk_pid" || fail "the demo ended on F1"
[ "$(geometry "$win")" = "640x480" ] || fail "fullscreen window is $(geometry "$win")"
xdotool windowfocus --sync "$win" 2>/dev/null || true
press F1
sleep 1.5
win=$(wait_for_window "VRK") || fail "no window after the second F1"
size_before=$(stat -c %s "$work/audio.raw")
sleep 0.5
[ "$(stat -c %s "$work/audio.raw")" -gt "$size_before" ] || fail "the song stopped across F1"

xdotool windowfocus --sync "$win" 2>/dev/null || true
press Escape
for _ in $(seq 50); do kill -0 "$vrk_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$vrk_pid" 2>/dev/null && fail "ESC did not end the demo"
status=0
wait "$vrk_pid" || status=$?
vrk_pid=""
[ "$status" -eq 0 ] || { cat "$work/vrk.log" >&2; fail "exit status $status"; }
echo "1 passed, 0 failed"
