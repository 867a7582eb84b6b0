#!/bin/bash
# Conformance of the bitmap loader with the public BMP Suite, through vrkimg:
#  g/ files with a 12- or 40-byte header decode pixel for pixel like ImageMagick's convert;
#  g/ files with a 108- or 124-byte header give "Unknown DIB file format.";
#  q/ and b/ files give an image or one of the loader's messages, never a crash.
# Usage (from the project root): bash tests/bmpsuite.test.sh BUILD_DIR
set -u
build=${1:?build folder}
# The suite lives beside this script (tests/data/bmpsuite, public domain, with its README).
suite=$(dirname "$0")/data/bmpsuite
vrkimg=$build/vrkimg
for need in "$vrkimg" "$suite/g"; do
  [ -e "$need" ] || { echo "missing $need"; exit 1; }
done
command -v convert >/dev/null || { echo "ImageMagick's convert is not installed"; exit 1; }

# A sanitizer report must not pass for the loader's own exit status 1.
export ASAN_OPTIONS=exitcode=86 LSAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=87
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
headerSize() { od -An -tu4 -j14 -N4 "$1" | tr -d ' '; }
messages='^(Unknown DIB file format\.|Image file conversion error\.|Out of memory\.)$'

for file in "$suite"/g/*.bmp; do
  name=g/$(basename "$file")
  size=$(headerSize "$file")
  "$vrkimg" "$file" "$tmp/ours.ppm" 2>"$tmp/err"
  status=$?
  case $size in
    12|40)
      if [ $status -ne 0 ]; then fail "$name: status $status: $(cat "$tmp/err")"; continue; fi
      convert "$file" -depth 8 ppm:"$tmp/ref.ppm" || { fail "$name: convert failed"; continue; }
      if cmp -s "$tmp/ours.ppm" "$tmp/ref.ppm"; then echo "ok   $name: equal to convert"
      else fail "$name: pixels differ from convert"; fi ;;
    *)
      if [ $status -eq 1 ] && [ "$(cat "$tmp/err")" = "Unknown DIB file format." ]; then
        echo "ok   $name: $size-byte header refused"
      else fail "$name: $size-byte header gave status $status: $(cat "$tmp/err")"; fi ;;
  esac
done

for file in "$suite"/q/*.bmp "$suite"/b/*.bmp; do
  name=${file#"$suite"/}
  rm -f "$tmp/ours.ppm"
  "$vrkimg" "$file" "$tmp/ours.ppm" 2>"$tmp/err"
  status=$?
  if [ $status -eq 0 ] && [ "$(head -c 2 "$tmp/ours.ppm")" = "P6" ]; then
    echo "ok   $name: decoded $(sed -n 2p "$tmp/ours.ppm")"
  elif [ $status -eq 1 ] && grep -Eq "$messages" "$tmp/err" && [ "$(wc -l <"$tmp/err")" -eq 1 ]; then
    echo "ok   $name: refused, $(cat "$tmp/err")"
  else
    fail "$name: status $status: $(head -c 400 "$tmp/err")"
  fi
done

echo "$failures failure(s)"
[ $failures -eq 0 ]
