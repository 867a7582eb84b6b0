#!/usr/bin/env bash
# The Windows demo's picture against its heard song under Wine. Through a process stopped for
# 5 s and continued: Wine's ALSA output writes into a pipe that heard_song.py reads at a sound
# card's pace, the demo logs each presented frame (--frame-log). One second after the stop the
# picture is back near the baseline, the frames owed for the stop let off (the limits, and the
# faults they guard, in support/song_sync.sh). Through
# a sound server of the test's own killed and started again: the device's count stands, the
# demo gives it up, asks for it again twice a second and plays the song on in step.
set -euo pipefail
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/wine.sh"
source "$(dirname "$0")/support/song_sync.sh"
reader_pid=""
trap '[ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null; stop_sound_server; wine_cleanup' EXIT

cross_build vrk
start_display 1024x768x24
make_wine_prefix
mkfifo "$work/sound.pipe"
cat >"$HOME/.asoundrc" <<ALSA
pcm.!default { type file slave.pcm "null" file "$work/sound.pipe" format "raw" }
ALSA
python3 "$support_dir/heard_song.py" "$work/sound.pipe" "$work/heard.log" &
reader_pid=$!

# From the project's root, where Data/ is; Wine takes the log's Unix path as one on its Z: drive.
start_windows_demo() {
  rm -f "$work/frames.log"
  (exec "$wine_loader" "$wine_build/vrk.exe" --frame-log "$work/frames.log") >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
  answer_wine_box "Start FullScreen?" n
  viewable_window VRK >/dev/null || fail "no VRK window after the answer No"
}
quit_windows_demo() {
  local win
  win=$(viewable_window VRK) || fail "no VRK window $1"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  press Escape 0.3
  wait_for_exit 150 || fail "ESC did not end the demo $1"
  [ "$vrk_status" -eq 0 ] || fail "ESC ended the demo with status $vrk_status $1"
}
start_windows_demo
take_baseline "baseline under Wine"

fault_begins
kill -STOP "$vrk_pid"
sleep 5
kill -CONT "$vrk_pid"
check_after "stopped 5 s under Wine" "$(mono_ns)" stop

quit_windows_demo "after the stop"
kill "$reader_pid" 2>/dev/null || true
reader_pid=""

decode_song_for_server
export PULSE_SERVER="unix:$work/pulse/native"
# Wine's ALSA driver through PulseAudio's plugin, as many systems have it. Wine's own PulseAudio
# driver reported the position of a stream opened after the server's return 102 to 131 ms
# further ahead of what it played than before (four runs, over the seconds measured): no
# program can see that, and the check would measure Wine.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"
"$wine_loader" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1 ||
  fail "Wine's sound driver could not be set"
start_sound_server 1
start_windows_demo
ln -sf "$work/heard-1.log" "$work/heard.log"
take_baseline "baseline through the sound server under Wine"
fault_begins
stop_sound_server
sleep 3
start_sound_server 2
check_song_back "$(mono_ns)" "sound server killed and back under Wine"
quit_windows_demo "after the sound server's return"
echo "$passed passed, 0 failed"
