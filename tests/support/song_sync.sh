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
# and no more than two frames raced back to back to catch up time owed in a race begun within
# a second of its end (sync_report.py).
check_after() {
  local name=$1 end=$2 line
  sleep 4
  line=$(measure "$name" "$((end + 1000000000))" "$((end + 4000000000))")
  echo "$line"
  local median lo hi run
  median=$(field median <<<"$line"); lo=$(field min <<<"$line"); hi=$(field max <<<"$line")
  # Frames owed for the fault are raced at once, if at all: the races begun within a second of
  # its end, either side (END is taken just after it, and the first frames may come before).
  # One begun later is a slow frame's of the seconds after (a stall of 95 ms, 3 s after a stop
  # under Wine, raced 6 frames in a clean-clone run), as the baseline may show too.
  line=$(measure "$name, races begun about its end" "$((end - 1000000000))" "$((end + 1000000000))")
  echo "$line"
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

# A sound server of the test's own (PULSE_SERVER names it), heard from its own output: parec on
# its sink's monitor, each piece placed in the song itself (server_song.py against song.raw,
# the song decoded as the demo's decoders decode it).
pulse_pid=""
capture_pid=""
decode_song_for_server() {
  mpg123 -q -s -e s16 -r 44100 --stereo Data/Zorbel_quant_ivemaxo.mp3 >"$work/song.raw" 2>/dev/null ||
    fail "the song cannot be decoded for comparison"
}
start_sound_server() {  # N: the server's Nth life, heard into heard-N.log
  mkdir -p "$work/pulse"
  # The sink comes before the socket, as a server's own start-up makes its devices before it
  # takes clients: a client let in first plays into a stand-in sink.
  HOME=$work XDG_RUNTIME_DIR=$work/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes -L "module-null-sink sink_name=out rate=44100" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >>"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
  [ -S "$work/pulse/native" ] || { cat "$work/pulse.log" >&2; fail "the test's sound server did not start"; }
  PULSE_SERVER="unix:$work/pulse/native" parec -d out.monitor --raw --format=s16le --rate=44100 \
    --channels=2 --latency-msec=10 2>/dev/null |
    python3 "$support_dir/server_song.py" "$work/song.raw" "$work/heard-$1.log" &
  capture_pid=$!
}
stop_sound_server() {
  kill -9 "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  wait "$capture_pid" 2>/dev/null || true
  rm -f "$work/pulse/native"
}
# BACK_NS NAME: the server's second life began at BACK_NS (its socket there): the song is heard
# again within 2 s of the server's first output, in step one second on, and both the loss and
# the return were told.
check_song_back() {
  local back=$1 name=$2 opened heard_again again_ms
  for _ in $(seq 50); do grep -q '^song ' "$work/heard-2.log" 2>/dev/null && break; sleep 0.1; done
  grep -q '^song ' "$work/heard-2.log" || fail "$name: the song was not heard within 5 s of the sound server's return"
  opened=$(grep -m1 '^open ' "$work/heard-2.log" | cut -d' ' -f2)
  heard_again=$(grep -m1 '^song ' "$work/heard-2.log" | cut -d' ' -f2)
  again_ms=$(((heard_again - opened) / 1000000))
  echo "$name: the song heard again ${again_ms} ms after the server's first output" \
    "($(((opened - back) / 1000000)) ms after its socket)"
  [ "$again_ms" -le 2000 ] || fail "$name: the song came back ${again_ms} ms after the sound server, not within 2 s"
  ln -sf "$work/heard-2.log" "$work/heard.log"
  check_after "$name" "$heard_again"
  grep -q "^VRK: the sound output was lost" "$work/vrk.log" || fail "$name: the lost output is not told"
  grep -q "^VRK: the sound output is back: the song plays on from " "$work/vrk.log" ||
    fail "$name: the output's return is not told"
}
