#!/usr/bin/env bash
# The real demo under the window system's own events, as they come from the display: a window
# a window manager may resize, resized; the focus lost to another window, and the demo draws on;
# minimised (marked hidden, as a compositing window manager does it, and unmapped, as others
# do) and the picture stands still, then restored and drawn again; and the three ends besides
# ESC: the close box (the window manager's delete request), Alt+F4 and an interrupt signal,
# each with exit status 0.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
start_display
export SDL_AUDIODRIVER=disk
passed=0

# Where the white of the glyph figure lies in the window: "count centreX centreY".
figure_in() {
  import -silent -window "$1" -depth 8 "$work/shot.ppm" 2>/dev/null || { echo "0 0 0"; return; }
  python3 - "$work/shot.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:  # P6, width, height, maximum
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
width, height = int(fields[1]), int(fields[2])
pixels = data[pos + 1:]
n = sx = sy = 0
for y in range(height):
    for x in range(width):
        r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
        if min(r, g, b) > 200:
            n, sx, sy = n + 1, sx + x, sy + y
print(n, sx // max(n, 1), sy // max(n, 1))
PY
}
# The figure fills the middle of a 320x240 window: drawn through a viewport of that size.
check_figure_centred() {
  local count x y
  read -r count x y < <(figure_in "$1")
  [ "$count" -gt 300 ] && [ "$x" -gt 130 ] && [ "$x" -lt 190 ] && [ "$y" -gt 80 ] && [ "$y" -lt 160 ] ||
    fail "$2: the figure is not in the middle of the 320x240 window ($count white pixels around $x,$y)"
  echo "$count white pixels around $x,$y"
}
# Starts the demo and answers windowed; waits for its window, and with SONG for the song start.
start_windowed() {
  export SDL_DISKAUDIOFILE="$work/$1.raw"
  start_vrk "$PWD"
  answer_windowed
  win=$(wait_for_window VRK) || fail "$1: no VRK window"
  if [ "${2:-}" = song ]; then
    for _ in $(seq 150); do [ -s "$SDL_DISKAUDIOFILE" ] && break; sleep 0.1; done
    [ -s "$SDL_DISKAUDIOFILE" ] || fail "$1: the song never started"
  fi
}
# The demo must end by itself within 15 s (the ten-second wait may still run), with status 0.
ends_with_status_zero() {
  wait_for_exit 150 || fail "$1 did not end the demo"
  [ "$vrk_status" -eq 0 ] || fail "$1: exit status $vrk_status"
  [ -z "$(window_id VRK)" ] || fail "$1: a VRK window is left behind"
  echo "ok: $1 ends the demo with status 0"
  passed=$((passed + 1))
}

# "moving": frames go on, over 100 pixels move in 0.3 s. "still": no frame is drawn, so the
# last one stays: nothing moves, and the picture is not the black of a frame cleared and drawn
# into a minimised window's empty viewport. Fails naming WHAT.
check_drawing() {
  local moved brightest
  read -r moved brightest < <(picture_motion "$win" 0.3) || fail "$2: no picture"
  if [ "$1" = moving ]; then
    [ "$moved" -gt 100 ] || fail "$2: the picture stands still ($moved pixels moved in 0.3 s)"
  else
    [ "$moved" -eq 0 ] && [ "$brightest" -gt 100 ] ||
      fail "$2: the demo draws on ($moved pixels moved in 0.3 s, brightest $brightest)"
  fi
  echo "$moved pixels moved in 0.3 s"
}
# _NET_WM_STATE as a window manager sets it: hidden (minimised, the window still mapped) or not.
set_hidden() {
  xprop -id "$win" -f _NET_WM_STATE 32a -set _NET_WM_STATE "$([ "$1" = yes ] && echo _NET_WM_STATE_HIDDEN)"
  sleep 0.5
}

# A window manager may resize the window: its size hints do not fix it at one size. Resized
# to 320x240: the frame is drawn to the new size. Minimised (unmapped) and restored: it is
# drawn again, at that size. The focus goes to another window: drawing goes on. Minimised
# (hidden) and restored: it stands still, then it is drawn again. Then the close box.
start_windowed resize song
hints=$(xprop -id "$win" WM_NORMAL_HINTS)
least=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
most=$(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<<"$hints")
[ -n "$most" ] && [ "$most" = "$least" ] && fail "the window's size hints fix it at $most: it cannot be resized"
echo "ok: resizable (size hints: $(echo ${hints#*:} | tr '\t\n' '  '))"
passed=$((passed + 1))
sleep 1  # the figure stands in the middle until 21 s
xdotool windowsize --sync "$win" 320 240
sleep 0.5
[ "$(geometry "$win")" = "320x240" ] || fail "resize: the window is $(geometry "$win")"
centred=$(check_figure_centred "$win" "resized")
echo "ok: resized to 320x240: $centred"
passed=$((passed + 1))

xdotool windowunmap --sync "$win"
sleep 1
xdotool windowmap --sync "$win"
sleep 0.5
moving=$(check_drawing moving "restored (mapped again)")
centred=$(check_figure_centred "$win" "restored (mapped again)")
echo "ok: minimised (unmapped) and restored: drawn again, $moving, $centred"
passed=$((passed + 1))

xmessage -geometry +330+250 "another window" 2>/dev/null &
other_pid=$!
other=$(wait_for_window xmessage) || fail "no other window to take the focus"
focus "$win"
[ "$(xdotool getwindowfocus)" = "$((win))" ] || fail "the demo's window does not take the focus"
xdotool windowfocus --sync "$other"
[ "$(xdotool getwindowfocus)" = "$((other))" ] || fail "the other window did not take the focus"
moving=$(check_drawing moving "the focus on another window")
echo "ok: the focus on another window, the demo draws on: $moving"
passed=$((passed + 1))

set_hidden yes
still=$(check_drawing still "minimised (hidden)")
set_hidden no
moving=$(check_drawing moving "restored (no longer hidden)")
echo "ok: minimised (hidden): $still; restored: drawn again, $moving"
passed=$((passed + 1))
kill "$other_pid" 2>/dev/null || true

close_box "$win"
ends_with_status_zero "the close box"

# Alt+F4 and the interrupt signal, during the ten-second wait: taken after the first frame.
start_windowed alt-f4
focus "$win"
xdotool keydown alt+F4
sleep 0.2
xdotool keyup alt+F4
ends_with_status_zero "Alt+F4"

start_windowed interrupt
kill -INT "$vrk_pid"
ends_with_status_zero "an interrupt signal"
echo "$passed passed, 0 failed"
