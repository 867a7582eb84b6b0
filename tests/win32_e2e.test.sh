#!/usr/bin/env bash
# The Windows demo as users get it, under Wine on a 1024x768x24 screen (no 640x480 mode),
# from the unpacked zip: No to the start question gives the 640x480 window; after the ten
# seconds the picture moves and the song sounds (caught from Wine's ALSA output); F1 asks
# about the refused mode and Yes goes on in the window; ESC ends it with status 0. Then,
# without Data/kina.bmp, the start ends in the "ERROR" box "Initialization failed.".
set -euo pipefail
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/wine.sh"
capture_pid=""
trap '[ -n "$capture_pid" ] && kill "$capture_pid" 2>/dev/null; wine_cleanup' EXIT

cross_build vrk win32_window_ping
tools/pack/pack_windows.sh "$wine_build" "$work/VRK.zip" >/dev/null
unzip -q "$work/VRK.zip" -d "$work/unpacked"
app="$work/unpacked/VRK"
[ -f "$app/vrk.exe" ] && [ -f "$app/Data/kina.bmp" ] && [ -f "$app/README.txt" ] || fail "the zip lacks vrk.exe, Data/ or README.txt"

start_display 1024x768x24
make_wine_prefix
# Wine's output device writes into a pipe that is read at a sound card's pace.
mkfifo "$work/sound.pipe"
cat >"$HOME/.asoundrc" <<ALSA
pcm.!default { type file slave.pcm "null" file "$work/sound.pipe" format "wav" }
ALSA
python3 "$(dirname "$0")/support/sound_capture.py" "$work/sound.pipe" "$work/sound.json" &
capture_pid=$!
sound() { python3 -c "import json,sys; v=json.load(open('$work/sound.json')).get('$1'); print('' if v is None else v)"; }

export WINEDEBUG=-all,+msgbox  # each box's text goes to the log
run_vrk() {  # FOLDER
  vrk_status=""
  (cd "$1" && exec "$wine_loader" vrk.exe) >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
}

launched=$(date +%s.%N)
run_vrk "$app"
viewable_window "Start FullScreen?" >/dev/null || fail "no start question"
asked=$(date +%s.%N)
answer_wine_box "Start FullScreen?" n
answered=$(date +%s.%N)
win=$(viewable_window "VRK") || fail "no VRK window after the answer No"
shown=$(date +%s.%N)
echo "start question after $(echo "$asked - $launched" | bc) s; window shown $(echo "$shown - $answered" | bc) s after the answer"
size=$(geometry "$win")
[ "$size" = "640x480" ] || fail "the client area is $size, not 640x480"

# The ten seconds before the song: the demo does nothing, yet it answers the system's asks
# whether it hangs (Windows calls a window hung that takes no message for 5 s), for two
# seconds from about 6 s into the wait (the asking program takes a second to start).
sleep "$(echo "4.5 - ($(date +%s.%N) - $shown)" | bc | sed 's/^-.*/0/')"
answers=$(run_windows "$wine_build/tests/win32_window_ping.exe" VRK 2 20 2>"$work/ping.log" | tr -d '\r') ||
  fail "the demo did not answer during its wait: $answers $(cat "$work/ping.log")"
asked_until=$(date +%s.%N)
echo "during the wait: $answers, the last $(echo "$asked_until - $shown" | bc) s after the window was shown"
# The rest of the wait: the demo does nothing but wait, and its waits (the pacing's too) sleep.
cpu0=$(cpu_seconds "$vrk_pid"); t0=$(date +%s.%N)
sleep "$(echo "9.3 - ($t0 - $shown)" | bc | sed 's/^-.*/0/')"
cpu1=$(cpu_seconds "$vrk_pid"); t1=$(date +%s.%N)
cpu=$(echo "scale=0; 100 * ($cpu1 - $cpu0) / ($t1 - $t0)" | bc)
echo "CPU of vrk.exe while it waits: $cpu % of one core over $(echo "$t1 - $t0" | bc) s"
[ "$cpu" -le 20 ] || fail "vrk.exe takes $cpu % of a core while it waits: its waits spin"

# The song starts ten seconds after the scene is set up, and then it is heard at once.
for _ in $(seq 300); do [ -n "$(sound first_loud_at)" ] && break; sleep 0.1; done
loud_at=$(sound first_loud_at)
[ -n "$loud_at" ] || fail "no sound within 30 s of the window (capture: $(cat "$work/sound.json"))"
song_delay=$(echo "$loud_at - $shown" | bc)
(( $(echo "$(sound first_data_at) > $asked_until" | bc) )) ||
  fail "the sound output opened before the asks ended: they did not fall in the wait"
