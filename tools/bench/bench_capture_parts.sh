#!/usr/bin/env bash
# The capture's two halves apart, on the same frames: the drawing alone (vrk-render, with a
# stand-in for ffmpeg that keeps the frames and the arguments it was given) and the encoding
# alone (ffmpeg with those very arguments, reading the kept frames instead of the pipe). Each
# takes CPU time that the other cannot use, so their CPU times added and shared over this
# machine's cores give the best speed a capture can reach here, however well the two overlap.
# Usage: tools/bench/bench_capture_parts.sh BUILD_DIR [CAPTURE...]   (from the project root)
#   CAPTURE is SIZE,FPS,SAMPLES,SECONDS; the default is 640x480,40,1,100 and 1920x1080,60,4,10.
#   The frames are kept on disk meanwhile: width x height x 3 bytes a video frame (3.7 GB for
#   either default); TMPDIR says where.
set -euo pipefail
build=${1:?build folder}
shift
captures=("$@")
[ ${#captures[@]} -gt 0 ] || captures=("640x480,40,1,100" "1920x1080,60,4,10")
tool=$(realpath "$build/vrk-render")
ffmpeg=$(command -v ffmpeg) || { echo "ffmpeg not found on PATH" >&2; exit 1; }
cores=$(nproc)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir "$tmp/bin"
cat >"$tmp/bin/ffmpeg" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$tmp/args"
exec cat >"$tmp/frames.rgb"
EOF
chmod +x "$tmp/bin/ffmpeg"

# Runs a command under /usr/bin/time, which leaves "wall user system" in seconds in $tmp/time.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$tmp/time" "$@" >"$tmp/out" 2>"$tmp/err" && return
  echo "  failed: $(tail -n 3 "$tmp/err")"
  return 1
}

for capture in "${captures[@]}"; do
  IFS=, read -r size fps samples seconds <<<"$capture"
  echo "== $size, $fps frames/s, $samples samples, $seconds s on $cores cores (load $(cut -d' ' -f1-3 /proc/loadavg))"
  PATH="$tmp/bin:$PATH" timed "$tool" --video "$tmp/out.mp4" --size "$size" --fps "$fps" --samples "$samples" \
    --seconds "$seconds" || continue
  read -r drawWall drawUser drawSystem <"$tmp/time"
  mapfile -t args <"$tmp/args"
  args=("$ffmpeg" "${args[@]}")
  for i in "${!args[@]}"; do [ "${args[i]}" = pipe:0 ] && args[i]=$tmp/frames.rgb; done
  timed "${args[@]}" || { rm -f "$tmp/frames.rgb"; continue; }
  rm -f "$tmp/frames.rgb"
  read -r encodeWall encodeUser encodeSystem <"$tmp/time"
  awk -v s="$seconds" -v c="$cores" -v dw="$drawWall" -v du="$drawUser" -v ds="$drawSystem" \
    -v ew="$encodeWall" -v eu="$encodeUser" -v es="$encodeSystem" 'BEGIN {
      d = du + ds; e = eu + es
      printf "  drawing alone   %6.1f s wall (%.2fx real time), %6.1f s CPU (frames handed to a stand-in that keeps them)\n", dw, s / dw, d
      printf "  encoding alone  %6.1f s wall (%.2fx real time), %6.1f s CPU (ffmpeg with the same arguments, frames from a file)\n", ew, s / ew, e
      printf "  together at best %5.1f s wall on %d cores: %.2fx real time\n", (d + e) / c, c, s * c / (d + e) }'
done
