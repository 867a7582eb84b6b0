#!/usr/bin/env bash
# The demo's whole frame at a handful of moments of the timeline, drawn by vrk-render through
# the demo's own frame code, against the small reference pictures in tests/reference/.
# tools/render/compare_frames.py says how they are compared and how to make them again.
# Usage (from the project root): bash tests/reference_frames.test.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
tool=$(realpath "$build/vrk-render")
# Full unwinding on every malloc deadlocks as llvmpipe registers its compiled code's unwind
# tables; a sanitizer report must not pass for the tool's own failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:exitcode=86"
# The moments are the demo's own frames, so the motion between steps shows them unchanged.
# The frames stay in the build folder to be looked at, with a small copy of any that differs.
for motion in steps smooth; do
  out=$build/reference-frames-$motion
  rm -rf "$out"
  echo "--motion $motion"
  "$tool" --motion $motion --at "$(python3 tools/render/compare_frames.py --times)" --out "$out" >/dev/null
  python3 tools/render/compare_frames.py "$out"
done
