#!/usr/bin/env bash
# The picture against the heard song, on the real demo, through what a machine does to it. The
# song goes out through SDL's disk output into a pipe that heard_song.py reads at the pace of
# a sound card, stamping when each sample is heard; the demo logs each frame it presented
# (--frame-log). Picture minus song is measured first as it is when nothing happens (the
# baseline), then after each fault, from one second after it ends: its median must be back near
# the baseline's, and the frames owed for the fault let off, not raced (the limits, with the
# faults they guard and the spread of a busy machine, are in support/song_sync.sh).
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
fault_begins
kill -STOP "$vrk_pid"
sleep 5
kill -CONT "$vrk_pid"
check_after "stopped 5 s" "$(mono_ns)" stop

# And for a minute: the output's buffers and the reader long run dry.
fault_begins
kill -STOP "$vrk_pid"
sleep 60
kill -CONT "$vrk_pid"
check_after "stopped 60 s" "$(mono_ns)" stop

# The output starved: the card takes nothing for 1.2 s, three times, 2 s apart (3.6 s of gaps).
fault_begins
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
decode_song_for_server
trap 'stop_sound_server; xvfb_demo_cleanup' EXIT
export PULSE_SERVER="unix:$work/pulse/native" SDL_AUDIODRIVER=pulseaudio
start_sound_server 1
rm -f "$work/frames.log"
start_vrk "$PWD"
answer_windowed
wait_for_window VRK >/dev/null || fail "sound server: no VRK window"
ln -sf "$work/heard-1.log" "$work/heard.log"
take_baseline "baseline through the sound server"

fault_begins
stop_sound_server
sleep 3
start_sound_server 2
back=$(mono_ns)
check_song_back "$back" "sound server killed and back"
quit_with_escape "after the sound server's return"
echo "$passed passed, 0 failed"
