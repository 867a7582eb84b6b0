#!/usr/bin/env bash
# The Windows demo's fullscreen path under Wine. On a 640x480x16 screen without the RandR
# extension Wine knows only the mode in force, so the switch to 640x480 at 16 bits succeeds:
# Yes gives a borderless window at the origin with a 640x480 client area and no pointer over
# it, F1 a framed window with the pointer back, a second F1 the borderless one again, and ESC
# ends it with status 0. On a 1024x768 screen the
# mode is refused: No to "Kalo GL" shows "Program will now close." with the stop icon, and
# after its OK the demo ends with status 1, without ever having made a window.
set -euo pipefail
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/wine.sh"

cross_build vrk
export WINEDEBUG=-all,+msgbox  # each box's text goes to the log
run_vrk() {
  vrk_status=""
  "$wine_loader" "$wine_build/vrk.exe" >"$work/vrk.log" 2>&1 &  # from here: Data/ lies here
  vrk_pid=$!
}
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.2f", a - b }'; }

# The window's client area as Wine places it on the display, WxH+X+Y, and whether the window
# asks for a frame (the decorations of its Motif hints; 0: none, a popup).
client_area() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
decorations() { xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | awk -F', ' '{ print $3 }'; }
# Waits up to 30 s for a shown VRK window other than the window id OLD; prints its id.
next_window() {
  local id
  for _ in $(seq 300); do
    id=$(window_id VRK)
    [ -n "$id" ] && [ "$id" != "$1" ] && [[ "$(xwininfo -id "$id" 2>/dev/null)" == *"Map State: IsViewable"* ]] &&
      { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# How many pixels of the pointer, in the middle of the screen, can be seen (0: hidden).
pointer_pixels() {
  xdotool mousemove 320 240
  sleep 0.2
  python3 - <<'PY'
import ctypes, sys
x11, xfixes = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXfixes.so.3")
class CursorImage(ctypes.Structure):  # XFixesCursorImage
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
image = xfixes.XFixesGetCursorImage(display) if display else None
if not image:
    sys.exit("no pointer image")
i = image.contents
print(sum(1 for k in range(i.width * i.height) if i.pixels[k] >> 24 & 0xFF))  # alpha
PY
}
borderless_at_origin() {  # ID WHAT
  local area hints pointer
  area=$(client_area "$1") hints=$(decorations "$1")
  [ "$area" = "640x480+0+0" ] && [ "$hints" = 0x0 ] ||
    fail "$2: the window is $area with decorations ${hints:-none}, not a borderless 640x480 at the origin"
  pointer=$(pointer_pixels) || fail "$2: the pointer could not be read"
  [ "$pointer" -eq 0 ] || fail "$2: the pointer shows over the fullscreen window ($pointer pixels)"
}
# Keys count between frames: F1 only once the picture moves (the ten-second wait is over).
press_in() {  # ID KEY
  focus "$1"
  press "$2" 0.3
}

# --- The mode change succeeds ---
start_server Xvfb -screen 0 640x480x16 -nolisten tcp -extension RANDR
make_wine_prefix
launched=$(now)
run_vrk
viewable_window "Start FullScreen?" >/dev/null || fail "no start question"
asked=$(since "$launched")
answered=$(now)
answer_wine_box "Start FullScreen?" y
win=$(next_window "") || fail "no VRK window after Yes"
echo "start question after $asked s; fullscreen window $(since "$answered") s after Yes: $(client_area "$win")"
borderless_at_origin "$win" "after Yes"
for _ in $(seq 60); do
  read -r moved _ < <(picture_motion "$win" 0.5) || fail "no picture of the fullscreen window"
  [ "${moved:-0}" -gt 1000 ] && break
done
[ "${moved:-0}" -gt 1000 ] || fail "the fullscreen picture does not move ($moved pixels changed in 0.5 s)"
echo "fullscreen picture: $moved pixels changed in 0.5 s, $(since "$answered") s after Yes"

switched=$(now)
press_in "$win" F1
old=$win
win=$(next_window "$old") || fail "F1 gave no new window"
area=$(client_area "$win") hints=$(decorations "$win")
echo "F1: framed window $(since "$switched") s after the key: client $area, decorations $hints"
[[ "$area" == 640x* ]] && [[ "$area" != *+0+0 ]] && [ -n "$hints" ] && [ "$hints" != 0x0 ] ||
  fail "after F1 the window is $area with decorations ${hints:-none}, not framed"
pointer=$(pointer_pixels) || fail "after F1 the pointer could not be read"
[ "$pointer" -gt 0 ] || fail "after F1 the pointer is still hidden over the framed window"
sleep 0.5

switched=$(now)
press_in "$win" F1
old=$win
win=$(next_window "$old") || fail "the second F1 gave no new window"
echo "second F1: window $(since "$switched") s after the key: $(client_area "$win")"
borderless_at_origin "$win" "after the second F1"
sleep 0.5

ended=$(now)
press_in "$win" Escape
wait_for_exit 150 || fail "ESC did not end the demo within 15 s"
[ "$vrk_status" -eq 0 ] || fail "ESC ended the demo with status $vrk_status"
echo "ESC: ended $(since "$ended") s after the key, status 0"
[ "$(box_texts)" = '"Would you like to run in fullscreen mode?"' ] ||
  fail "the mode change was not taken as it came: boxes $(box_texts)"

# --- The mode is refused ---
/usr/lib/wine/wineserver -k 2>/dev/null || true
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
start_display 1024x768x24
launched=$(now)
run_vrk
answer_wine_box "Start FullScreen?" y
answer_wine_box "Kalo GL" n
box=$(viewable_window "ERROR") || fail "no ERROR box after No to the windowed mode"
echo "the ERROR box $(since "$launched") s after the start"
import -silent -window "$box" "$work/error.png" || fail "no picture of the ERROR box"
# The stop icon is the box's only red: a red disc with a white cross.
red=$(convert "$work/error.png" -fx '(r>0.7 && g<0.35 && b<0.35) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:)
[ "$red" -gt 100 ] || fail "the ERROR box shows no stop icon ($red red pixels)"
echo "the ERROR box's icon: $red red pixels"
[ -z "$(window_id VRK)" ] || fail "a VRK window was made although the start ends"
closed=$(now)
answer_wine_box "ERROR" Return
wait_for_exit 150 || fail "the demo still runs 15 s after the ERROR box"
[ "$vrk_status" -eq 1 ] || fail "the refused start ended with status $vrk_status"
echo "ended $(since "$closed") s after OK, status 1"
expected=$'"Would you like to run in fullscreen mode?"\n"The requested fullscreen mode is not supported by\\nyour video card. Use windowed mode instead?"\n"Program will now close."'
[ "$(box_texts)" = "$expected" ] || fail "unexpected boxes: $(box_texts)"
echo "1 passed, 0 failed"
