#!/usr/bin/env bash
# The picture against the song where a sound server plays it through a device of some delay:
# the server's sink writes into a pipe that heard_song.py plays at a card's pace, the pipe's
# size the device's delay, and what it plays is placed in the song itself. The demo asks the
# server how late its output is heard: two seconds after the delay grew mid-song to 743 ms (a
# receiver's, a wireless link's at its worst), from 23 ms and from 186 ms, the picture must be
# with the ear (the limit, with the fault it guards and the spread of a busy machine, in
# support/song_sync.sh). At 23 and 186 ms picture minus ear is a figure: there the picture's
# own lead, which moves with the machine's load, is too near the fault for a check.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/song_sync.sh"
start_display
decode_song_for_server
trap 'stop_pipe_sound_server; xvfb_demo_cleanup' EXIT
export PULSE_SERVER="unix:$work/pulse/native" SDL_AUDIODRIVER=pulseaudio
vrk_args=(--frame-log "$work/frames.log")

demo_through_pipe() {  # PIPE_BYTES [GROWN_BYTES]: until the song is 3 s in and the frames keep pace
  start_pipe_sound_server "$@"
  rm -f "$work/frames.log"
  start_vrk "$PWD"
  answer_windowed
  wait_for_window VRK >/dev/null || fail "no VRK window through a pipe of $1 bytes"
  wait_for_song_ms 3000
  wait_for_pacing
}
# NAME: picture minus ear over the next 3 s, printed with what the server says; its median in
# $median.
measure_next_3s() {
  local from line
  from=$(mono_ns)
  sleep 3
  line=$(measure "$1" "$from" "$(mono_ns)")
  echo "$line; the server says $(server_latency)"
  median=$(field median <<<"$line")
  [ -n "$median" ] || fail "$1: no frame held against the heard song: $line"
}
check_with_ear() {  # NAME
  python3 -c "import sys; sys.exit(0 if abs($median) <= $latency_limit_ms else 1)" ||
    fail "$1: the picture $median ms ahead of the ear (limit $latency_limit_ms ms): the device's delay not followed"
  echo "ok: $1: picture minus ear $median ms"
  passed=$((passed + 1))
}
end_demo() {
  quit_with_escape "$1"
  stop_pipe_sound_server
}

for start in "4096 23" "32768 186"; do
  read -r bytes ms <<<"$start"
  demo_through_pipe "$bytes" 131072
  measure_next_3s "$ms ms of delay"
  kill -USR1 "$heard_pid"
  sleep 2
  measure_next_3s "grown from $ms to 743 ms, 2 s on"
  check_with_ear "grown from $ms to 743 ms, 2 s on"
  end_demo "after the delay grew from $ms ms"
done
echo "$passed passed, 0 failed"
