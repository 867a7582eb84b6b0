#!/usr/bin/env bash
# The real demo under what hands do to it: ESC tapped during the ten-second wait (not seen:
# the demo reads no keys during it), ESC held across the wait (the demo ends right after its
# first frame), F1 tapped faster than a frame (each tap switches once) and held with the
# keyboard's auto-repeat (one switch), and F1 a hundred times in a row while the song plays (no
# crash, no growth of resident memory, the song goes on without a break).
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
switches=${2:-100}
source "$(dirname "$0")/support/xvfb_demo.sh"
start_display
export SDL_AUDIODRIVER=disk
unset SDL_DISKAUDIODELAY  # SDL's own delay keeps the output in real time
passed=0
now() { date +%s.%N; }
seconds_since() { echo "$(now) - $1" | bc; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$vrk_pid/status"; }

# ESC tapped during the wait.
export SDL_DISKAUDIOFILE="$work/tapped.raw"
start_vrk "$PWD"
answer_windowed
win=$(wait_for_window VRK) || fail "ESC tapped: no VRK window"
shown=$(now)
sleep 3
focus "$win"
press Escape
for _ in $(seq 150); do [ -s "$SDL_DISKAUDIOFILE" ] && break; sleep 0.1; done
[ -s "$SDL_DISKAUDIOFILE" ] || fail "ESC tapped: the song never started"
song_after=$(seconds_since "$shown")
# As demo_e2e's: the fault a wait that ESC cut short (at 3 s) or left waiting.
(( $(echo "$song_after >= 9.8 && $song_after <= 13" | bc) )) ||
  fail "ESC tapped: the song started ${song_after} s after the window, not ten seconds after the set-up"
sleep 1.5
kill -0 "$vrk_pid" 2>/dev/null || fail "ESC tapped during the wait ended the demo"
quit_with_escape "ESC tapped"
echo "ok: ESC tapped 3 s into the wait: not seen; the song started ${song_after:0:5} s after the window and played on"
passed=$((passed + 1))

# ESC held across the wait: the first frame is drawn (the song starts), then the demo ends.
export SDL_DISKAUDIOFILE="$work/held.raw"
start_vrk "$PWD"
answer_windowed
win=$(wait_for_window VRK) || fail "ESC held: no VRK window"
shown=$(now)
sleep 3
focus "$win"
xdotool keydown Escape
# The first frame starts the song (the sound output opens); the end comes right after it.
for _ in $(seq 150); do [ -e "$SDL_DISKAUDIOFILE" ] || ! kill -0 "$vrk_pid" 2>/dev/null && break; sleep 0.1; done
song_after=$(seconds_since "$shown")
song_at=$(now)
wait_for_exit 100 || { xdotool keyup Escape; fail "ESC held: the demo did not end within 10 s of the song start"; }
ended=$(seconds_since "$song_at")
xdotool keyup Escape
[ "$vrk_status" -eq 0 ] || fail "ESC held: exit status $vrk_status"
[ -e "$SDL_DISKAUDIOFILE" ] || fail "ESC held: ended before the first frame (no song started)"
(( $(echo "$song_after >= 9.8" | bc) )) || fail "ESC held: the first frame came ${song_after} s after the window, before the wait was over"
# Loading the song (after the output opens) and a sanitized shutdown take a moment; a demo
# that missed the held ESC would go on drawing.
(( $(echo "$ended < 4" | bc) )) || fail "ESC held: ended ${ended} s after the song start, not right after the first frame"
printf 'ok: ESC held across the wait: the first frame %.2f s after the window, the end %.2f s after it\n' "$song_after" "$ended"
passed=$((passed + 1))

# F1 tapped with no time between its press and its release, so that both wait in the queue for
# the same pass, then held for two seconds while the display repeats it (after 300 ms, 30 times
# a second). A tap switches once; a held key once, not again in each new window it repeats into.
export SDL_DISKAUDIOFILE="$work/tap-hold.raw"
watch_windows
start_vrk "$PWD"
answer_windowed
win=$(wait_for_window VRK) || fail "F1 tapped: no VRK window"
for _ in $(seq 150); do [ -s "$SDL_DISKAUDIOFILE" ] && break; sleep 0.1; done
[ -s "$SDL_DISKAUDIOFILE" ] || fail "F1 tapped: the song never started"
xset r on r rate 300 30
taps=5
for i in $(seq "$taps"); do
  focus "$win"
  xdotool key --delay 0 F1
  for _ in $(seq 50); do [ "$(windows_created)" -gt "$i" ] && break; sleep 0.1; done
  sleep 0.5  # a second switch from the same tap would come within this
  [ "$(windows_created)" -eq $((i + 1)) ] || fail "F1 tapped: $(($(windows_created) - 1)) windows made by $i taps"
  win=$(wait_for_window VRK) || fail "F1 tapped: no window after tap $i"
done
focus "$win"
xdotool keydown F1
sleep 2
xdotool keyup F1
sleep 1.5  # window creations still under way
held=$(($(windows_created) - taps - 1))
[ "$held" -eq 1 ] || fail "F1 held for 2 s with auto-repeat: $held switches, not one"
win=$(wait_for_window VRK) || fail "F1 held: no window after it"
kill -0 "$vrk_pid" 2>/dev/null || fail "F1 tapped and held: the demo ended"
quit_with_escape "F1 tapped and held"
echo "ok: F1 tapped $taps times with no delay: $taps switches; held 2 s with auto-repeat: one switch"
passed=$((passed + 1))
kill "$xev_pid" 2>/dev/null || true

# F1 again and again while the song plays. Without a quarantine of freed blocks the resident
# memory measures what the demo keeps, not what the sanitizer holds back.
export SDL_DISKAUDIOFILE="$work/switches.raw"
watch_windows
start_vrk "$PWD" quarantine_size_mb=0
answer_windowed
win=$(wait_for_window VRK) || fail "F1: no VRK window"
for _ in $(seq 150); do [ -s "$SDL_DISKAUDIOFILE" ] && break; sleep 0.1; done
[ -s "$SDL_DISKAUDIOFILE" ] || fail "F1: the song never started"
song_started=$(now)
rss_early=0
switched_at=()  # output bytes when each switch was done
for i in $(seq "$switches"); do
  # Every press switches, once.
  focus "$win"
  press F1 0.1
  for _ in $(seq 50); do [ "$(windows_created)" -gt "$i" ] && break; sleep 0.1; done
  [ "$(windows_created)" -eq $((i + 1)) ] || fail "F1: $(($(windows_created) - 1)) windows made by $i presses"
  win=$(wait_for_window VRK) || fail "F1: no window after switch $i"
  kill -0 "$vrk_pid" 2>/dev/null || fail "F1: the demo ended at switch $i"
  switched_at+=("$(audio_bytes "$SDL_DISKAUDIOFILE")")
  [ "$i" -eq 10 ] && rss_early=$(rss_kb)
  [ -n "${VRK_RSS_TRACE:-}" ] && [ $((i % 25)) -eq 0 ] && echo "switch $i: $(rss_kb) kB"
done
sleep 1
rss_late=$(rss_kb)
took=$(seconds_since "$song_started")
# The song goes on after every switch while it lasts: each quarter second of the half second
# after a switch is loud, up to 90 s into the song (counted from its first loud sample).
song_gaps=$(python3 - "$SDL_DISKAUDIOFILE" "${switched_at[@]}" <<'PY'
import array, sys
a = array.array("h")
data = open(sys.argv[1], "rb").read()
a.frombytes(data[: len(data) // 2 * 2])
first = next((i for i, s in enumerate(a) if abs(s) > 300), None)
if first is None:
    print("no song at all")
    sys.exit()
block = 44100 // 4 * 2
checked, gaps = 0, []
for n, offset in enumerate(sys.argv[2:], 1):
    start = int(offset) // 2 // 2 * 2
    if (start - first) / 2 / 44100 > 90:
        break
    checked += 1
    peaks = [max((abs(s) for s in a[i:i + block]), default=0) for i in (start, start + block)]
    if min(peaks) <= 1000:
        gaps.append(f"after switch {n} (peaks {peaks})")
print(f"silent {', '.join(gaps[:3])} ({len(gaps)} of {checked} switches)" if gaps else f"ok {checked}")
PY
)
[ "${song_gaps%% *}" = ok ] || fail "F1: the song did not go on: $song_gaps"
# Both readings in the windowed mode. The GL driver's own share grows by some 20-80 kB a
# switch here; a texture or a context kept per switch would be 200 kB to several MB.
growth=$((rss_late - rss_early))
echo "F1 x$switches in ${took:0:5} s; resident memory after 10 switches ${rss_early} kB, after $switches ${rss_late} kB"
slack=8192
# A sanitized build's allocator keeps its own per-size pools on top.
[[ "$(ldd "$vrk")" == *libasan* ]] && slack=$((slack + 16384))
[ "$growth" -lt "$slack" ] || fail "F1: resident memory grew by ${growth} kB"
# The song position and the disk output agree: it played on at its own pace throughout.
read -r peak frames < <(audio_peak "$SDL_DISKAUDIOFILE")
heard=$(echo "$frames / 44100" | bc -l)
[ "$peak" -gt 1000 ] || fail "F1: the song is not heard"
# SDL's disk driver paces its writes by sleeping, so on a busy machine it falls a little behind.
(( $(echo "$heard > $took * 0.9" | bc) )) || fail "F1: ${heard:0:5} s of song output in ${took:0:5} s"
quit_with_escape "after $switches switches"
echo "ok: F1 x$switches: no crash, memory +${growth} kB, the song loud after each of the first ${song_gaps#ok } switches (${heard:0:5} s of output over ${took:0:5} s)"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
