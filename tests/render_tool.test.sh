#!/usr/bin/env bash
# vrk-render end to end: which frame each time gets (the catch-up after the song start and
# the 25 ms pacing), pictures that differ where the timeline says, a short video with its
# length, rate and sound, and the clear errors. ImageMagick and ffprobe read the files, so
# our PNG writer and the video are checked by decoders that are not ours.
# Usage (from the project root): bash tests/render_tool.test.sh BUILD_DIR
set -u
build=${1:?build folder}
tool=$(realpath "$build/vrk-render")
root=$(pwd)
[ -x "$tool" ] || { echo "missing $tool"; exit 1; }
for need in convert ffmpeg ffprobe; do
  command -v "$need" >/dev/null || { echo "$need is not installed (packages imagemagick, ffmpeg)"; exit 1; }
done

# A sanitizer report must not pass for the tool's own exit status 1.
# Full unwinding on every malloc deadlocks as soon as llvmpipe registers the unwind tables of
# its freshly compiled code (the unwinder then allocates under its own lock): use the fast one.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:exitcode=86"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS=halt_on_error=1:exitcode=87
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

# --- Which frame is on screen when -------------------------------------------------------
# The pacing counts from the set-up, ten seconds before the song: frames 1-587 run back to
# back 8 ms apart, frame 588 meets its deadline at 4700 ms, and from then on one frame per
# 25 ms. A time gets the last frame that began at or before it.
"$tool" --at 24000,10000,2007,2008,4695,4700,30012,975,1000,1025 --out "$tmp/pictures" >"$tmp/at.out" 2>"$tmp/at.err"
status=$?
if [ $status -ne 0 ]; then
  fail "pictures: status $status: $(cat "$tmp/at.err")"
else
  while read -r ms frame at; do
    line=$(grep "^$tmp/pictures/$ms.png " "$tmp/at.out")
    if [ "$line" = "$tmp/pictures/$ms.png  (frame $frame, drawn at $at ms)" ]; then ok "$ms ms shows frame $frame, drawn at $at ms"
    else fail "$ms ms: expected frame $frame drawn at $at ms, got: ${line:-nothing}"; fi
  done <<'EOF'
1000 126 1000
2007 251 2000
2008 252 2008
4695 587 4688
4700 588 4700
10000 800 10000
24000 1360 24000
30012 1600 30000
EOF
fi

# --- Pictures differ where the timeline says -----------------------------------------------
# The glyph figure stands in the middle until 23000 ms: its white legs fill much of the box
# below the centre at 10000 ms, and at 24000 ms that box holds only tunnel and sparks.
whiteShare() { convert "$1" -crop 80x120+280+300 +repage -fx 'min(r,min(g,b))>0.8' -format '%[fx:mean]' info:; }
legs10=$(whiteShare "$tmp/pictures/10000.png" 2>&1)
legs24=$(whiteShare "$tmp/pictures/24000.png" 2>&1)
if awk -v a="$legs10" -v b="$legs24" 'BEGIN { exit !(a > 0.4 && b < 0.05) }'; then
  ok "figure's legs: white share $legs10 at 10000 ms, $legs24 at 24000 ms"
else
  fail "figure's legs: white share $legs10 at 10000 ms (want > 0.4), $legs24 at 24000 ms (want < 0.05)"
fi
size=$(identify -format '%wx%h %[channels]' "$tmp/pictures/10000.png" 2>&1)
[ "$size" = "640x480 srgb" ] && ok "picture is 640x480 RGB" || fail "picture: $size"

# --- A short video ---------------------------------------------------------------------------
"$tool" --video "$tmp/short.mp4" --seconds 2 >"$tmp/video.out" 2>"$tmp/video.err"
status=$?
if [ $status -ne 0 ]; then
  fail "video: status $status: $(cat "$tmp/video.err")"
