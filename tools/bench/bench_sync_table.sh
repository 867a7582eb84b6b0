#!/usr/bin/env bash
# The picture against the heard song, the song starts and the pacing, as one table: the figures
# finer than the tests' checks, which hold only the faults (tests/support/song_sync.sh and
# tests/web/page_test.js name them). It runs the sync tests themselves, natively, under Wine
# and in the browsers, and reads what they measured; it never fails: a test that went red
# leaves its row short and says so.
# Usage (from the project root, after ./run test has built BUILD):
#   tools/bench/bench_sync_table.sh BUILD [native] [wine] [chromium] [firefox] [webkit] [latency]
# (all six by default; latency: through a sound server whose device is a paced pipe of 23 and
# 186 ms of delay, tests/song_latency.test.sh). Measure on an otherwise idle machine, or say what ran beside it.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?build folder}")
shift
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(native wine chromium firefox webkit latency)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

# A sync test's lines: "NAME frames N median M min A max B backtoback K ..." for the baseline
# and each fault, and the song heard again after the sound server's return.
native_rows() {  # LABEL LOG
  python3 - "$1" "$2" <<'PY'
import re, sys
label, path = sys.argv[1:]
lines = open(path, errors="replace").read().splitlines()
measure = re.compile(r"(.+?) frames (\d+) median (\S+) min (\S+) max (\S+) backtoback (\d+)")
again = dict(re.match(r"(.+?): the song heard again (\d+) ms", l).groups()
             for l in lines if re.match(r"(.+?): the song heard again (\d+) ms", l))
base, rows = None, []
for line in lines:
    m = measure.match(line)
    if not m:
        continue
    name, median, lo, hi, raced = m.group(1), float(m.group(3)), m.group(4), m.group(5), m.group(6)
    if name.startswith("baseline"):
        base = median
    elif name.endswith(", races begun about its end"):
        rows[-1][4] = raced  # the races that count for the fault: begun about its end
    elif name.endswith(", still due after it"):
        rows[-1][5] = re.search(r" owed (-?\d+)", line).group(1)
    elif name != "before the fault":
        rows.append([name, base, median, f"{lo} to {hi}", "-", "-"])
for name, base, median, span, raced, owed in rows:
    heard = f"{again[name]} ms" if name in again else "-"
    print(f"| {label} | {name} | {base:.1f} | {median:.1f} | {span} | {raced} | {owed} | {heard} |")
fails = [l[4:].lstrip(": ") for l in lines if l.startswith("FAIL")]
if fails:
    print(f"| {label} | the test went red: {fails[0]} | | | | | | |")
PY
}

echo
echo "Picture minus heard song, ms (positive: the picture ahead), medians; the second after each fault:"
echo
echo "| where | fault | baseline | after | range after | frames raced | owed after it, ms | song heard again |"
echo "|---|---|---|---|---|---|---|---|"
for part in "${parts[@]}"; do
  case "$part" in
    native) bash tests/song_sync.test.sh "$build" >"$logs/native.log" 2>&1
            native_rows "Linux" "$logs/native.log" ;;
    wine) bash tests/win32_song_sync.test.sh "$build" >"$logs/wine.log" 2>&1
          native_rows "Wine" "$logs/wine.log" ;;
    chromium|firefox|webkit)
      VRK_ENGINE=$part bash tests/web_page.test.sh "$build" run answers follow >"$logs/$part.log" 2>&1
      python3 - "$part" "$build/web-page/$part/figures.json" "$logs/$part.log" <<'PY'
import json, sys
engine, path, log = sys.argv[1:]
try:
    figures = json.load(open(path))
except (OSError, ValueError):
    figures = {}
for held in figures.get("follow", []):
    def ms(v):
        return "-" if v is None else f"{v:.1f}"
    rng = held.get("afterRange") or [None, None]
    again = held.get("heardAgainMs")
    print(f"| {engine} | {held['what']} | {ms(held.get('beforeMs'))} | {ms(held.get('afterMs'))} | "
          f"{ms(rng[0])} to {ms(rng[1])} | | | {'-' if again is None else f'{again} ms'} |")
fails = [l[5:].strip() for l in open(log, errors="replace") if l.startswith("FAIL")]
if fails:
    print(f"| {engine} | the test went red: {fails[0]} | | | | | | |")
json.dump(figures, open(f"{path}.bench", "w"))
PY
      ;;
    latency) bash tests/song_latency.test.sh "$build" >"$logs/latency.log" 2>&1 ;;
    *) echo "no part $part: native, wine, chromium, firefox, webkit or latency" >&2 ;;
  esac
done

# Through a sound server whose device delays the song: what the demo made of the server's word.
if [ -f "$logs/latency.log" ]; then
  echo
  echo "Through a sound server, its device a paced pipe: picture minus ear (ms, over 3 s) and what the server said:"
  echo
  echo "| device delay | median | range | the server's latency |"
  echo "|---|---|---|---|"
  sed -n 's/^\(.*\) frames [0-9]* median \([^ ]*\) min \([^ ]*\) max \([^ ]*\) .*; the server says \(.*\)$/| \1 | \2 | \3 to \4 | \5 |/p' "$logs/latency.log"
  grep -m1 '^FAIL' "$logs/latency.log" | sed 's/^FAIL: *\(.*\)/| the test went red: \1 | | | |/'
fi

# The page's song starts and pacing, from the figures its cases left.
echo
echo "The page: the song heard against its deadline (ms, the run then each answer) and the burst's pacing:"
echo
echo "| engine | song starts | deadlines the burst's frames waited for | within 1 ms | worst late | the waits' share of a core |"
echo "|---|---|---|---|---|---|"
for part in "${parts[@]}"; do
  [ -f "$build/web-page/$part/figures.json.bench" ] || continue
  python3 - "$part" "$build/web-page/$part/figures.json.bench" <<'PY'
import json, sys
engine, path = sys.argv[1:]
f = json.load(open(path))
starts = [f.get("songStartLateMs")] + list((f.get("answers") or {}).values())
starts = ", ".join("-" if s is None else str(s) for s in starts)
b = f.get("burst") or {}
if b:
    print(f"| {engine} | {starts} | {b['share'] * 100:.1f}% ({b['met']} of {b['counted']}) | "
          f"{b['onTimeShare'] * 100:.0f}% | {b['lateMs']['worst']:.0f} ms | {b['waitsCoreShare'] * 100:.2f}% |")
else:
    print(f"| {engine} | {starts} | - | - | - | - |")
PY
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
