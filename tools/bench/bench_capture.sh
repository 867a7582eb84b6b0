#!/usr/bin/env bash
# Capture speed: vrk-render --video at a few sizes, rates and sample counts. Prints for each the
# wall time and its ratio to the video's length, the split vrk-render reports (drawing, reading
# back, encoding alongside), the CPU time of vrk-render and of ffmpeg, and the resident memory
# sampled every second over the run (first, middle and last thirds, and the peak): flat memory
# shows as the same figure in all three.
# Usage: tools/bench/bench_capture.sh BUILD_DIR [CAPTURE...]   (from the project root)
#   CAPTURE is SIZE,FPS,SAMPLES,SECONDS; the default is the three goals:
#   640x480,40,1,100  1920x1080,60,4,100  3840x2160,60,4,100
set -euo pipefail
build=${1:?build folder}
shift
captures=("$@")
[ ${#captures[@]} -gt 0 ] || captures=("640x480,40,1,100" "1920x1080,60,4,100" "3840x2160,60,4,100")
tool=$(realpath "$build/vrk-render")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Resident memory of PID every second, in MB, one figure a line, until it ends.
sampleMemory() {
  while kill -0 "$1" 2>/dev/null; do
    awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || true
    sleep 1
  done
}

for capture in "${captures[@]}"; do
  IFS=, read -r size fps samples seconds <<<"$capture"
  echo "== $size, $fps frames/s, $samples samples, $seconds s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$tmp/time" \
    "$tool" --video "$tmp/out.mp4" --size "$size" --fps "$fps" --samples "$samples" --seconds "$seconds" \
    >"$tmp/out" 2>"$tmp/err" &
  timer=$!
  sleep 0.5
  render=$(pgrep -P "$timer" -x vrk-render || true)
  [ -n "$render" ] && sampleMemory "$render" >"$tmp/rss" &
  sampler=$!
  wait "$timer" || { echo "failed: $(tail -n 3 "$tmp/err")"; continue; }
  wait "$sampler" || true
  wall=$(echo "$(date +%s.%N) - $start" | bc)
  # /usr/bin/time counts the children too: vrk-render and the ffmpeg it started.
  read -r user system peakKb <"$tmp/time"
  awk -v w="$wall" -v s="$seconds" 'BEGIN { printf "wall %.1f s for %d s of video: %.2fx real time\n", w, s, s / w }'
  grep -E '^vrk-render: (drawing|[0-9]+ frames)' "$tmp/err" | sed 's/^vrk-render: /  /'
  awk -v u="$user" -v y="$system" 'BEGIN { printf "  CPU (vrk-render and ffmpeg): %.1f s user, %.1f s system\n", u, y }'
  awk -v peak="$peakKb" '{ v[NR] = $1 } END {
    third = int(NR / 3); if (third < 1) third = 1
    for (i = 1; i <= NR; ++i) { part = i <= third ? 1 : (i <= 2 * third ? 2 : 3); if (v[i] > top[part]) top[part] = v[i] }
    printf "  resident memory (vrk-render): highest in each third %d, %d, %d MB over %d samples; peak of the largest process %d MB\n",
      top[1], top[2], top[3], NR, peak / 1024 }' "$tmp/rss"
done
