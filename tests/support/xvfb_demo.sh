# Helpers for driving the real demo under a virtual display of its own, as a person would:
# find its windows and boxes by name, hold keys, answer the start question, wait for the end.
# Source it from a script test; it sets `work` (a temp folder removed at exit) and exports
# DISPLAY. Needs Xvfb (or Xorg with the dummy driver, and xrandr), xwininfo and xdotool.

work=$(mktemp -d)
support_dir=$(dirname "${BASH_SOURCE[0]}")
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
  if [ -n "${xvfb_pid:-}" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "(its display server has ended; its log:)" >&2
    tail -n 5 "$work/server.log" >&2
  fi
  if [ -n "${DISPLAY:-}" ]; then
    echo "--- named windows on the display $DISPLAY: $(xwininfo -root 2>&1 | head -n 2 | tr '\n' ' ')" >&2
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/"/ { print $1 }'); do
      echo "$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^xwininfo: //p; s/^ *Map State: //p' | tr '\n' ' ')" >&2
    done
  fi
  exit 1
}

# Starts the X server COMMAND... on a display of its own and exports DISPLAY. Without
# -noreset a server resets when its last client leaves: the demo's check for a display and
# its start question each connect and leave before its window comes, and a reset at that
# moment was seen to leave the demo running without any window on the display.
start_server() {
  exec 3>"$work/display"
  "$@" -displayfd 3 -noreset >"$work/server.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  exec 3>&-
  [ -s "$work/display" ] || fail "the display server did not start ($*): $(tail -n 5 "$work/server.log")"
  export DISPLAY=":$(cat "$work/display")"
}

# Our own display: 640x480 at 16 bits, so the fullscreen mode exists.
# Our own Xvfb display: by default 640x480 at 16 bits, so the fullscreen mode exists; a screen
# size (WxHxD) may be given instead.
start_display() { start_server Xvfb -screen 0 "${1:-640x480x16}" -nolisten tcp; }