else
  probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$tmp/short.mp4"; }
  video=$(probe v:0 stream=codec_name,width,height,r_frame_rate,nb_frames)
  audio=$(probe a:0 stream=codec_name)
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/short.mp4")
  [ "$video" = "h264,640,480,40/1,80" ] && ok "video stream: $video" || fail "video stream: '$video', want h264,640,480,40/1,80"
  [ "$audio" = "aac" ] && ok "audio stream: $audio" || fail "audio stream: '$audio', want aac"
  awk -v d="$length" 'BEGIN { exit !(d > 1.95 && d < 2.05) }' && ok "length $length s" || fail "length '$length', want 2 s"
  # Video frame 40 is the frame on screen at 1000 ms: the same picture as --at 1000, up to
  # the encoder's loss, while the frames 25 ms either side (three demo frames away during the
  # catch-up) and the right frame upside down are far off.
  ffmpeg -v error -i "$tmp/short.mp4" -vf 'select=eq(n\,40)' -frames:v 1 "$tmp/frame40.png"
  psnr() { compare -metric PSNR "$tmp/frame40.png" "$1" null: 2>&1; }
  convert "$tmp/pictures/1000.png" -flip "$tmp/flipped.png"
  same=$(psnr "$tmp/pictures/1000.png")
  before=$(psnr "$tmp/pictures/975.png")
  after=$(psnr "$tmp/pictures/1025.png")
  flipped=$(psnr "$tmp/flipped.png")
  if awk -v s="$same" -v b="$before" -v a="$after" -v f="$flipped" \
      'BEGIN { exit !(s > 28 && b < 22 && a < 22 && f < 22) }'; then
    ok "video frame 40 = picture at 1000 ms: PSNR $same dB (975 ms: $before, 1025 ms: $after, flipped: $flipped)"
  else
    fail "video frame 40: PSNR $same dB to the picture at 1000 ms (want > 28), $before to 975 ms," \
      "$after to 1025 ms, $flipped to it flipped (want < 22)"
  fi
fi

# --- Memory over the whole timeline -------------------------------------------------------
# Frames drawn offscreen are never presented: unless each is flushed, the GL driver keeps every
# frame's commands, and the peak grew to 1.5 GB here (2.4 GB in Release), far beyond what a
# 32-bit process holds. The whole timeline must stay within a few times the live demo's
# 107 MB. The sanitizer's quarantine of freed blocks is kept small so that it does not count.
peak=$(ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=8" python3 -c '
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)' "$tool" --at 95000 --out "$tmp/timeline")
read -r status peakMb <<<"$peak"
if [ "$status" -eq 0 ] && [ "$peakMb" -le 400 ]; then ok "the whole timeline drawn offscreen peaks at $peakMb MB"
else fail "the whole timeline drawn offscreen: status $status, peak $peakMb MB (want at most 400 MB)"; fi

# --- Errors: one clear line, status 1 (2 for a usage error), nothing left behind -------------
mkdir -p "$tmp/nodata" "$tmp/nosong/Data" "$tmp/badbitmap/Data"
ln -s "$root/Data/kina.bmp" "$root/Data/Kalo4.bmp" "$tmp/nosong/Data/"
printf 'BMnot a bitmap' >"$tmp/badbitmap/Data/kina.bmp"
ln -s "$root/Data/Kalo4.bmp" "$tmp/badbitmap/Data/"
touch "$tmp/afile"
# directory | status | lines on stderr | first line of stderr (a grep pattern) | arguments
while IFS='|' read -r dir want wantLines pattern args; do
  eval "set -- $args"
  (cd "$dir" && "$@" >"$tmp/err.out" 2>"$tmp/err.txt")
  status=$?
  lines=$(wc -l <"$tmp/err.txt")
  if [ $status -eq "$want" ] && [ "$lines" -eq "$wantLines" ] && grep -q -- "$pattern" "$tmp/err.txt"; then
    ok "$args -> $status: $(tail -n 1 "$tmp/err.txt")"
  else
    fail "$args in $dir: status $status (want $want), $lines line(s) (want $wantLines), stderr: $(cat "$tmp/err.txt")"
  fi
done <<EOF
$root|2|1|see vrk-render --help|"$tool" --at 12x --out "$tmp/x"
$root|2|1|--at and --out go together|"$tool" --at 1000
$tmp/nodata|1|1|^vrk-render: missing data file Data/kina.bmp|"$tool" --at 1000 --out "$tmp/x"
$tmp/nosong|1|1|^vrk-render: missing data file Data/Zorbel_quant_ivemaxo.mp3|"$tool" --video "$tmp/x.mp4"
$root|1|1|^vrk-render: ffmpeg not found on PATH|env PATH=/nonexistent "$tool" --video "$tmp/x.mp4"
$root|1|1|^vrk-render: cannot write $tmp/afile/x.mp4|"$tool" --video "$tmp/afile/x.mp4"
$root|1|1|^vrk-render: cannot write to $tmp/afile/sub|"$tool" --at 1000 --out "$tmp/afile/sub"
$tmp/badbitmap|1|2|^vrk-render: the scene could not be set up|"$tool" --at 1000 --out "$tmp/x"
EOF
[ ! -e "$tmp/x.mp4" ] && ok "no video file left after the errors" || fail "$tmp/x.mp4 left behind"
grep -q '^vrk-render: Error: ' "$tmp/err.txt" && ok "the bitmap loader's box went to stderr" ||
  fail "the bitmap loader's box did not reach stderr: $(cat "$tmp/err.txt")"

echo "$failures failure(s)"
[ $failures -eq 0 ]
