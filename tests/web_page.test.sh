#!/usr/bin/env bash
# The page in a real browser: tests/web/page_test.js drives Debian's Chromium, headless, over
# the page built into build/web (built here from this build's bake_face when needed) and served
# on 127.0.0.1; then the frames its render mode drew at the reference moments are held against
# this build's vrk-render (at least 35 dB PSNR each), and the page's code against its size goal.
# Usage (from the project root): bash tests/web_page.test.sh BUILD_DIR [CASE...]
set -euo pipefail
build=${1:?build folder}
shift
web=build/web
out=$(realpath "$build")/web-page
rm -rf "$out"
mkdir -p "$out/native"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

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
    if awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 35) }'; then
      echo "ok   the page's frame at $ms ms: PSNR $psnr dB to the native one"
    else
      fail "the page's frame at $ms ms: PSNR $psnr dB to the native one (at least 35)"
    fi
  done
fi
[ "$failures" -eq 0 ]
