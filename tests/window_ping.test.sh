#!/usr/bin/env bash
# The demo never looks hung: during the ten seconds before the song it does nothing, yet it
# answers the desktop's pings (_NET_WM_PING, sent as desktops do to find windows that hang)
# within a second, from the first second of the wait to its end. The longest answer tells
# how long the demo went without taking its messages.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
start_display
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
start_vrk "$PWD"
answer_windowed
win=$(wait_for_window "VRK") || fail "no VRK window"
sleep 1
answers=$(ping_window "$win" 8 0.02) || fail "the demo did not answer a ping during its wait: $answers"
echo "during the wait: $answers"
[ ! -s "$work/audio.raw" ] || fail "the song started before the pings ended: they did not fall in the wait"
# A key tapped in the wait is seen only with its release at the next frame: quit after it,
# once the rush of frames owed since the song start is over (a busy machine draws those
# slowly enough for both ends of a short press to come between two frames).
for _ in $(seq 100); do [ -s "$work/audio.raw" ] && break; sleep 0.1; done
sleep 3
quit_with_escape "after the song start"
echo "1 passed, 0 failed"
