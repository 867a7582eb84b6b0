#!/usr/bin/env bash
# The real demo where the machine lacks something: no display at all (it says so on standard
# error and fails, since no box can be shown), and no sound device (it runs in silence and
# ends normally).
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
passed=0

# No display: DISPLAY unset, or naming a display where no server answers.
for display in unset :97; do
  status=0
  if [ "$display" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$vrk" >"$work/out.log" 2>"$work/err.log" || status=$?
  else
    env -u WAYLAND_DISPLAY DISPLAY="$display" timeout 20 "$vrk" >"$work/out.log" 2>"$work/err.log" || status=$?
  fi
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "no display ($display): exit status $status"
  grep -q "VRK needs a display" "$work/err.log" || { cat "$work/err.log" >&2; fail "no display ($display): no message on stderr"; }
  echo "ok: no display (DISPLAY $display): status $status, \"$(head -n1 "$work/err.log")\""
  passed=$((passed + 1))
done

# No sound device: SDL's own choice of driver, with no card and no sound server to reach.
start_display
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE AUDIODEV
export PULSE_SERVER=unix:/nonexistent PIPEWIRE_REMOTE=/nonexistent ALSA_CARD=none
start_vrk "$PWD"
answer_windowed
win=$(wait_for_window VRK) || fail "no sound device: no VRK window"
# The first frame comes ten seconds after the start; from then on the picture moves.
moved=0
for _ in $(seq 15); do
  kill -0 "$vrk_pid" 2>/dev/null || fail "no sound device: the demo ended by itself"
  read -r moved brightest < <(picture_motion "$win" 0.3) || fail "no sound device: no picture"
  [ "$moved" -gt 100 ] && [ "$brightest" -gt 40 ] && break
  sleep 1
done
[ "$moved" -gt 100 ] || fail "no sound device: the timeline never started"
sleep 1
quit_with_escape "no sound device"
grep -q "^VRK: no sound output (.*): the demo runs in silence.$" "$work/vrk.log" ||
  { cat "$work/vrk.log" >&2; fail "no sound device: the demo does not say so"; }
echo "ok: no sound device: the timeline runs ($moved pixels moved in 0.3 s) and ESC ends it with status 0"
passed=$((passed + 1))
echo "$passed passed, 0 failed"
