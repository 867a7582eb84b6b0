#!/usr/bin/env bash
# The real demo on a display of its own that really changes its mode (1024x768 desktop, a
# 640x480 mode), driven as a person would: answer Yes to fullscreen, hear the song start ten
# seconds after the set-up, switch to the window and back with F1 while the song goes on, and
# quit with ESC, which gives the desktop its mode back. The pointer is hidden over the
# fullscreen window and shown over the window, and the display's screen saver, set to start
# after 2 s without input, never starts while the demo runs.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
start_xorg_display
# The saver is seen to start by itself on this display before the demo runs.
xset s 2 0
for _ in $(seq 50); do [ "$(screen_saver | cut -d' ' -f1)" = 1 ] && break; sleep 0.1; done
[ "$(screen_saver | cut -d' ' -f1)" = 1 ] || fail "the display's screen saver does not start by itself: $(screen_saver)"
xset s reset  # and stopped again, as a key would

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
# Left to itself SDL would keep the saver away; told to allow it, as a desktop may tell it,
# it leaves that to the demo.
export SDL_VIDEO_ALLOW_SCREENSAVER=1
unset SDL_DISKAUDIODELAY  # SDL's own delay keeps the output in real time
# The pointer over the demo's window (at 100,100), hidden or shown; fails naming WHERE.
pointer_is() {
  xdotool mousemove 100 100
  sleep 0.2
  local pixels
  pixels=$(pointer_pixels) || fail "$2: the pointer cannot be seen"
  if [ "$1" = hidden ]; then [ "$pixels" -eq 0 ] || fail "$2: the pointer shows ($pixels pixels)"
  else [ "$pixels" -gt 0 ] || fail "$2: the pointer stays hidden"; fi
  echo "pointer $1 ($pixels pixels) $2"
}

watch_windows
start_vrk "$PWD"
answer_box "Start FullScreen?" Return 300 || fail "no start question"
win=$(wait_for_window "VRK") || fail "no VRK window"
shown_at=$(date +%s.%N)
wait_for_mode 640x480 "fullscreen after Yes"
[ "$(geometry "$win")" = "640x480" ] || fail "fullscreen window is $(geometry "$win"), not 640x480"

# The window comes before the scene's set-up, and the song ten seconds after it: the disk
# driver's file fills from the song start on.
for _ in $(seq 150); do [ -s "$work/audio.raw" ] && break; sleep 0.1; done
[ -s "$work/audio.raw" ] || fail "no sound output 15 s after the window"
started_after=$(echo "$(date +%s.%N) - $shown_at" | bc)
# The fault: the wait left out (the song with the window) or counted from another moment (a
# second wait: 20 s). A sanitized set-up on a busy machine takes a second or two of its own.
(( $(echo "$started_after >= 9.8 && $started_after <= 13" | bc) )) ||
  fail "the song started ${started_after} s after the window, not ten seconds after the set-up"
echo "the song started ${started_after} s after the window"
wait_for_audio "$work/audio.raw" 0 4 || fail "less than 4 s of sound output"
# The output opens before the song is decoded: silence until then, then the song at once.
python3 - "$work/audio.raw" <<'PY' || fail "the song does not start within 3 s of the sound output"
import array, sys
a = array.array("h")
data = open(sys.argv[1], "rb").read()
a.frombytes(data[: len(data) // 2 * 2])
first = next((i for i, s in enumerate(a) if abs(s) > 300), None)
lead = None if first is None else first / 2 / 44100
print(f"{lead if lead is None else round(lead, 2)} s of silence before the song, peak {max(map(abs, a))}")
sys.exit(0 if lead is not None and lead < 3 else 1)
PY
echo "song output began ${started_after:0:5} s after the window"
screen_saver_stays_off "through the ten-second wait"
pointer_is hidden "over the fullscreen window"

switch() {  # F1 in the demo window; waits for the window made by switch number $1
  focus "$win"
  press F1
  for _ in $(seq 100); do [ "$(windows_created)" -gt "$1" ] && break; sleep 0.1; done
  [ "$(windows_created)" -gt "$1" ] || fail "no new window after F1 number $1"
  win=$(wait_for_window "VRK") || fail "no VRK window after F1 number $1"
  kill -0 "$vrk_pid" 2>/dev/null || fail "the demo ended on F1 number $1"
}
switch 1
wait_for_mode 1024x768 "windowed after F1"
[ "$(geometry "$win")" = "640x480" ] || fail "window's client area is $(geometry "$win"), not 640x480"
pointer_is shown "over the window after F1"
screen_saver_stays_off "windowed after F1"
switch 2
wait_for_mode 640x480 "fullscreen after the second F1"
pointer_is hidden "over the fullscreen window after the second F1"
# The song goes on across the switches: loud in every quarter second after the last one.
after_switches=$(audio_bytes "$work/audio.raw")
wait_for_audio "$work/audio.raw" "$after_switches" 1 || fail "the sound output stopped after F1"
quietest=$(audio_quietest "$work/audio.raw" "$after_switches" 1)
[ "$quietest" -gt 1000 ] || fail "the song stopped across F1 (quietest quarter second after it: peak $quietest)"

screen_saver_stays_off "fullscreen after the second F1"
quit_with_escape "after two switches"
wait_for_mode 1024x768 "after ESC (the desktop's mode given back)"
echo "fullscreen 640x480 after Yes, 1024x768 windowed after F1, 640x480 again, the song on (quietest peak $quietest), 1024x768 after ESC;"
echo "the pointer hidden in fullscreen and shown in the window, no screen saver throughout"
echo "1 passed, 0 failed"
