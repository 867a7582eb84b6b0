#!/bin/bash
# Makes the song Data/Zorbel_quant_ivemaxo.mp3 from nothing but our own tools:
# espeak-ng speaks each lyric line of the demo's table, sox trims it, fits it into its
# phrase and evens its level, make_song (tools/data/make_song.cpp) composes the music and sings
# the lines into it, and lame encodes the result.
#
#   tools/data/make_song.sh [OUT.mp3]      (default: Data/Zorbel_quant_ivemaxo.mp3)
#
# Needs: a C++20 compiler, espeak-ng, sox, lame, iconv (Debian: g++ espeak-ng sox lame libc-bin).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/Data/Zorbel_quant_ivemaxo.mp3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

c++ -std=c++20 -O2 -I"$root" "$root/tools/data/make_song.cpp" "$root/scene/lyric_lines.cpp" -o "$work/make_song"

# One voice file per line: mono, 16-bit, 44.1 kHz, silence trimmed at both ends, sped up
# (keeping its pitch) where it would not fit into its phrase, and levelled.
speak() {  # speak TEXT OUT.wav LONGEST_SECONDS
  espeak-ng -v en-us -s 150 -p 45 -w "$work/raw.wav" "$1"
  sox -R -v 0.5 "$work/raw.wav" -r 44100 -b 16 -c 1 "$work/trimmed.wav" \
    silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse highpass 90
  local seconds factor
  seconds=$(soxi -D "$work/trimmed.wav")
  factor=$(awk -v s="$seconds" -v l="$3" 'BEGIN { f = s / l; printf "%.4f", f < 1 ? 1 : f }')
  sox -R "$work/trimmed.wav" "$2" tempo -s "$factor" gain -n -12 compand 0.01,0.25 -60,-60,-30,-14,0,-6 0 -90 0.01 norm -3
}

i=0
while IFS= read -r line; do
  speak "$(printf '%s' "$line" | iconv -f CP1252 -t UTF-8)" "$work/line$(printf %02d $i).wav" 2.9
  i=$((i + 1))
done < <("$work/make_song" --lyrics)
speak "Zorbel quant ivemaxo!" "$work/title.wav" 3.2

"$work/make_song" "$work/song.wav" "$work"
lame --quiet -q 2 -b 160 --tt "Zorbel quant ivemaxo" "$work/song.wav" "$out"
