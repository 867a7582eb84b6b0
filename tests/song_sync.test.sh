#!/usr/bin/env bash
# The picture against the heard song, on the real demo, through what a machine does to it. The
# song goes out through SDL's disk output into a pipe that heard_song.py reads at the pace of
# a sound card, stamping when each sample is heard; the demo logs each frame it presented
# (--frame-log). Picture minus song is measured first as it is when nothing happens (the
# baseline), then after each fault, from one second after it ends: its median must be back
# within one frame (25 ms) of the baseline's, with no more than two frames drawn back to back.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
start_display
passed=0
frame_ms=25

mono_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }
# The song time of the last frame presented.
shown_song_ms() { tail -n 1 "$work/frames.log" 2>/dev/null | cut -d' ' -f2; }
wait_for_song_ms() {  # MS: until a frame at that song time or later was presented (60 s at most)
  for _ in $(seq 600); do
    local ms
    ms=$(shown_song_ms)
    [ -n "$ms" ] && [ "$ms" -ge "$1" ] && return 0
    kill -0 "$vrk_pid" 2>/dev/null || fail "the demo ended before song time $1 ms"
    sleep 0.1
  done
  fail "no frame at song time $1 ms within 60 s (last: $(shown_song_ms))"
}
wait_for_pacing() {
  for _ in $(seq 600); do
    tail -n 41 "$work/frames.log" | awk 'NR > 1 && $1 - t < 20000000 { fast = 1 } { t = $1 } END { exit fast || NR < 41 }' && return 0
    sleep 0.1
  done
  fail "the frames did not settle to their pace within 60 s"
}
# NAME FROM_NS TO_NS: picture minus heard song over that span.
measure() { python3 "$support_dir/sync_report.py" "$work/heard.log" "$work/frames.log" "$1:$2:$3"; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }

mkfifo "$work/audio"
python3 "$support_dir/heard_song.py" "$work/audio" "$work/heard.log" &
reader_pid=$!
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio"
unset SDL_DISKAUDIODELAY
vrk_args=(--frame-log "$work/frames.log")
start_vrk "$PWD"
answer_windowed
wait_for_window VRK >/dev/null || fail "no VRK window"

# The baseline: for 3 s once the catch-up after the song start is over (a second of frames in a
# row held to their deadlines) and the song is 3 s in.
wait_for_song_ms 3000
wait_for_pacing
from=$(mono_ns)
sleep 3
baseline_line=$(measure baseline "$from" "$(mono_ns)")
echo "$baseline_line"
baseline=$(field median <<<"$baseline_line")
[ -n "$baseline" ] || fail "no baseline: $baseline_line"

# After a fault ends at END_NS: from one second on, for three, within a frame of the baseline.
check_after() {
  local name=$1 end=$2 line
  sleep 4
  line=$(measure "$name" "$((end + 1000000000))" "$((end + 4000000000))")
  echo "$line"
  local median lo hi run
  median=$(field median <<<"$line"); lo=$(field min <<<"$line"); hi=$(field max <<<"$line")
  run=$(field backtoback <<<"$line")
  [ -n "$median" ] || fail "$name: no frame heard against the song after it"
  python3 -c "import sys; sys.exit(0 if abs($median - $baseline) <= $frame_ms else 1)" ||
    fail "$name: picture minus song $median ms ($lo to $hi), the baseline $baseline ms"
  [ "$run" -le 2 ] || fail "$name: $run frames drawn back to back"
  echo "ok: $name: picture minus song $median ms ($lo to $hi) one second after it, the baseline $baseline ms"
  passed=$((passed + 1))
}

# The process stopped for 5 s and continued (Ctrl+Z and fg, a debugger, a paused machine).
kill -STOP "$vrk_pid"
sleep 5
kill -CONT "$vrk_pid"
check_after "stopped 5 s" "$(mono_ns)"

# The output starved: the card takes nothing for 1.2 s, three times, 2 s apart (3.6 s of gaps).
for _ in 1 2 3; do
  kill -STOP "$reader_pid"
  sleep 1.2
  kill -CONT "$reader_pid"
  sleep 2
done
check_after "output starved 3 x 1.2 s" "$(mono_ns)"

quit_with_escape "after the faults"
kill "$reader_pid" 2>/dev/null || true
echo "$passed passed, 0 failed"
