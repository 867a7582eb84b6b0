#!/usr/bin/env bash
# The demo on a Wayland compositor with no X server at all: Weston's headless backend, its
# keyboard the test's own (tests/support/weston_hand.c, a Weston module that presses keys in
# the surface with the focus and lists the compositor's views), its pictures Weston's own
# picture as the module reads it off the output.
# - a compositor without a seat (Weston as it comes, headless): the demo says why it cannot
#   run and exits with status 1 (SDL 2.26 faults starting against it);
# - No: zenity asks the start question, ESC in it answers No, the VRK window is 640x480 and
#   draws a picture that is not black; F1 makes it fill the 1024x768 output and F1 brings the
#   640x480 window back; ESC ends the demo with status 0;
# - Yes: Return answers Yes, the window fills the output (Wayland switches no mode: SDL scales
#   the 640x480 picture); ESC ends it with status 0.
# No run may end by a signal.
set -euo pipefail
build=$(realpath "${1:?build folder}")
vrk=$build/vrk
work=$(mktemp -d)
weston_pid=""
vrk_pid=""
cleanup() {
  [ -n "$vrk_pid" ] && kill "$vrk_pid" 2>/dev/null || true
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/vrk.log" ] && { echo "--- the demo's output:" >&2; tail -n 20 "$work/vrk.log" >&2; }
  [ -s "$work/views" ] && { echo "--- the compositor's views:" >&2; cat "$work/views" >&2; }
  [ -s "$work/weston.log" ] && { echo "--- Weston's log:" >&2; tail -n 10 "$work/weston.log" >&2; }
  exit 1
}
started=$(date +%s)

# No X: the demo, zenity and the screenshooter find Weston through WAYLAND_DISPLAY alone.
unset DISPLAY
export XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0"

cc -shared -fPIC -O1 -Wall -Werror -o "$work/weston_hand.so" tests/support/weston_hand.c \
  $(pkg-config --cflags --libs libweston-10) || fail "the Weston module does not build (libweston-10-dev)"
mkfifo "$work/hand"
export WESTON_HAND_FIFO=$work/hand WESTON_HAND_OUT=$work/views

# Starts Weston headless at 1024x768 on a socket of its own, with the module when asked.
start_weston() {  # SOCKET [MODULE]
  weston --backend=headless-backend.so --use-pixman --socket="$1" --width=1024 --height=768 --idle-time=0 \
    ${2:+--modules="$2"} >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$1" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/$1" ] || fail "Weston did not start"
  export WAYLAND_DISPLAY=$1
}
stop_weston() { kill "$weston_pid"; wait "$weston_pid" 2>/dev/null || true; weston_pid=""; }

start_vrk() {
  env --default-signal=INT "$vrk" >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
}
# Waits up to SECONDS for the demo to end; fails naming WHAT unless it ended with STATUS.
ends_with() {  # WHAT STATUS SECONDS
  for _ in $(seq $(($3 * 10))); do kill -0 "$vrk_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$vrk_pid" 2>/dev/null && fail "$1: the demo did not end within $3 s"
  local status=0
  wait "$vrk_pid" || status=$?
  vrk_pid=""
  [ "$status" -lt 128 ] || fail "$1: the demo ended by signal $((status - 128))"
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, not $2"
}

# The compositor's mapped views ("WxH X,Y LABEL"), through the module.
views() {
  rm -f "$work/views"
  echo views >"$work/hand"
  for _ in $(seq 50); do grep -qx end "$work/views" 2>/dev/null && break; sleep 0.1; done
  cat "$work/views"
}
# The size and place of the top-level window titled TITLE: "WxH X,Y", or nothing.
window() { views | grep -F "top-level window '$1'" | awk '{ print $1, $2; exit }'; }
# Waits up to SECONDS for the window TITLE to be WxH (any size when none is given); prints it.
wait_for_window() {  # TITLE SECONDS [WxH]
  local found
  for _ in $(seq $(($2 * 5))); do
    found=$(window "$1")
    [ -n "$found" ] && { [ -z "${3:-}" ] || [ "${found%% *}" = "$3" ]; } && { echo "$found"; return 0; }
    sleep 0.2
  done
  return 1
}
press() {  # Linux key code: 1 ESC, 28 Enter, 59 F1
  echo "key $1 1" >"$work/hand"
  sleep 0.25
  echo "key $1 0" >"$work/hand"
}
# The brightest channel of the output's picture within WxH at X,Y.
brightest() {  # "WxH X,Y"
  local size=${1%% *} at=${1##* }
  rm -f "$work/shot.ppm"
  echo "shot $work/shot.ppm" >"$work/hand"
  for _ in $(seq 50); do [ -s "$work/shot.ppm" ] && break; sleep 0.1; done
  sleep 0.2
  convert "$work/shot.ppm" -crop "$size+${at%,*}+${at#*,}" +repage -format '%[fx:int(255*maxima)]' info:
}

# --- a compositor without a seat
start_weston vrk-test-noseat
start_vrk
ends_with "without a seat" 1 60
grep -q "offers no seat" "$work/vrk.log" || fail "without a seat: the demo does not say why: $(cat "$work/vrk.log")"
stop_weston
ok "a compositor without a seat: status 1 and \"$(grep -o 'the Wayland compositor[^)]*' "$work/vrk.log")\""

start_weston vrk-test "$work/weston_hand.so"

# --- No: the window, F1 both ways, ESC
start_vrk
question=$(wait_for_window "Start FullScreen?" 60) || fail "no start question"
press 1
shown=$(date +%s)
win=$(wait_for_window VRK 120 640x480) || fail "no 640x480 VRK window after No: $(window VRK)"
echo "the window came $(($(date +%s) - shown)) s after No: $win"
# The timeline draws from the song start, ten seconds after the set-up (here the window comes
# with the first frame, after the wait): looked at until it is lit, for at most 30 s.
light=0
lit_by=$((SECONDS + 30))
while [ "$SECONDS" -le "$lit_by" ]; do
  light=$(brightest "$win") || fail "no screenshot"
  [ "$light" -gt 40 ] && break
  sleep 0.5
done
[ "$light" -gt 40 ] || fail "the window is black 30 s after it came (brightest channel $light)"
press 59
full=$(wait_for_window VRK 30 1024x768) || fail "F1: the window does not fill the output: $(window VRK)"
press 59
back=$(wait_for_window VRK 30 640x480) || fail "F1 again: no 640x480 window: $(window VRK)"
kill -0 "$vrk_pid" 2>/dev/null || fail "the demo ended after F1"
press 1
ends_with "ESC after No" 0 60
ok "No: the question ($question), the window $win, brightest channel $light; F1: $full; F1: $back; ESC: status 0"

# --- Yes: fullscreen
start_vrk
wait_for_window "Start FullScreen?" 60 >/dev/null || fail "Yes: no start question"
press 28
full=$(wait_for_window VRK 120 1024x768) || fail "Yes: the window does not fill the output: $(window VRK)"
press 1
ends_with "ESC after Yes" 0 60
ok "Yes: the window fills the output ($full); ESC: status 0"
echo "$passed passed, 0 failed in $(($(date +%s) - started)) s"
