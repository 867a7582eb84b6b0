# Helpers for driving the real demo under a virtual display of its own, as a person would:
# find its windows and boxes by name, hold keys, answer the start question, wait for the end.
# Source it from a script test; it sets `work` (a temp folder removed at exit) and exports
# DISPLAY. Needs Xvfb, xwininfo and xdotool.

work=$(mktemp -d)
xvfb_pid=""
xev_pid=""
vrk_pid=""
vrk_status=""
xvfb_demo_cleanup() {
  [ -n "$vrk_pid" ] && kill "$vrk_pid" 2>/dev/null || true
  [ -n "$xev_pid" ] && kill "$xev_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap xvfb_demo_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${vrk_pid:-}" ]; then
    kill -0 "$vrk_pid" 2>/dev/null && echo "(the demo is still running)" >&2 || echo "(the demo has ended)" >&2
  fi
  [ -s "${work:-}/vrk.log" ] && { echo "--- its output:" >&2; tail -n 20 "$work/vrk.log" >&2; }
  exit 1
}

# Our own display: by default 640x480 at 16 bits, so the fullscreen mode exists; a screen
# size (WxHxD) may be given instead.
start_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-640x480x16}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  exec 3>&-
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}

window_id() {  # the id of the top-level window with that exact name, if shown
  xwininfo -root -tree 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1; exit }'
}
# Waits up to TRIES tenths of a second (default 300: a sanitized build on a busy machine is
# slow to start) for a window named NAME other than
# the window id EXCEPT; prints its id.
wait_for_window() {
  local id=""
  for _ in $(seq "${2:-300}"); do
    id=$(window_id "$1")
    [ -n "$id" ] && [ "$id" != "${3:-}" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# The loop reads the keys' state between frames: hold each key a few frames.
press() { xdotool keydown "$1"; sleep "${2:-0.25}"; xdotool keyup "$1"; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || true; }
geometry() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# Starts the demo in FOLDER (it reads Data/ from there) with its output in $work/vrk.log.
start_vrk() {
  local folder=$1
  vrk_status=""
  # Under the sanitizers: the full unwinding that the in-process tests' leak checks use can
  # deadlock in the unwinder while the GL driver registers freshly compiled code, and the
  # driver's leaks cannot be told apart once it is unloaded; without a quarantine of freed
  # blocks the resident memory stays meaningful.
  (cd "$folder" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0:quarantine_size_mb=0" \
    exec "$vrk") >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
}
# Escape answers the start question No: windowed.
answer_windowed() {
  local box
  box=$(wait_for_window "Start FullScreen?") || fail "no start question"
  focus "$box"
  press Escape
}
# Answers a box named CAPTION with KEY (Return: OK or Yes).
answer_box() {
  local box
  box=$(wait_for_window "$1" "${3:-100}") || return 1
  focus "$box"
  press "${2:-Return}"
}
# Waits up to TRIES tenths of a second for the demo to end; sets vrk_status.
wait_for_exit() {
  for _ in $(seq "${1:-50}"); do kill -0 "$vrk_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$vrk_pid" 2>/dev/null && return 1
  vrk_status=0
  wait "$vrk_pid" || vrk_status=$?
  vrk_pid=""
  return 0
}
# ESC in the demo window; the demo must end with status 0.
quit_with_escape() {
  local win
  win=$(window_id "VRK")
  [ -n "$win" ] && focus "$win"
  press Escape
  # Under the sanitizers the leak check at exit can take many seconds.
  wait_for_exit 900 || fail "$1: ESC did not end the demo"
  [ "$vrk_status" -eq 0 ] || { cat "$work/vrk.log" >&2; fail "$1: exit status $vrk_status"; }
}

# A folder holding a copy of the project's Data/ (links to its files) for one fault to change.
data_copy() {
  local folder="$work/$1"
  mkdir -p "$folder/Data"
  local f
  for f in "$data_source"/Data/*; do ln -s "$(realpath "$f")" "$folder/Data/$(basename "$f")"; done
  echo "$folder"
}
data_source=$PWD

# How many pixels differ between two pictures of the window taken HOLD seconds apart, and the
# brightest channel value of the second: a running timeline moves and is not black.
picture_motion() {
  local win=$1 hold=${2:-0.5}
  import -silent -window "$win" "$work/shot1.png" 2>/dev/null || return 1
  sleep "$hold"
  import -silent -window "$win" "$work/shot2.png" 2>/dev/null || return 1
  local moved brightest
  moved=$(compare -metric AE "$work/shot1.png" "$work/shot2.png" null: 2>&1 >/dev/null || true)
  brightest=$(convert "$work/shot2.png" -format '%[fx:int(255*maxima)]' info:)
  echo "${moved%% *} $brightest"
}

# The loudest sample of SDL's disk output (signed 16-bit), and its length in frames.
audio_peak() {
  python3 - "$1" <<'PY'
import sys, array
a = array.array("h")
data = open(sys.argv[1], "rb").read()
a.frombytes(data[: len(data) // 2 * 2])
print(max((abs(s) for s in a), default=0), len(a) // 2)
PY
}

# Window ids come back after a window is destroyed, so a new window is told from the old one
# by the display's own record of creations: `watch_windows` starts it, `windows_created`
# counts the 640x480 top-level windows made since (the demo's; its boxes are smaller).
watch_windows() {
  stdbuf -oL xev -root -event substructure >"$work/xev.log" 2>/dev/null &
  xev_pid=$!
  sleep 0.3
}
windows_created() { grep -A1 '^CreateNotify' "$work/xev.log" | grep -c 'width 640, height 480' || true; }
