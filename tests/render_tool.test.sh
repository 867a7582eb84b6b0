#!/usr/bin/env bash
# vrk-render end to end: which frame each time gets (the catch-up after the song start and
# the 25 ms pacing), pictures that differ where the timeline says, a short video with its
# length, rate and sound, other sizes, sample counts and frame rates, and the clear errors. ImageMagick and ffprobe read the files, so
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

# --- Other sizes, samples and rates ----------------------------------------------------------
# A size is drawn as the demo's window of that size shows it: at 1280x960 the 640x480 picture
# at twice the pixels, so made small it matches the reference moment. The same with 4 samples
# (the default above 640x480) smooths the edges: close to it, yet not the same; and so do 8,
# more than the GL's multisampling has (each pixel drawn as 2x2, multisampled on top).
# --pillarbox keeps the 4:3 picture in the middle of a 16:9 frame between black bars 160
# pixels wide, and in a frame narrower than 4:3 between bars above and below.
reference="$root/tests/reference/6000.png"
small() { convert "$1" ${2:+-crop "$2" +repage} -filter box -resize 160x120 "$1.small.png" && compare -metric PSNR "$reference" "$1.small.png" null: 2>&1; }
for args in "1280x960 --samples 1|sharp" "1280x960|smooth" "1280x960 --samples 8|super" "1280x720 --pillarbox|boxed" \
    "480x640 --pillarbox|tall"; do
  IFS='|' read -r opts name <<<"$args"
  eval "set -- --size $opts"
  "$tool" --at 6000 --out "$tmp/$name" "$@" >/dev/null 2>"$tmp/$name.err" || fail "--size $opts: $(cat "$tmp/$name.err")"
done
sharp=$(small "$tmp/sharp/6000.png")
for name in smooth super; do
  samples=$([ $name = smooth ] && echo 4 || echo 8)
  smooth=$(small "$tmp/$name/6000.png")
  apart=$(compare -metric PSNR "$tmp/sharp/6000.png" "$tmp/$name/6000.png" null: 2>&1)
  if awk -v a="$sharp" -v b="$smooth" -v c="$apart" 'BEGIN { exit !(a >= 30 && b >= 30 && c > 25 && c < 45) }'; then
    ok "1280x960 matches the reference: PSNR $sharp dB with 1 sample, $smooth with $samples (the two $apart dB apart)"
  else
    fail "1280x960: PSNR to the reference $sharp (1 sample), $smooth ($samples samples), want 30; $apart dB apart, want 25-45"
  fi
done
# Two crops of a frame, one above the other, and a figure of them both.
crops() { convert "$1" \( +clone -crop "$2" +repage \) \( -clone 0 -crop "$3" +repage \) -delete 0 -append -format "%[fx:$4]" info: 2>&1; }
# name | frame | the two bars | the picture's lines along them | the picture
while IFS='|' read -r name want bar1 bar2 edge1 edge2 picture; do
  frame=$tmp/$name/6000.png
  shape=$(identify -format '%wx%h' "$frame" 2>&1)
  bars=$(crops "$frame" "$bar1" "$bar2" maxima)
  edges=$(crops "$frame" "$edge1" "$edge2" mean)
  boxed=$(small "$frame" "$picture")
  if [ "$shape" = "$want" ] && [ "$bars" = 0 ] && awk -v e="$edges" -v p="$boxed" 'BEGIN { exit !(e > 0.05 && p >= 30) }'; then
    ok "--pillarbox $want: black bars $bar1 and $bar2, the picture drawn up to them ($edges), the 4:3 picture at PSNR $boxed dB"
  else
    fail "--pillarbox $want: $shape, brightest bar pixel $bars (want 0), the picture's lines along the bars $edges (want > 0.05)," \
      "PSNR $boxed (want 30)"
  fi
done <<'EOF'
boxed|1280x720|160x720+0+0|160x720+1120+0|2x720+160+0|2x720+1118+0|960x720+160+0
tall|480x640|480x140+0+0|480x140+0+500|480x2+0+140|480x2+0+498|480x360+0+140
EOF

# At 60 frames a second, step by step, the video shows each demo frame as a 60 Hz display would:
# during the catch-up (one frame every 8 ms) every video frame is a new one; after 4700 ms, one
# demo frame per 25 ms shows for 2, 1, 2, 1 ... video frames (26 repeats up to 6 s). By default
# a rate other than 40 moves between the steps, and no frame repeats. A repeated frame encodes
# as a copy of the one before; a new one differs from it by far more.
for motion in steps default; do
"$tool" --video "$tmp/rate.mp4" --seconds 6 --fps 60 --size 320x240 --samples 2 $([ $motion = steps ] && echo --motion steps) \
  >/dev/null 2>"$tmp/rate.err"
