#!/usr/bin/env bash
# The GoogleTest programs that need no SDL (loaders, textures, outline font, scene clock,
# effects, the shell on real Win32 windows, the box flags), cross-built for Windows and run
# under Wine with real WGL drawing, the system's font outlines and its multimedia timer. The
# screen has no 640x480 mode, so fullscreen requests are refused, as the shell test expects.
set -euo pipefail
source "$(dirname "$0")/support/xvfb_demo.sh"
source "$(dirname "$0")/support/wine.sh"

started=$SECONDS
cross_build windows_tests
echo "cross build: $((SECONDS - started)) s"
start_display 1024x768x24
make_wine_prefix
# The programs open and close some forty windows; none looks at a manager's frame.
leave_windows_unmanaged

programs=(dib_loader_test sgi_loader_test textures_test outline_font_test scene_clock_test
          effects_test effects_render_test shell_test window_system_test song_length_test
          utf8_test win32_box_flags_test)
failed=()
for program in "${programs[@]}"; do
  exe="$wine_build/tests/$program.exe"
  [ -f "$exe" ] || fail "$exe was not built"
  t0=$SECONDS
  if run_windows "$exe" --gtest_brief=1 >"$work/$program.log" 2>&1; then
    echo "$program: $(grep -E '^\[  PASSED  \]' "$work/$program.log" || echo '?') ($((SECONDS - t0)) s)"
    # "[  PASSED  ] 0 tests." is a program that tested nothing.
    grep -q -E '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$work/$program.log" || failed+=("$program (no tests ran)")
  else
    echo "--- $program:" >&2
    tail -n 40 "$work/$program.log" >&2
    failed+=("$program")
  fi
done
echo "Windows suite: $((SECONDS - started)) s in all"
[ ${#failed[@]} -eq 0 ] || fail "under Wine: ${failed[*]}"
echo "${#programs[@]} passed, 0 failed"
