#!/usr/bin/env bash
# The page in a real browser: tests/web/page_test.js drives one of Debian's browser engines
# (VRK_ENGINE: chromium, the default, firefox or webkit) over the page built into build/web
# (built here from this build's bake_face when needed) and served on 127.0.0.1; then the
# frames its render mode drew at the reference moments are held against this build's
# vrk-render (at least 35 dB PSNR each), and the page's code against its size goal.
# Usage (from the project root): [VRK_ENGINE=...] bash tests/web_page.test.sh BUILD_DIR [CASE...]
set -euo pipefail
build=${1:?build folder}
shift
web=build/web
export VRK_ENGINE=${VRK_ENGINE:-chromium}
out=$(realpath "$build")/web-page/$VRK_ENGINE
rm -rf "$out"
mkdir -p "$out/native"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Firefox and WebKitGTK draw WebGL only on a display: an Xvfb of the test's own. Firefox
# plays sound only through a sound server: a PulseAudio of the test's own, its output a null
# sink (ALSA's null device runs its clock far too fast), its socket and home in a folder of
# the test's own.
session=$(mktemp -d)
helpers=()
cleanup() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$session"
}
trap cleanup EXIT
start_display() {
  exec 3>"$session/display"
  Xvfb -screen 0 1366x768x24 -nolisten tcp -noreset -displayfd 3 >"$session/xvfb.log" 2>&1 &
  helpers+=($!)
  for _ in $(seq 100); do [ -s "$session/display" ] && break; sleep 0.1; done
  exec 3>&-
  [ -s "$session/display" ] || { cat "$session/xvfb.log"; echo "FAIL the test's Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$session/display")"
}
start_sound_server() {
  mkdir -p "$session/pulse"
  HOME=$session XDG_RUNTIME_DIR=$session/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes -L "module-native-protocol-unix socket=$session/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=out rate=48000" -L "module-always-sink" >"$session/pulse.log" 2>&1 &
  helpers+=($!)
  export PULSE_SERVER="unix:$session/pulse/native"
  for _ in $(seq 100); do [ -S "$session/pulse/native" ] && return 0; sleep 0.1; done
  cat "$session/pulse.log"; echo "FAIL the test's PulseAudio did not start"; exit 1
}
case "$VRK_ENGINE" in
  chromium) ;;
  firefox) start_display; start_sound_server ;;
  webkit) start_display ;;
  *) echo "no engine $VRK_ENGINE: chromium, firefox or webkit"; exit 1 ;;
esac

# A sanitizer report from the native tools must not pass for their own failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:exitcode=86"
tools/pack/build_web.sh "$build" "$web" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

# puppeteer-core as the lock file pins it; its own browser download is never wanted.
if ! cmp -s tests/web/package-lock.json tests/web/node_modules/.vrk-installed-lock; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null)
  cp tests/web/package-lock.json tests/web/node_modules/.vrk-installed-lock
fi

# The page's own code, gzipped as a host would send it: at most 300 KB.
code=$(( $(gzip -9c "$web/page/vrk.js" | wc -c) + $(gzip -9c "$web/page/vrk.wasm" | wc -c) + $(gzip -9c "$web/page/page.js" | wc -c) ))
echo "the page's code (vrk.js, vrk.wasm, page.js) gzipped: $code bytes"
[ "$code" -le 307200 ] || fail "the page's code is $code bytes gzipped (at most 300 KB)"

node tests/web/page_test.js "$web/page" "$out" "$@" || failures=$((failures + 1))

# The render mode's frames against the native build's at the same moments.
moments=$(python3 tools/render/compare_frames.py --times)
if [ $# -eq 0 ] || [[ " $* " == *" render "* ]]; then
  "$build/vrk-render" --at "$moments" --out "$out/native" >/dev/null
  for ms in ${moments//,/ }; do
    if [ ! -f "$out/$ms.rgba" ]; then
      fail "no frame at $ms ms from the page"
      continue
    fi
    convert -size 640x480 -depth 8 "rgba:$out/$ms.rgba" -alpha off "$out/$ms.png"
    psnr=$(compare -metric PSNR "$out/native/$ms.png" "$out/$ms.png" null: 2>&1 || true)
    echo "$ms $psnr" >>"$out/psnr.txt"
    if awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 35) }'; then
      echo "ok   the page's frame at $ms ms: PSNR $psnr dB to the native one"
    else
      fail "the page's frame at $ms ms: PSNR $psnr dB to the native one (at least 35)"
    fi
  done
fi
# The engine's figures beside the others', in web-page/figures.json, its PSNR among them.
python3 - "$out" "$VRK_ENGINE" <<'PY'
import json, os, sys
out, engine = sys.argv[1:]
def read(path, default):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return default
figures = read(os.path.join(out, 'figures.json'), {})
if os.path.exists(os.path.join(out, 'psnr.txt')):
    with open(os.path.join(out, 'psnr.txt')) as f:
        psnr = dict(line.split(None, 1) for line in f if ' ' in line.strip())
    def number(text):
        try:
            return round(float(text), 2)
        except ValueError:
            return text.strip()  # inf, or compare's own complaint
    figures['renderPsnrDb'] = {ms: number(p) for ms, p in psnr.items()}
every = os.path.join(os.path.dirname(out), 'figures.json')
all_figures = read(every, {})
all_figures[engine] = figures
with open(every, 'w') as f:
    json.dump(all_figures, f, indent=2)
PY
[ "$failures" -eq 0 ]
