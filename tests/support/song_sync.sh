# Helpers for holding the real demo's picture against its heard song: the demo logs each
# presented frame (--frame-log "$work/frames.log"), a reader of its output logs what was heard
# when ("$work/heard.log": heard_song.py or server_song.py). Source it after xvfb_demo.sh.
passed=0
baseline=""
# The limits of the checks below, each between the fault it guards and what a busy machine does
# by itself (figures of this machine, two cores, llvmpipe, the sanitized build):
#
# | check                          | the fault it guards       | fault, measured | busy machine, measured   | limit   |
# |--------------------------------|---------------------------|-----------------|--------------------------|---------|
# | picture minus song from 1 s    | the song not followed     | 5616 ms (stop   | 7 ms (a core busy), 38   | 250 ms  |
# |   after a fault, against the   |   (followHeardSong gone)  |   of 5 s)       |   ms (load 3), 7 ms      |         |
# |   baseline                     |                           |                 |   (load 7), 70 ms (the   |         |
# |                                |                           |                 |   suite, a core busy)    |         |
# | how much later than before it  | a stop's owed frames not  | 5022 ms (stop   | -3 and -92 ms (load 7),  | 1000 ms |
# |   frames begin, 0.25 to 1.25 s |   let off (raced: 200 for |   of 5 s)       |   299 ms (the suite);    |         |
# |   after a stop                 |   5 s, 2400 for 60 s)     |                 |   a race of 58 frames    |         |
# |                                |                           |                 |   late up to 247 ms      |         |
# | the song heard again after the | a lost output never       | never           | within 2 s in earlier    | 6 s     |
# |   sound server's return        |   reopened                |                 |   clean-clone runs       |         |
#
# A machine slower than the frames' pace (a load of 8 and more on two cores) falls behind by
# itself, seconds a minute: no check here can tell a fault there. The sync to the frame, the
# song start to the millisecond and the pacing are figures, not checks:
# tools/bench/bench_sync_table.sh prints them.
#
# song_latency.test.sh, through a sound server whose device is a paced pipe (its delay the
# pipe's size), picture minus ear (the reader's own, placed in the song), medians over 3 s:
#
# | check                          | the fault it guards       | fault, measured | no fault, measured       | limit   |
# |--------------------------------|---------------------------|-----------------|--------------------------|---------|
# | picture minus ear 2 s after    | the server's latency not  | 759 ms (from 23 | 13 to 55 ms at a load of | 250 ms  |
# |   the device's delay grew to   |   asked (one mix reckoned |   ms), 756 ms   |   4 to 7 (other work);   |         |
# |   743 ms, from 23 and from 186 |   for the whole output);  |   (from 186 ms) |   -7 ms both with a core |         |
# |   ms                           |   asked, not asked again  | 617 ms (from    |   busy besides           |         |
# |                                |                           |   186 ms)       |                          |         |
#
# At 23 and 186 ms the picture minus ear is printed, not checked: the fault there (69 to 77 ms
# and 215 to 222 ms) lies too near the picture's own lead, which moves with the load (-33 to
# 65 ms at 23 ms, -10 to 67 ms at 186 ms, the fault put right).
follow_limit_ms=250
latency_limit_ms=250
owed_limit_ms=1000
back_limit_ms=6000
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
# Until the frames keep their pace: 40 frames in a row (a second) none of which began a frame
# or more later than the first of them did. Where the catch-up after the song start is over they
# wait for their deadlines (a busy core makes some begin a few ms late); a machine that draws
# hardly faster than the pace pays that catch-up slowly, or never, and its frames keep the pace
# as late as they are.
wait_for_pacing() {
  for _ in $(seq 600); do
    tail -n 40 "$work/frames.log" | awk -v frame=$frame_ms 'NR == 1 { first = $3 } $3 - first >= frame { behind = 1 }
      END { exit NR < 40 || behind }' && return 0
    sleep 0.1
  done
  fail "the frames did not settle to their pace within 60 s (the last ones began this late, in ms: $(tail -n 12 "$work/frames.log" |
    cut -d' ' -f3 | tr '\n' ' '))"
}
# NAME FROM_NS TO_NS [BACKLOG_MS]: picture minus heard song over that span, and its races.
measure() { python3 "$support_dir/sync_report.py" "$work/heard.log" "$work/frames.log" "$1:$2:$3${4:+:$4}"; }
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
  [ -n "$baseline" ] || fail "no $1: $line"
}

# Just before a fault: how late the frames begin as they keep their pace (the backlog a machine
# that draws no faster than the pace keeps), against which frames raced for the fault count.
backlog=0
fault_begins() {
  local now
  now=$(mono_ns)
  backlog=$(measure "before the fault" "$((now - 2000000000))" "$now" | field backlog)
  backlog=${backlog:-0}
}

