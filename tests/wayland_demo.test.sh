#!/usr/bin/env bash
# The demo on a Wayland compositor with no X server at all: Weston's headless backend, its
# keyboard the test's own (tests/support/weston_hand.c, a Weston module that presses keys in
# the surface with the focus and lists the compositor's views), its pictures Weston's own
# picture as the module reads it off the output.
# - a compositor without a seat (Weston as it comes, headless): the demo says why it cannot
#   run and exits with status 1 (SDL 2.26 faults starting against it);
# - No: zenity asks the start question, ESC in it answers No, the VRK window is 640x480 and
#   black within 3 s of the answer (a compositor shows no window that has drawn nothing, and
#   the scene's first frame comes after the ten seconds before the song), with a title bar
#   (libdecor's: Weston draws none), then draws a picture that is not black; F1 tapped makes it
#   fill the 1024x768 output and F1 held for 1.5 s, with the seat's key repeat on (600 ms, then
#   25 a second, as desktops send it), brings the 640x480 window back with its title bar, one
#   switch each; three more taps make five switches, with no fault; ESC ends it with status 0;
# - Yes: Return answers Yes, the window fills the output (Wayland switches no mode: SDL scales
#   the 640x480 picture); ESC ends it with status 0;
# - sway, a compositor of the wlroots family, as a user runs it: its default key repeat, keys
#   from a virtual keyboard (wtype). The window is there within 3 s of the answer; F1 tapped
#   (0.12 s), held (1.5 s) and tapped twice give one switch each, and sway is still running
#   after each (a window destroyed with F1 held took the release with it: SDL repeated F1 on
#   its own, each repeat a new window, and an activation asked for one of them just destroyed
#   faulted sway); ESC ends the demo with status 0.
# No run may end by a signal. The switches are counted in the demo's own protocol log
# (WAYLAND_DEBUG): each sets or unsets the window's fullscreen state once.
set -euo pipefail
build=$(realpath "${1:?build folder}")
vrk=$build/vrk
work=$(mktemp -d)
weston_pid=""
vrk_pid=""
sway_pid=""
keyboard_pid=""
cleanup() {
  [ -n "$vrk_pid" ] && kill "$vrk_pid" 2>/dev/null || true
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  [ -n "$keyboard_pid" ] && kill "$keyboard_pid" 2>/dev/null || true
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/vrk.log" ] && { echo "--- the demo's output:" >&2; grep -v '^\[' "$work/vrk.log" | tail -n 20 >&2; }
  [ -s "$work/views" ] && { echo "--- the compositor's views:" >&2; cat "$work/views" >&2; }
  [ -s "$work/weston.log" ] && { echo "--- Weston's log:" >&2; tail -n 10 "$work/weston.log" >&2; }
  [ -s "$work/sway.log" ] && { echo "--- sway's log:" >&2; tail -n 10 "$work/sway.log" >&2; }
  exit 1
}
started=$(date +%s)
now() { date +%s.%N; }
seconds_since() { echo "$(now) - $1" | bc; }

# No X: the demo, zenity and the screenshooter find Weston through WAYLAND_DISPLAY alone.
unset DISPLAY
export XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0"

cc -shared -fPIC -O1 -Wall -Werror -o "$work/weston_hand.so" tests/support/weston_hand.c \
  $(pkg-config --cflags --libs libweston-10) || fail "the Weston module does not build (libweston-10-dev)"
mkfifo "$work/hand"
export WESTON_HAND_FIFO=$work/hand WESTON_HAND_OUT=$work/views

# Starts Weston headless at 1024x768 on a socket of its own, with the module when asked, and the
# seat's key repeat of a desktop.
printf '[keyboard]\nrepeat-rate=25\nrepeat-delay=600\n' >"$work/weston.ini"
start_weston() {  # SOCKET [MODULE]
  weston --config="$work/weston.ini" --backend=headless-backend.so --use-pixman --socket="$1" \
    --width=1024 --height=768 --idle-time=0 ${2:+--modules="$2"} >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$1" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/$1" ] || fail "Weston did not start"
  export WAYLAND_DISPLAY=$1
}
stop_weston() { kill "$weston_pid"; wait "$weston_pid" 2>/dev/null || true; weston_pid=""; }

