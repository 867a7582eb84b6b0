#!/usr/bin/env bash
# Sync over several starts: the live demo (tools/bench/bench_live.sh) started STARTS times, each run
# for a second after its catch-up; prints every start's delay from the song start to the first
# audible sample of SDL's disk output, and their spread, with the start-up times.
# Usage: tools/bench/bench_sync.sh BUILD_DIR [STARTS]   (from the project root)
set -euo pipefail
build=${1:?build folder}
starts=${2:-10}
delays=()
for i in $(seq "$starts"); do
  out=$(bash "$(dirname "$0")/bench_live.sh" "$build" 1 2>/dev/null)
  delay=$(sed -n 's/^song start to first audible sample: \([-0-9.]*\) ms.*/\1/p' <<<"$out")
  ready=$(sed -n 's/^process start to window shown and scene ready: \([0-9.]*\) ms/\1/p' <<<"$out")
  echo "start $i: song start to first audible sample ${delay:-none} ms; window and scene ready after ${ready:-?} ms (load $(cut -d' ' -f1 /proc/loadavg))"
  [ -n "$delay" ] && delays+=("$delay")
done
printf '%s\n' "${delays[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  if (NR) printf "over %d starts: min %.1f ms, median %.1f ms, max %.1f ms\n", NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