# After a fault ends at END_NS: from one second on, for three, picture minus song within
# follow_limit_ms of the baseline; and after a stop (KIND stop), the time it left owed let off:
# from a quarter of a second after its end (the first frame after a stop begins as late as the
# stop, and lets it off), for a second, no frame begins more than owed_limit_ms later than the
# frames did before it. Only a stop leaves frames owed: while an output starves or is lost the
# frames keep their pace, and over those longer faults a machine that draws barely at the pace
# falls behind by itself (3.7 s over the 11 s of the starved output, at a load of 8). The races
# begun about its end are printed too: a figure (their length is as much the machine's speed as
# the fault's).
check_after() {
  local name=$1 end=$2 kind=${3:-} line
  sleep 4
  line=$(measure "$name" "$((end + 1000000000))" "$((end + 4000000000))")
  echo "$line"
  local median lo hi owed
  median=$(field median <<<"$line"); lo=$(field min <<<"$line"); hi=$(field max <<<"$line")
  measure "$name, races begun about its end" "$((end - 1000000000))" "$((end + 1000000000))" "$backlog"
  line=$(measure "$name, still due after it" "$((end + 250000000))" "$((end + 1250000000))" "$backlog")
  echo "$line"
  owed=$(field owed <<<"$line")
  [ -n "$median" ] || fail "$name: no frame heard against the song after it"
  python3 -c "import sys; sys.exit(0 if abs($median - $baseline) <= $follow_limit_ms else 1)" ||
    fail "$name: picture minus song $median ms ($lo to $hi), the baseline $baseline ms: not followed (limit $follow_limit_ms ms)"
  if [ "$kind" = stop ]; then
    [ -n "$owed" ] || fail "$name: no frame in the second after it"
    python3 -c "import sys; sys.exit(0 if $owed <= $owed_limit_ms else 1)" ||
      fail "$name: frames began $owed ms later than before it: the time it left owed was not let off (limit $owed_limit_ms ms)"
  fi
  echo "ok: $name: picture minus song $median ms ($lo to $hi) one second after it, the baseline $baseline ms; owed after it $owed ms"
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
# again within back_limit_ms of the server's first output, in step one second on, and both the
# loss and the return were told.
check_song_back() {
  local back=$1 name=$2 opened heard_again again_ms
  for _ in $(seq $((back_limit_ms / 100 + 50))); do grep -q '^song ' "$work/heard-2.log" 2>/dev/null && break; sleep 0.1; done
  grep -q '^song ' "$work/heard-2.log" || fail "$name: the song was not heard again after the sound server's return: the output was not reopened"
  opened=$(grep -m1 '^open ' "$work/heard-2.log" | cut -d' ' -f2)
  heard_again=$(grep -m1 '^song ' "$work/heard-2.log" | cut -d' ' -f2)
  again_ms=$(((heard_again - opened) / 1000000))
  echo "$name: the song heard again ${again_ms} ms after the server's first output" \
    "($(((opened - back) / 1000000)) ms after its socket)"
  [ "$again_ms" -le "$back_limit_ms" ] || fail "$name: the song came back ${again_ms} ms after the sound server (limit $back_limit_ms ms)"
  ln -sf "$work/heard-2.log" "$work/heard.log"
  check_after "$name" "$heard_again"
  grep -q "^VRK: the sound output was lost" "$work/vrk.log" || fail "$name: the lost output is not told"
  grep -q "^VRK: the sound output is back: the song plays on from " "$work/vrk.log" ||
    fail "$name: the output's return is not told"
}

# A sound server of the test's own whose device is a paced pipe: its sink writes into
# $work/audio, which heard_song.py plays at a card's pace, the pipe's size (PIPE_BYTES, grown to
# GROWN_BYTES on SIGUSR1 to heard_pid) the device's delay. What it plays is placed in the song
# itself (server_song.py, after decode_song_for_server): the server fills the gap a growing
# device opens with silence, and the song heard after it lies later than the frames counted.
heard_pid=""
start_pipe_sound_server() {  # PIPE_BYTES [GROWN_BYTES]
  mkdir -p "$work/pulse"
  rm -f "$work/pulse/native" "$work/audio"
  HOME=$work XDG_RUNTIME_DIR=$work/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes \
    -L "module-pipe-sink sink_name=out file=$work/audio rate=44100 format=s16le channels=2" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >>"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do [ -S "$work/pulse/native" ] && [ -p "$work/audio" ] && break; sleep 0.1; done
  [ -S "$work/pulse/native" ] || { cat "$work/pulse.log" >&2; fail "the test's sound server did not start"; }
  ECHO_HEARD=1 python3 "$support_dir/heard_song.py" "$work/audio" "$work/paced.log" "$1" "${2:-$1}" \
    > >(python3 "$support_dir/server_song.py" "$work/song.raw" "$work/heard.log") &
  heard_pid=$!
}
stop_pipe_sound_server() {
  kill "$heard_pid" 2>/dev/null || true
  stop_sound_server
}
# What the server says our stream's latency is, in ms: its buffer and its device's.
server_latency() {
  PULSE_SERVER="unix:$work/pulse/native" pactl list sink-inputs 2>/dev/null |
    awk '/Buffer Latency:/ { b = $3 } /Sink Latency:/ { s = $3 } END { if (b != "") printf "%.1f ms (buffer %.1f, device %.1f)", (b + s) / 1000, b / 1000, s / 1000 }'
}
