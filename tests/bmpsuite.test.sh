#!/bin/bash
# Conformance of the bitmap loader with the public BMP Suite, through vrkimg:
#  g/ files with a 12- or 40-byte header decode pixel for pixel like ImageMagick's convert;
#  g/ files with a 108- or 124-byte header give "Unknown DIB file format.";
#  q/ and b/ files give an image or one of the loader's messages, never a crash.
# And big pictures made here: a 1024x768 photograph's size, as a 24-bit bitmap and as an SGI
# image, decode like convert; the largest of each that the loaders take decode whole.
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
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86" LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}exitcode=86" \
  UBSAN_OPTIONS=halt_on_error=1:exitcode=87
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

# --- Big pictures -------------------------------------------------------------------------
# Made here rather than kept: pixel (x, y) of the photograph is red x, green y, blue the high
# bits of both; the largest bitmap is 8192x10922 at 1 bit (256 MB of 24-bit rows, the loader's
# ceiling), its pixel (x, y) white where (x / 8 + y) is odd; the largest SGI image is 8191x8191
# (a 256 MB pixel block), run-length rows of value y + 85 z, the last 63 pixels its complement.
python3 - "$tmp" <<'PY'
import struct, sys
out = sys.argv[1]
w, h = 1024, 768
rows = [bytes(v for x in range(w) for v in (x >> 8 | (y >> 8) << 4, y & 255, x & 255)) for y in range(h)]
bits = b"".join(rows)  # bottom row first, blue-green-red, rows a multiple of 4 bytes
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
open(f"{out}/photo.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(bits), 0, 0, 54) + info + bits)
header = struct.pack(">HHHHHH", 474, 1, 3, w, h, 3).ljust(512, b"\0")
channels = [bytes(r[x * 3 + 2 - z] for r in rows for x in range(w)) for z in range(3)]
open(f"{out}/photo.rgb", "wb").write(header + b"".join(channels))

w, h = 8192, 10922
row = [(b"\x00" * 1 + b"\xff" * 1) * 512, (b"\xff" + b"\x00") * 512]
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, h * 1024, 2835, 2835, 0, 0)
palette = b"\0\0\0\0\xff\xff\xff\0"
with open(f"{out}/largest.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 62 + h * 1024, 0, 0, 62) + info + palette)
    for y in range(h):
        f.write(row[y & 1])

w = h = 8191
packets = lambda v: bytes([0x7F, v]) * 64 + bytes([63, 255 - v, 0])
data = [packets((y + 85 * z) & 255) for z in range(3) for y in range(h)]
starts, at = [], 512 + 8 * len(data)
for d in data:
    starts.append(at)
    at += len(d)
with open(f"{out}/largest.rgb", "wb") as f:
    f.write(struct.pack(">HHHHHH", 474, 0x101, 3, w, h, 3).ljust(512, b"\0"))
    f.write(struct.pack(f">{len(data)}I", *starts) + struct.pack(f">{len(data)}I", *map(len, data)))
    f.write(b"".join(data))
PY
convert "$tmp/photo.bmp" -depth 8 ppm:"$tmp/photo-ref.ppm" || fail "big: convert cannot read the photograph"
for name in photo.bmp photo.rgb; do
  if ! "$vrkimg" "$tmp/$name" "$tmp/ours.ppm" 2>"$tmp/err"; then fail "big: $name: $(cat "$tmp/err")"
  elif cmp -s "$tmp/ours.ppm" "$tmp/photo-ref.ppm"; then echo "ok   big: $name, 1024x768, equal to convert"
  else fail "big: $name: pixels differ from convert"; fi
done
# The top row first in the PPM: the bitmap's top row (10921, odd) starts white, black after
# 8 pixels; the SGI image's top row (8190) is 254, 83, 168 and ends in 1, 172, 87.
for case in "largest.bmp 8192 10922 ffffff 000000" "largest.rgb 8191 8191 fe53a8 01ac57"; do
  read -r name w h first last <<<"$case"
  if ! "$vrkimg" "$tmp/$name" "$tmp/ours.ppm" 2>"$tmp/err"; then fail "big: $name: $(cat "$tmp/err")"; continue; fi
  got=$(python3 - "$tmp/ours.ppm" "$w" "$h" <<'PY'
import os, sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
head = f"P6\n{w} {h}\n255\n".encode()
with open(path, "rb") as f:
    start = f.read(len(head) + 3 * w)
print(start[:len(head)] == head and os.path.getsize(path) == len(head) + 3 * w * h,
      start[len(head):len(head) + 3].hex(), start[-3:].hex() if w % 8 else start[len(head) + 24:len(head) + 27].hex())
PY
)
  if [ "$got" = "True $first $last" ]; then echo "ok   big: $name, ${w}x$h, whole"
  else fail "big: $name: expected a ${w}x$h picture starting $first, then $last; got $got"; fi
done

echo "$failures failure(s)"
[ $failures -eq 0 ]
