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
source "$(dirname "$0")/support/song_sync.sh"
start_display
mkfifo "$work/audio"
python3 "$support_dir/heard_song.py" "$work/audio" "$work/heard.log" &
reader_pid=$!
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio"
unset SDL_DISKAUDIODELAY
vrk_args=(--frame-log "$work/frames.log")
start_vrk "$PWD"
answer_windowed
wait_for_window VRK >/dev/null || fail "no VRK window"

take_baseline "baseline"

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

# The sound server killed and started again: the demo tells of the loss, draws on, tries again
# every second, and once the server is back plays the song on from where the timeline stands.
# Heard from the server's own output (parec on its sink's monitor), each piece placed in the
# song itself: the song decoded as the mixer decodes it.
mpg123 -q -s -e s16 -r 44100 --stereo Data/Zorbel_quant_ivemaxo.mp3 >"$work/song.raw" 2>/dev/null ||
  fail "the song cannot be decoded for comparison"
pulse_pid=""
capture_pid=""
start_sound_server() {  # N: the server's Nth life, heard into heard-N.log
  mkdir -p "$work/pulse"
  HOME=$work XDG_RUNTIME_DIR=$work/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=out rate=44100" -L "module-always-sink" >>"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
  [ -S "$work/pulse/native" ] || { cat "$work/pulse.log" >&2; fail "the test's sound server did not start"; }
  parec -d out.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 2>/dev/null |
    python3 "$support_dir/server_song.py" "$work/song.raw" "$work/heard-$1.log" &
  capture_pid=$!
}
stop_sound_server() {
  kill -9 "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  wait "$capture_pid" 2>/dev/null || true
  rm -f "$work/pulse/native"
}
trap 'stop_sound_server; xvfb_demo_cleanup' EXIT
export PULSE_SERVER="unix:$work/pulse/native" SDL_AUDIODRIVER=pulseaudio
start_sound_server 1
rm -f "$work/frames.log"
start_vrk "$PWD"
answer_windowed
wait_for_window VRK >/dev/null || fail "sound server: no VRK window"
ln -sf "$work/heard-1.log" "$work/heard.log"
take_baseline "baseline through the sound server"

stop_sound_server
sleep 3
start_sound_server 2
back=$(mono_ns)
for _ in $(seq 50); do [ -s "$work/heard-2.log" ] && break; sleep 0.1; done
[ -s "$work/heard-2.log" ] || fail "the song was not heard within 5 s of the sound server's return"
heard_again=$(head -n 1 "$work/heard-2.log" | cut -d' ' -f2)
again_ms=$(((heard_again - back) / 1000000))
echo "the song heard again ${again_ms} ms after the sound server's return"
[ "$again_ms" -le 2000 ] || fail "the song came back ${again_ms} ms after the sound server, not within 2 s"
ln -sf "$work/heard-2.log" "$work/heard.log"
check_after "sound server killed and back" "$heard_again"
grep -q "^VRK: the sound output was lost" "$work/vrk.log" || fail "the lost output is not told"
grep -q "^VRK: the sound output is back: the song plays on from " "$work/vrk.log" ||
  fail "the output's return is not told"
quit_with_escape "after the sound server's return"
echo "$passed passed, 0 failed"
