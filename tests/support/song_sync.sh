# Helpers for holding the real demo's picture against its heard song: the demo logs each
# presented frame (--frame-log "$work/frames.log"), a reader of its output logs what was heard
# when ("$work/heard.log": heard_song.py or server_song.py). Source it after xvfb_demo.sh.
passed=0
frame_ms=25
baseline=""
baseline_run=0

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
    tail -n 40 "$work/frames.log" | awk '$3 > 1 { late = 1 } END { exit late || NR < 40 }' && return 0
    sleep 0.1
  done
  fail "the frames did not settle to their pace within 60 s (the last ones began this late, in ms: $(tail -n 12 "$work/frames.log" |
    cut -d' ' -f3 | tr '\n' ' '))"
}
# NAME FROM_NS TO_NS: picture minus heard song over that span.
measure() { python3 "$support_dir/sync_report.py" "$work/heard.log" "$work/frames.log" "$1:$2:$3"; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }

# NAME: the baseline, for 3 s once the catch-up after the song start is over (a second of
# frames in a row that waited for their deadlines) and the song is 3 s in.
take_baseline() {
  wait_for_song_ms 3000
  wait_for_pacing
  local from line
  from=$(mono_ns)
  sleep 3
  line=$(measure "$1" "$from" "$(mono_ns)")
  echo "$line"
  baseline=$(field median <<<"$line")
  baseline_run=$(field backtoback <<<"$line")
  [ -n "$baseline" ] || fail "no $1: $line"
}

# After a fault ends at END_NS: from one second on, for three, within a frame of the baseline,
# and no more frames drawn back to back than two.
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
  # Two at most; a busy machine's frames run late by themselves, as many as the baseline shows.
  [ "$run" -le 2 ] || [ "$run" -le "$baseline_run" ] ||
    fail "$name: $run frames drawn back to back (the baseline: $baseline_run)"
  echo "ok: $name: picture minus song $median ms ($lo to $hi) one second after it, the baseline $baseline ms"
  passed=$((passed + 1))
}