# A display whose mode really changes, for fullscreen: Xorg with the dummy video driver, a
# 1024x768 desktop and a 640x480 mode (Xvfb has one fixed mode: there a fullscreen window and
# a window at the origin look the same).
start_xorg_display() {
  command -v Xorg >/dev/null || fail "no Xorg (packages xserver-xorg-core, xserver-xorg-video-dummy)"
  start_server Xorg -config "$(realpath "$support_dir/xorg-dummy.conf")" -logfile "$work/xorg.log" \
    -nolisten tcp -keeptty -novtswitch
  [ "$(display_mode)" = 1024x768 ] || fail "the Xorg display starts at $(display_mode), not 1024x768"
}
# The display's mode in force, WxH.
display_mode() { xrandr --current 2>/dev/null | sed -n 's/.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
# Waits up to 10 s for the display to run at MODE; fails naming WHAT otherwise.
wait_for_mode() {
  for _ in $(seq 100); do [ "$(display_mode)" = "$1" ] && return 0; sleep 0.1; done
  fail "$2: the display runs at $(display_mode), not $1"
}

window_id() {  # the id of the top-level window with that exact name, shown or not
  xwininfo -root -tree 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1; exit }'
}
# Waits up to TRIES tenths of a second (default 600: a sanitized build on a busy machine is
# slow to start) for a window named NAME other than the window id EXCEPT to be shown; prints
# its id. Windows are made hidden and shown after: until then no picture can be taken of one,
# the focus cannot move to it and a key sent to it is lost without a word.
wait_for_window() {
  local id=""
  for _ in $(seq "${2:-600}"); do
    id=$(window_id "$1")
    [ -n "$id" ] && [ "$id" != "${3:-}" ] && [[ "$(xwininfo -id "$id" 2>/dev/null)" == *"Map State: IsViewable"* ]] &&
      { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# A key pressed for a moment (0.25 s unless told), as by hand.
press() { xdotool keydown "$1"; sleep "${2:-0.25}"; xdotool keyup "$1"; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || true; }
geometry() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# A command that runs what follows it as another user (see as_other_user); empty: as we are.
run_as=()
# Starts the demo in FOLDER (it reads Data/ from there) with its output in $work/vrk.log;
# ASAN_EXTRA (optional) adds AddressSanitizer options for this run.
# The demo's arguments, for the scripts that give it some.
vrk_args=()
start_vrk() {
  local folder=$1 extra=${2:-}
  vrk_status=""
  # Under the sanitizers: the full unwinding that the in-process tests' leak checks use can
  # deadlock in the unwinder while the GL driver registers freshly compiled code, and the
  # driver's leaks cannot be told apart once it is unloaded. A background job of a script
  # ignores interrupts; the demo gets them as from a terminal.
  (cd "$folder" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=1:detect_leaks=0${extra:+:$extra}" \
    exec "${run_as[@]}" env --default-signal=INT "$vrk" "${vrk_args[@]}") >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
}
# Sets run_as so that the demo runs as a user for whom a file without read permission is
# unreadable: as root (CI), the unprivileged user nobody through setpriv, with our temp folder
# open to it; as anyone else, as we are.
as_other_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  local nobody
  nobody=$(id -u nobody) || fail "no user nobody to run the demo as"
  chmod 755 "$work"
  run_as=(setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups)
}
# Escape answers the start question No: windowed.
answer_windowed() { answer_box "Start FullScreen?" Escape 300 || fail "no start question"; }
# Answers a box named CAPTION with KEY (Return: OK or Yes), waiting up to TRIES tenths of a
# second for it to be shown; false when no such box came. A box still shown after the key
# fails at once.
answer_box() {
  local box
  box=$(wait_for_window "$1" "${3:-100}") || return 1
  focus "$box"
  press "${2:-Return}"
  for _ in $(seq 100); do [ "$(window_id "$1")" = "$box" ] || return 0; sleep 0.1; done
  fail "the \"$1\" box is still shown 10 s after ${2:-Return}: the key did not reach it"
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
# The close box: what a window manager sends when it is clicked, a WM_DELETE_WINDOW request.
close_box() {
  python3 - "$1" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
event = ClientMessage(type=33, window=int(sys.argv[1], 0), format=32,
                      message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x11.XSendEvent(display, event.window, 0, 0, ctypes.byref(event)):
    sys.exit("the delete request could not be sent")
x11.XCloseDisplay(display)  # flushes
PY
}
# The pointer in force where it stands, as the display shows it: how many of its pixels are
# not transparent (0: a hidden pointer). Needs the XFixes library (libxfixes3).
pointer_pixels() {
  python3 - <<'PY'
import ctypes, sys
x11, xfixes = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXfixes.so.3")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]

class CursorImage(ctypes.Structure):  # XFixesCursorImage
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
image = xfixes.XFixesGetCursorImage(display)
if not image:
    sys.exit("no cursor image")
c = image.contents
print(sum(1 for i in range(c.width * c.height) if c.pixels[i] >> 24 & 0xFF))
PY
}
# The screen saver as the display's screen saver extension reports it: "STATE IDLE", STATE 0
# off (also while a client suspends it), 1 on; IDLE the milliseconds since the last input.
# Needs the XScrnSaver library (libxss1).
screen_saver() {
  python3 - <<'PY'
import ctypes, sys
x11, xss = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXss.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]

class Info(ctypes.Structure):  # XScreenSaverInfo
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("mask", ctypes.c_ulong)]

xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
info = Info()
if not xss.XScreenSaverQueryInfo(display, x11.XDefaultRootWindow(display), ctypes.byref(info)):
    sys.exit("no screen saver extension")
print(info.state, info.idle)
PY
}
# With the display's screen saver set to start after 2 s (`xset s 2 0`): waits until nothing
# has been typed or moved for 2.5 s, then fails naming WHAT unless the saver is still off.
screen_saver_stays_off() {
  local state idle
  for _ in $(seq 50); do
    read -r state idle < <(screen_saver) || fail "$1: the screen saver cannot be asked"
    [ "$idle" -ge 2500 ] && break
    sleep 0.1
  done
  [ "$idle" -ge 2500 ] || fail "$1: input kept coming for 5 s"
  [ "$state" -eq 0 ] || fail "$1: the screen saver started after $idle ms without input"
  echo "screen saver off $idle ms after the last input ($1)"
}

# Pings the window ID as a desktop does to find hung windows (_NET_WM_PING, answered through
# the root window), one ping every INTERVAL seconds for SECONDS. Prints how many were answered
# and the longest answer; fails at the first ping not answered within a second.
ping_window() {  # ID SECONDS INTERVAL
  python3 - "$@" <<'PY'
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

class ClientMessage(ctypes.Structure):  # XClientMessageEvent, padded to the size of an XEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

window, seconds, interval = int(sys.argv[1], 0), float(sys.argv[2]), float(sys.argv[3])
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
root = x11.XDefaultRootWindow(display)
protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
ping = x11.XInternAtom(display, b"_NET_WM_PING", 0)
x11.XSelectInput(display, root, 1 << 19)  # SubstructureNotifyMask: the answers come to the root

def answered(stamp, deadline):
    reply = ClientMessage()
    while time.monotonic() < deadline:
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(reply))
            if reply.type == 33 and reply.message_type == protocols and reply.data[0] == ping and reply.data[1] == stamp:
                return True
        time.sleep(0.001)
    return False

longest, count, start = 0.0, 0, time.monotonic()
end = start + seconds
while time.monotonic() < end:
    count += 1
    event = ClientMessage(type=33, window=window, format=32, message_type=protocols)
    event.data[0], event.data[1], event.data[2] = ping, count, window
    sent = time.monotonic()
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    if not answered(count, sent + 1.0):
        sys.exit(f"ping {count} ({sent - start:.1f} s in) was not answered within a second")
    longest = max(longest, time.monotonic() - sent)
    time.sleep(interval)
print(f"{count} pings answered, the longest in {longest * 1000:.0f} ms")
PY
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
# SDL's disk driver writes what the device plays, silence included, 16-bit stereo at 44100
# frames a second; unless SDL_DISKAUDIODELAY says otherwise it sleeps one buffer's length
# per buffer, so the file grows in real time and a byte offset is a moment of the song.
audio_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Waits until SECONDS of output lie past byte FROM (at most SECONDS + 5 s).
wait_for_audio() {
  local want=$(($2 + $3 * 176400))
  for _ in $(seq $((($3 + 5) * 10))); do [ "$(audio_bytes "$1")" -ge "$want" ] && return 0; sleep 0.1; done
  return 1
}
# The peak of the quietest quarter second in SECONDS of output from byte FROM: the song is
# louder than 1000 in every quarter second until it fades out after 94 s, silence is 0.
audio_quietest() {
  python3 - "$@" <<'PY'
import sys, array
path, start, seconds = sys.argv[1], int(sys.argv[2]) // 4 * 4, float(sys.argv[3])
with open(path, "rb") as f:
    f.seek(start)
    data = f.read(int(seconds * 44100) * 4)
a = array.array("h")
a.frombytes(data[: len(data) // 2 * 2])
block = 44100 // 4 * 2
peaks = [max(abs(s) for s in a[i:i + block]) for i in range(0, len(a) - block + 1, block)]
print(min(peaks, default=0))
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
