#!/usr/bin/env bash
# Our GL 1.x layer over OpenGL ES 2 against the system's own GL 1.x: the demo's whole frame at
# the reference moments, drawn full size by vrk-render (desktop GL) and by vrk-render-gl1es
# (the same code through the layer, on an ES 2 context), each pair within 40 dB PSNR.
# Usage (from the project root): bash tests/gl1es_frames.test.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
desktop=$(realpath "$build/vrk-render")
layered=$(realpath "$build/vrk-render-gl1es")
# The frames stay in the build folder to be looked at.
out=$build/gl1es-frames
rm -rf "$out"
mkdir -p "$out"

# The layered renderer draws through ES 2 alone: the desktop GL library must not be linked in.
if ldd "$layered" | grep -E '\blib(GL|GLX)\.so' >&2; then
  echo "FAIL: vrk-render-gl1es links the desktop GL library" >&2
  exit 1
fi

# Full unwinding on every malloc deadlocks as llvmpipe registers its compiled code's unwind
# tables; a sanitizer report must not pass for the tool's own failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:exitcode=86"
times=$(python3 tools/render/compare_frames.py --times)
# Both renderers at once, a core each; llvmpipe then rasterises in the drawing thread, which
# costs less than handing tiles to threads of its own and draws the same pixels.
export LP_NUM_THREADS=0
"$desktop" --at "$times" --out "$out/gl" >"$out/gl.log" 2>&1 &
desktop_pid=$!
"$layered" --at "$times" --out "$out/gles2" >"$out/gles2.log" 2>&1 &
layered_pid=$!
failed=0
wait "$desktop_pid" || { echo "FAIL: vrk-render:" >&2; cat "$out/gl.log" >&2; failed=1; }
wait "$layered_pid" || { echo "FAIL: vrk-render-gl1es:" >&2; cat "$out/gles2.log" >&2; failed=1; }
[ "$failed" = 0 ] || exit 1
grep -h 'frames drawn' "$out/gl.log" "$out/gles2.log" || true
python3 tools/render/frame_psnr.py --min 40 "$out/gl" "$out/gles2"
