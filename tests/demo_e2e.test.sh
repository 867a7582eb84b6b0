#!/usr/bin/env bash
# The real demo under its own virtual display, driven as a person would: answer the start
# question, watch the window, hear the song start, switch to fullscreen and back, quit.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
start_display

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SDL_DISKAUDIODELAY=10
start_vrk "$PWD"
answer_windowed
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

focus "$win"
press F1
sleep 1.5
win=$(wait_for_window "VRK") || fail "no window after F1"
kill -0 "$vrk_pid" || fail "the demo ended on F1"
[ "$(geometry "$win")" = "640x480" ] || fail "fullscreen window is $(geometry "$win")"
focus "$win"
press F1
sleep 1.5
win=$(wait_for_window "VRK") || fail "no window after the second F1"
size_before=$(stat -c %s "$work/audio.raw")
sleep 0.5
[ "$(stat -c %s "$work/audio.raw")" -gt "$size_before" ] || fail "the song stopped across F1"

quit_with_escape "after two switches"
echo "1 passed, 0 failed"
