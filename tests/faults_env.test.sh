#!/usr/bin/env bash
# The real demo where the machine lacks something: no display at all (it says so on standard
# error and fails, since no box can be shown), no sound device (it runs in silence and ends
# normally), and memory (each start ends with its message and status 1, or runs).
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
# Low memory: the demo under `ulimit -v` stepped every 10 MB through the range where its start
# fails, from where the GL driver cannot even load to where the demo runs (on Mesa's llvmpipe,
# two cores: refused contexts to 250 MB, the driver failing inside its set-up at 260-270 MB,
# bitmaps that cannot be mapped at 280-290 MB, the driver short of memory in the first frames
# from 300 MB; it runs from 310-350 MB, varying from run to run). Each step ends with its
# message and status 1, or runs: never a signal, never Xlib's own exit. The sanitized build
# reserves terabytes of address space and cannot start under any such limit: this runs the
# Release program, built here as ./run builds it.
release=$PWD/build/release
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$release" --target vrk >"$work/release.log" 2>&1 || { tail -n 20 "$work/release.log" >&2; fail "the Release build failed"; }
export SDL_AUDIODRIVER=dummy
table=""
for limit in $(seq 150 10 350); do
  (ulimit -v $((limit * 1000)) && cd "$data_source" && exec env --default-signal=INT "$release/vrk") >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
  ended="" shown="" asked=0 window_since=""
  for _ in $(seq 600); do
    kill -0 "$vrk_pid" 2>/dev/null || { ended=yes; break; }
    if [ $asked -eq 0 ] && [ -n "$(window_id "Start FullScreen?")" ]; then
      answer_box "Start FullScreen?" Escape 50 || true
      asked=1
    fi
    for box in ERROR Error; do
      if [ -n "$(window_id "$box")" ]; then
        shown="$shown $box"
        answer_box "$box" Return 50 || true
      fi
    done
    if [ -z "$window_since" ] && [ -n "$(window_id VRK)" ]; then window_since=$SECONDS; fi
    # Past the song start (ten seconds after the window) and its first frames.
    [ -n "$window_since" ] && [ $((SECONDS - window_since)) -ge 13 ] && break
    sleep 0.1
  done
  if [ -z "$ended" ] && [ -z "$shown" ] && kill -0 "$vrk_pid" 2>/dev/null; then
    quit_with_escape "ulimit -v ${limit}000"
    table+=$'\n'"  ${limit}000: runs"
  else
    wait_for_exit 100 || fail "ulimit -v ${limit}000: neither runs nor ends (boxes:${shown:- none})"
    said=$(grep -v '^libGL error' "$work/vrk.log" | head -n 2 | tr '\n' ' ' || true)
    ! grep -q "X Error of failed request" "$work/vrk.log" ||
      { cat "$work/vrk.log" >&2; fail "ulimit -v ${limit}000: Xlib's own exit, not the demo's"; }
    [ "$vrk_status" -eq 1 ] || { cat "$work/vrk.log" >&2; fail "ulimit -v ${limit}000: status $vrk_status (boxes:${shown:- none})"; }
    [ -n "$shown" ] || [ -n "$said" ] || fail "ulimit -v ${limit}000: status 1 without a word"
    table+=$'\n'"  ${limit}000: status 1 after${shown:- no box}${said:+, \"${said% }\"}"
  fi
done
echo "ok: under ulimit -v, each start ends with its message and status 1, or runs:$table"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
