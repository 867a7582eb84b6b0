#!/usr/bin/env bash
# The Windows demo's picture against its heard song under Wine, through a process stopped for
# 5 s and continued: Wine's output writes into a pipe that heard_song.py reads at a sound
# card's pace, the demo logs each presented frame (--frame-log). One second after the stop the
# picture is back within one frame of the baseline, with no frames raced for the stop.
set -euo pipefail
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/wine.sh"
source "$(dirname "$0")/support/song_sync.sh"
reader_pid=""
trap '[ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null; wine_cleanup' EXIT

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
(exec "$wine_loader" "$wine_build/vrk.exe" --frame-log "$work/frames.log") >"$work/vrk.log" 2>&1 &
vrk_pid=$!
answer_wine_box "Start FullScreen?" n
viewable_window VRK >/dev/null || fail "no VRK window after the answer No"
take_baseline "baseline under Wine"

kill -STOP "$vrk_pid"
sleep 5
kill -CONT "$vrk_pid"
check_after "stopped 5 s under Wine" "$(mono_ns)"

win=$(viewable_window VRK) || fail "no VRK window after the stop"
xdotool windowfocus --sync "$win" 2>/dev/null || true
press Escape 0.3
wait_for_exit 150 || fail "ESC did not end the demo"
[ "$vrk_status" -eq 0 ] || fail "ESC ended the demo with status $vrk_status"
echo "$passed passed, 0 failed"
