#!/usr/bin/env bash
# tools/pack/pack_windows.sh BUILD OUT.zip: the Windows demo as users get it, in one folder VRK/:
# vrk.exe from the cross build folder BUILD, the Data/ folder beside it, and README.txt
# (Windows line ends) on how to start it.
set -euo pipefail
build=${1:?usage: tools/pack/pack_windows.sh BUILD OUT.zip}
out=${2:?usage: tools/pack/pack_windows.sh BUILD OUT.zip}
cd "$(dirname "$0")/../.."
[ -f "$build/vrk.exe" ] || { echo "pack_windows: no $build/vrk.exe: build it first" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/VRK/Data"
cp "$build/vrk.exe" "$stage/VRK/"
cp Data/kina.bmp Data/Kalo4.bmp Data/Particle.bmp Data/Zorbel_quant_ivemaxo.mp3 "$stage/VRK/Data/"
sed 's/$/\r/' >"$stage/VRK/README.txt" <<'TEXT'
VRK - a self-running demo with music

Starting it
  Unpack the whole VRK folder anywhere, then double-click vrk.exe in it.
  vrk.exe reads its pictures and its song from the Data folder beside it: keep the two
  together. A shortcut to vrk.exe needs "Start in" set to the VRK folder.

What happens
  The demo asks "Would you like to run in fullscreen mode?". Yes switches the screen to
  640x480 with 16-bit colour; No opens a window with a 640x480 picture. If the screen has
  no 640x480 mode, it offers the window instead. After ten seconds the song starts and the
  effects play in time with it for 92 seconds; then the last picture stays.

Keys
  ESC      ends the demo
  F1       switches between fullscreen and the window; the song goes on
  Alt+F4 or the window's close box also end it.

Hold a key for a moment rather than tapping it: the demo looks at the keyboard between
frames, not during its first ten seconds.

What it needs
  32-bit or 64-bit Windows with OpenGL (every Windows has it), and the system's MP3 codec
  for the song (without it the demo plays in silence). Text uses the Arial Bold font.
  Nothing is installed and nothing is written to disk.
TEXT
mkdir -p "$(dirname "$out")"
rm -f "$out"
out=$(realpath -m "$out")
(cd "$stage" && TZ=UTC touch -d '2000-01-01 00:00' VRK VRK/* VRK/Data/* && zip -q -X -r "$out" VRK)
echo "$out: $(stat -c %s "$out") bytes"