echo "song heard $song_delay s after the window was shown; output opened $(echo "$(sound first_data_at) - $shown" | bc) s after it ($(sound format))"
# Ten seconds after the set-up, plus the song's decoding (about 3 s under Wine on a busy
# machine): never sooner, and never many seconds later.
awk -v d="$song_delay" 'BEGIN { exit !(d >= 9.8 && d <= 16) }' ||
  fail "the song was heard $song_delay s after the window, not ten seconds after the set-up and its decoding"
cpu0=$(cpu_seconds "$vrk_pid"); t0=$(date +%s.%N)
sleep 2
read -r moved brightest < <(picture_motion "$win" 0.5) || fail "no screenshot of the window"
[ "${moved:-0}" -gt 1000 ] || fail "the picture does not move after the ten seconds ($moved pixels changed)"
[ "${brightest:-0}" -gt 40 ] || fail "the picture is black"
echo "picture: $moved pixels changed in 0.5 s, brightest channel $brightest"
sleep 5
cpu1=$(cpu_seconds "$vrk_pid"); t1=$(date +%s.%N)
cpu=$(echo "scale=0; 100 * ($cpu1 - $cpu0) / ($t1 - $t0)" | bc)
# Reported, not held to a figure: right after the song start the demo draws back to back until
# its pacing has caught up with the ten seconds of the wait (10 s x cost / (25 ms - cost): 15 s
# at 15 ms a frame), and what a frame costs in software depends on the machine.
echo "CPU of vrk.exe while it plays (the catch-up after the song start): $cpu % of one core"
dbfs=$(sound loud_dbfs)
echo "sound: $(sound seconds) s captured in $(echo "$(date +%s.%N) - $(sound first_data_at)" | bc) s, peak $(sound peak), loudness $dbfs dBFS"
# The same span of the song decoded here must be as loud: nothing lost or attenuated.
reference=$(mpg123 -q -s -r 44100 --stereo -n "$(echo "$(sound seconds) * 44100 / 1152 + 1" | bc)" \
  "$app/Data/Zorbel_quant_ivemaxo.mp3" 2>/dev/null | python3 -c '
import array, math, operator, sys
s = array.array("h"); s.frombytes(sys.stdin.buffer.read())
first = next(i for i, v in enumerate(s) if abs(v) > 1000)
# the capture counts from the first loud sample on, in chunks of 1024 frames
loud = s[first - first % 2:]
print(round(10 * math.log10(sum(map(operator.mul, loud, loud)) / len(loud) / 32768.0 ** 2), 1))')
echo "the song decoded by mpg123 over the same span: $reference dBFS"
awk -v a="$dbfs" -v b="$reference" 'BEGIN { d = a - b; exit !(d < 2 && d > -2) }' ||
  fail "the song plays at $dbfs dBFS, the file holds $reference dBFS"

# No 640x480 mode on this screen: F1 must ask, and Yes goes on in a window with the song.
seconds_before=$(sound seconds)
xdotool windowfocus --sync "$win" 2>/dev/null || true
press F1 0.3
viewable_window "Kalo GL" 100 >/dev/null || fail "F1 was not delivered: no question about the refused mode"
answer_wine_box "Kalo GL" y
win=$(viewable_window "VRK") || fail "no window after Yes to the windowed mode"
[ "$(geometry "$win")" = "640x480" ] || fail "the window after F1 is $(geometry "$win")"
sleep 1
kill -0 "$vrk_pid" 2>/dev/null || fail "the demo ended after F1"
echo "$(sound seconds) > $seconds_before" | bc | grep -q 1 || fail "the song stopped across F1"

xdotool windowfocus --sync "$win" 2>/dev/null || true
press Escape 0.3
wait_for_exit 150 || fail "ESC was not delivered: the demo still runs 15 s later"
[ "$vrk_status" -eq 0 ] || fail "ESC ended the demo with status $vrk_status"
expected=$'"Would you like to run in fullscreen mode?"\n"The requested fullscreen mode is not supported by\\nyour video card. Use windowed mode instead?"'
[ "$(box_texts)" = "$expected" ] || fail "unexpected boxes: $(box_texts)"

# A required texture missing: the window closes again and the "ERROR" box says why.
cp -r "$app" "$work/broken"
rm "$work/broken/Data/kina.bmp"
run_vrk "$work/broken"
answer_wine_box "Start FullScreen?" n
answer_wine_box "ERROR" Return
wait_for_exit 150 || fail "the demo still runs after the ERROR box"
[ "$vrk_status" -eq 1 ] || fail "a failed start ended with status $vrk_status"
[ "$(box_texts | tail -n 1)" = '"Initialization failed."' ] || fail "the ERROR box said $(box_texts | tail -n 1)"
[ -z "$(window_id VRK)" ] || fail "the VRK window is still there"
echo "1 passed, 0 failed"