start_vrk() {
  WAYLAND_DEBUG=client env --default-signal=INT "$vrk" >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
}
# The display switches the demo made so far: fullscreen set or unset, once each.
switches() { grep -c 'xdg_toplevel@[0-9]*\.\(un\)\?set_fullscreen(' "$work/vrk.log" || true; }
# Fails naming WHAT unless the demo made COUNT switches since BASE.
switched() {  # WHAT BASE COUNT
  local made=$(($(switches) - $2))
  [ "$made" -eq "$3" ] || fail "$1: $made switches, not $3"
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
press() {  # Linux key code: 1 ESC, 28 Enter, 59 F1; [SECONDS held, 0.25]
  echo "key $1 1" >"$work/hand"
  sleep "${2:-0.25}"
  echo "key $1 0" >"$work/hand"
}
# The title bar over the window at "WxH X,Y" (libdecor's, Weston draws none): a sub-surface as
# wide as the window, right above it; prints its "WxH X,Y".
title_bar() {  # "WxH X,Y"
  local size=${1%% *} at=${1##* }
  views | awk -v w="${size%x*}" -v x="${at%,*}" -v y="${at#*,}" '$3 == "sub-surface" {
    split($1, s, "x"); split($2, p, ",")
    if (s[1] == w && p[1] == x && p[2] + s[2] == y) { print $1, $2; found = 1; exit }
  } END { exit !found }'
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
answered=$(now)  # zenity answers as ESC goes down
press 1
for _ in $(seq 100); do win=$(window VRK) || true; [ -n "$win" ] && break; sleep 0.05; done
came=$(seconds_since "$answered")
[ -n "$win" ] && (( $(echo "$came < 3" | bc) )) || fail "no VRK window within 3 s of the answer No"
dark=$(brightest "$win") || fail "no screenshot"
[ "${win%% *}" = 640x480 ] && [ "$dark" -eq 0 ] ||
  fail "the window before the song is $win, brightest channel $dark: not a 640x480 black one"
bar=$(title_bar "$win") || fail "the window has no title bar"
ok "No: the question ($question), a black 640x480 window $(printf %.2f "$came") s after the answer, its title bar $bar"
# The song starts ten seconds after the window: by then the timeline draws.
sleep 12
light=$(brightest "$win") || fail "no screenshot"
[ "$light" -gt 40 ] || fail "the window is black (brightest channel $light)"
base=$(switches)
press 59 0.12
full=$(wait_for_window VRK 30 1024x768) || fail "F1: the window does not fill the output: $(window VRK)"
sleep 1.5  # past the key's repeat delay
switched "F1 tapped" "$base" 1
press 59 1.5
back=$(wait_for_window VRK 30 640x480) || fail "F1 held: no 640x480 window: $(window VRK)"
sleep 0.5
switched "F1 tapped, then held" "$base" 2
bar=$(title_bar "$back") || fail "the window after F1 has no title bar"
for _ in 1 2 3; do press 59 0.12; sleep 1; done
full=$(wait_for_window VRK 30 1024x768) || fail "five F1s: the window does not fill the output: $(window VRK)"
switched "five F1s" "$base" 5
kill -0 "$vrk_pid" 2>/dev/null || fail "the demo ended after F1"
kill -0 "$weston_pid" 2>/dev/null || fail "Weston ended after F1"
press 1
ends_with "ESC after No" 0 60
ok "No: brightest channel $light; F1 tapped: $full; F1 held: $back, its title bar $bar; five F1s, one switch each; ESC: status 0"

# --- Yes: fullscreen
start_vrk
wait_for_window "Start FullScreen?" 60 >/dev/null || fail "Yes: no start question"
press 28
full=$(wait_for_window VRK 120 1024x768) || fail "Yes: the window does not fill the output: $(window VRK)"
press 1
ends_with "ESC after Yes" 0 60
ok "Yes: the window fills the output ($full); ESC: status 0"
stop_weston

# --- sway, its keyboard a virtual one (wtype's), which appears for each command and goes after
# it; one more holds a keyboard on the seat all along. sway refuses to run as root: as root it
# runs as nobody, its runtime folder that user's.
export XDG_RUNTIME_DIR=$work/sway-run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
printf 'xwayland disable\noutput HEADLESS-1 resolution 1024x768\n' >"$work/sway.config"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$work"
  chown nobody "$XDG_RUNTIME_DIR"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_user[@]}" env HOME="$XDG_RUNTIME_DIR" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -n 1)
  SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*' -type s | head -n 1)
  [ -n "$socket" ] && [ -n "$SWAYSOCK" ] && break
  sleep 0.1
done
[ -n "$socket" ] && [ -n "$SWAYSOCK" ] || fail "sway did not start"
export WAYLAND_DISPLAY=$socket SWAYSOCK
wtype -s 1000000000 &
keyboard_pid=$!
# Whether a window titled TITLE is mapped (sway lists a window once it has drawn).
sway_has() { swaymsg -t get_tree 2>/dev/null | grep -qF "\"name\": \"$1\""; }
sway_runs() { kill -0 "$sway_pid" 2>/dev/null || fail "$1: sway has ended"; }
hold() {  # KEY MS: the keyboard comes, the key is held MS ms, the keyboard goes
  wtype -s 400 -P "$1" -s "$2" -p "$1" -s 300
}
start_vrk
for _ in $(seq 300); do sway_has "Start FullScreen?" && break; sleep 0.2; done
sway_has "Start FullScreen?" || fail "sway: no start question"
# Closing the question answers No.
zenity_pid=$(pgrep -P "$vrk_pid" zenity) || fail "sway: no zenity asking the question"
kill "$zenity_pid"
answered=$(now)
for _ in $(seq 100); do sway_has VRK && break; sleep 0.05; done
came=$(seconds_since "$answered")
sway_has VRK && (( $(echo "$came < 3" | bc) )) || fail "sway: no VRK window within 3 s of the answer No"
sleep 12
base=$(switches)
hold F1 120
sleep 1.5  # past the key's repeat delay
sway_runs "F1 tapped"
switched "sway: F1 tapped" "$base" 1
hold F1 1500
sleep 1
sway_runs "F1 held"
switched "sway: F1 tapped, then held" "$base" 2
hold F1 120
sleep 0.5
hold F1 120
sleep 1.5
sway_runs "F1 tapped twice"
switched "sway: F1 tapped, held, then tapped twice" "$base" 4
hold Escape 100
ends_with "sway: ESC" 0 60
sway_runs "ESC"
ok "sway: the window $(printf %.2f "$came") s after the answer; F1 tapped, held and tapped twice: one switch each; sway runs on; ESC: status 0"
echo "$passed passed, 0 failed in $(($(date +%s) - started)) s"
