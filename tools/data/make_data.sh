#!/bin/bash
# Remakes every file under Data/ from the tools in this folder: the three bitmaps
# (make_textures.cpp) and the song (make_song.sh). The files are committed, so only those
# who change them need this.
#
#   tools/data/make_data.sh [OUT_DIR]      (default: Data)
#
# Needs: a C++20 compiler, espeak-ng, sox, lame, iconv (Debian: g++ espeak-ng sox lame libc-bin).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/Data}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

c++ -std=c++20 -O2 "$root/tools/data/make_textures.cpp" -o "$work/make_textures"
"$work/make_textures" "$out"
"$root/tools/data/make_song.sh" "$out/Zorbel_quant_ivemaxo.mp3"
