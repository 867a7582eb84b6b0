#!/usr/bin/env bash
# The Windows vrk-render under Wine draws the same six moments of the timeline as the Linux
# build: each picture within 35 dB PSNR of the Linux one (rounding and the fonts' rasterising
# may differ a little; a wrong transform, texture, colour or glyph costs far more).
set -euo pipefail
build=$(realpath "${1:?build folder}")
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/wine.sh"
moments=6000,15000,26000,50000,85000,95000

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1"  # see render_tool.test.sh
"$build/vrk-render" --at "$moments" --out "$work/linux" >"$work/linux.log" 2>&1 ||
  { cat "$work/linux.log" >&2; fail "the Linux vrk-render failed"; }

cross_build vrk-render
start_display 1024x768x24
make_wine_prefix
t0=$SECONDS
run_windows "$wine_build/vrk-render.exe" --at "$moments" --out "$work/windows" >"$work/windows.log" 2>&1 ||
  { cat "$work/windows.log" >&2; fail "vrk-render.exe failed under Wine"; }
echo "vrk-render.exe under Wine: $((SECONDS - t0)) s ($(grep -o '[0-9]* frames/s' "$work/windows.log"))"

worst=""
for ms in ${moments//,/ }; do
  [ -s "$work/windows/$ms.png" ] || fail "vrk-render.exe wrote no $ms.png"
  psnr=$(compare -metric PSNR "$work/linux/$ms.png" "$work/windows/$ms.png" null: 2>&1 || true)
  echo "$ms ms: PSNR $psnr dB"
  [ "$psnr" = inf ] && continue
  awk -v p="$psnr" 'BEGIN { exit !(p + 0 >= 35) }' || worst="$worst $ms ms ($psnr dB)"
done
[ -z "$worst" ] || fail "pictures differ from the Linux build's:$worst"
echo "1 passed, 0 failed"