status=$?
if [ $status -ne 0 ]; then
  fail "60 fps video ($motion): status $status: $(cat "$tmp/rate.err")"
else
  streams=$(ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate,nb_frames,start_time \
    -of csv=p=0 "$tmp/rate.mp4" | tr '\n' ' ')
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/rate.mp4")
  want="video,320,240,60/1,0.000000,360 audio,0/0,0.000000,"
  if [ "${streams#"$want"}" != "$streams" ] && awk -v d="$length" 'BEGIN { exit !(d > 5.98 && d < 6.02) }'; then
    ok "60 fps video ($motion): $streams, $length s; the song starts with the first frame"
  else
    fail "60 fps video ($motion): '$streams', $length s; want '$want...', 6 s"
  fi
  ffmpeg -v error -i "$tmp/rate.mp4" -vf 'tblend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-' \
    -f null - | sed -n 's/.*YAVG=//p' >"$tmp/rate.diff"
  wrong=$(awk -v steps=$([ $motion = steps ] && echo 1 || echo 0) '
    function shown(i,  t) { t = int(i * 1000 / 60); return t < 4700 ? int(t / 8) : 588 + int((t - 4700) / 25) }
    { i = NR; repeat = steps && shown(i) == shown(i - 1); seen[repeat]++
      if (repeat ? $1 > 0.5 : $1 < 1) { bad++; if (bad <= 3) list = list " " i "(" $1 ")" } }
    END { printf "%d %d %d%s", NR, seen[1], bad, list }' "$tmp/rate.diff")
  read -r count repeats bad list <<<"$wrong"
  wantRepeats=$([ $motion = steps ] && echo 26 || echo 0)
  if [ "$count" -eq 359 ] && [ "$repeats" -eq "$wantRepeats" ] && [ "$bad" -eq 0 ]; then
    ok "60 fps ($motion): the $repeats repeated and $((count - repeats)) new frames fall where the clock puts them"
  else
    fail "60 fps ($motion): $count transitions (want 359), $repeats repeats (want $wantRepeats), $bad off the rule:$list"
  fi
fi
done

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

# --- Ctrl+C ends the tool at once ---------------------------------------------------------
# SDL turns it into a quit event for a window, which the tool does not have: the tool went on
# to its end. The terminal sends it to the whole job: the tool and its ffmpeg alike.
# Prints the tool's status and the milliseconds until it and its ffmpeg (which closes its file
# first) had ended after the signal, or up to 5000.
interruptAfter2s() {
  set -m
  "$@" >"$tmp/int.out" 2>"$tmp/int.err" &
  local job=$!
  sleep 2
  kill -INT -- -"$job"
  local sent status ms=0
  sent=$(date +%s%N)
  wait "$job"
  status=$?
  set +m
  while [ $ms -lt 5000 ]; do
    ms=$((($(date +%s%N) - sent) / 1000000))
    pgrep -f "$tmp/int" >/dev/null || break
    sleep 0.05
  done
  echo "$status $ms"
}
while IFS='|' read -r what args; do
  eval "set -- $args"
  read -r status ms < <(interruptAfter2s "$@")
  if [ "$status" -eq 130 ] && [ "$ms" -lt 2000 ]; then
    ok "Ctrl+C stops $what in $ms ms"
  else
    fail "Ctrl+C during $what: status $status, all ended after $ms ms (want 130 within 2 s); left: $(pgrep -af "$tmp/int")"
  fi
done <<EOF
the pictures|"$tool" --at 90000 --size 1920x1080 --out "$tmp/int"
the video|"$tool" --video "$tmp/int.mp4" --seconds 60
EOF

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
$root|2|1|--size takes WxH|"$tool" --at 1000 --out "$tmp/x" --size 0x0
$root|2|1|--size takes WxH|"$tool" --at 1000 --out "$tmp/x" --size 100000x100000
$root|2|1|--size takes WxH|"$tool" --at 1000 --out "$tmp/x" --size 1280x
$root|2|1|a video's sides must be even|"$tool" --video "$tmp/x.mp4" --size 641x480
$root|2|1|--fps takes a whole number from 24 to 120|"$tool" --video "$tmp/x.mp4" --fps 7
$root|2|1|--fps takes a whole number from 24 to 120|"$tool" --video "$tmp/x.mp4" --fps 121
$root|2|1|--samples takes 1, 2, 4 or 8|"$tool" --at 1000 --out "$tmp/x" --samples 3
$root|2|1|--samples takes 1, 2, 4 or 8|"$tool" --at 1000 --out "$tmp/x" --samples 16
$root|2|1|--motion takes steps or smooth|"$tool" --at 1000 --out "$tmp/x" --motion glide
$root|2|1|--motion takes steps or smooth|"$tool" --video "$tmp/x.mp4" --motion Smooth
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
