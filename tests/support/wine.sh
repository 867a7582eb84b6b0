# Helpers for the Windows build's tests: cross-build it, and run its programs under Wine with
# a virtual display and a Wine prefix of the script's own. Source it after xvfb_demo.sh
# (which gives `work`, `fail` and the display helpers).
#
# The product is the 32-bit build. A kernel without 32-bit support runs no wine32; there the
# same sources are built for 64-bit Windows and run under wine64, and the scripts say so.

if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine_bits=32
  wine_loader=/usr/lib/wine/wine
  export WINEARCH=win32
  wine_toolchain=cmake/mingw-w64-i686.cmake
  wine_objdump=i686-w64-mingw32-objdump
elif [ -x /usr/lib/wine/wine64 ]; then
  wine_bits=64
  wine_loader=/usr/lib/wine/wine64
  export WINEARCH=win64
  wine_toolchain=cmake/mingw-w64-x86_64.cmake
  wine_objdump=x86_64-w64-mingw32-objdump
else
  fail "no Wine that runs here: install wine32 (and wine64 where 32-bit programs cannot run)"
fi
# One cross build per kind, in Release as users get it, with the test programs beside. The two
# paths differ in nothing else; each test says which one it took.
wine_build="$PWD/build/win${wine_bits}-test"
echo "Wine: the ${wine_bits}-bit build ($(basename "$wine_build")) under $(basename "$wine_loader")"
[ "$wine_bits" = 32 ] || echo "note: this kernel runs no 32-bit programs; the 64-bit build of the same sources stands in"
export WINELOADER=$wine_loader
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no prompts for Mono or Gecko

# Builds TARGETS in the cross build folder.
cross_build() {
  cmake -S . -B "$wine_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRK_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$wine_toolchain" >"$work/cross-configure.log" 2>&1 ||
    { tail -n 20 "$work/cross-configure.log" >&2; fail "the Windows build could not be configured"; }
  cmake --build "$wine_build" -j "$(nproc)" --target "$@" >"$work/cross-build.log" 2>&1 ||
    { grep -E -A5 'error|FAILED' "$work/cross-build.log" | head -n 40 >&2; fail "the Windows build failed"; }
}

# A prefix of this script's own, made while the display answers: a prefix made without one
# shows no message boxes afterwards. HOME is a temporary one too, for ALSA's settings: by
# default every sound goes nowhere. Making a prefix (wineboot) takes some 14 s: the first
# script makes one into the cross build folder, which no program ever runs in, and each script
# takes a copy of it (under a second), fresh as if just made.
make_wine_prefix() {
  [ -n "${DISPLAY:-}" ] || fail "make_wine_prefix needs the display started first"
  export HOME="$work/home"
  mkdir -p "$HOME"
  printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
  export WINEPREFIX="$work/prefix"
  local started=$SECONDS template="$wine_build/wine-prefix" made_by
  made_by="$("$wine_loader" --version) $WINEARCH"
  [ "$(cat "$template/made-by" 2>/dev/null)" = "$made_by" ] || make_prefix_template "$template" "$made_by"
  cp -a "$template/prefix" "$WINEPREFIX" || fail "the Wine prefix could not be copied"
  # The user's folders (Documents, Desktop...) link to the HOME the prefix was made under.
  find "$WINEPREFIX/drive_c/users" -type l -lname "$(cat "$template/home-path")" -print0 |
    while IFS= read -r -d '' link; do ln -sfn "$HOME" "$link"; done
  echo "Wine prefix copied in $((SECONDS - started)) s"
}
# Makes the prefix that scripts copy into FOLDER, stamped MADE_BY (Wine's version and kind).
make_prefix_template() {  # FOLDER MADE_BY
  local made="$1.making.$$" started=$SECONDS
  rm -rf "$1" "$made"
  mkdir -p "$made/home"
  (export HOME="$made/home" WINEPREFIX="$made/prefix"
   "$wine_loader" wineboot -i >"$work/wineboot.log" 2>&1 && /usr/lib/wine/wineserver -w) ||
    { tail "$work/wineboot.log" >&2; rm -rf "$made"; fail "wineboot failed"; }
  echo "$made/home" >"$made/home-path"
  echo "$2" >"$made/made-by"
  mv "$made" "$1" || fail "the Wine prefix could not be put in $1"
  echo "Wine prefix made in $((SECONDS - started)) s, kept in $1 for the next scripts"
}

# Top-level windows left to Wine to place, as no window manager runs on the test's display. A
# window Wine hands to a manager waits, each time it is hidden, up to 2 s for the manager to
# withdraw it (Wine's "wait_for_withdrawn_state ... timed out"): most of a test that opens and
# closes windows by the dozen. Such windows are drawn without a manager's frame (no
# _MOTIF_WM_HINTS), so a test that looks at the frame keeps them managed. Call it after
# make_wine_prefix, before the first program runs (Wine reads the setting when it starts).
leave_windows_unmanaged() {
  printf '\n[Software\\\\Wine\\\\X11 Driver] %s\n"Managed"="N"\n' "$(date +%s)" >>"$WINEPREFIX/user.reg"
}

wine_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  xvfb_demo_cleanup
}
trap wine_cleanup EXIT

# Runs a Windows program with its arguments; its status is Wine's.
run_windows() { "$wine_loader" "$@"; }

# Top-level windows are found by their exact name and used only once they are viewable:
# keys sent to a window still being mapped are lost.
viewable_window() {  # NAME [TRIES in tenths of a second]; prints the id
  local id pattern
  pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|]/\\&/g')\$"  # the name, not a pattern
  for _ in $(seq "${2:-300}"); do
    for id in $(xdotool search --name "$pattern" 2>/dev/null); do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
window_gone() {  # ID [TRIES]
  for _ in $(seq "${2:-50}"); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.1
  done
  return 1
}
# Answers the box named CAPTION with KEY (its button's mnemonic: y, n; Return for OK); the
# box must then go away, or the key was not delivered.
answer_wine_box() {
  local box
  box=$(viewable_window "$1" "${3:-300}") || fail "no \"$1\" box appeared"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  press "$2" 0.1
  window_gone "$box" || fail "the key $2 was not delivered to the \"$1\" box: it is still shown"
}
# The texts of the boxes the program has shown, in order (Wine's message box trace).
box_texts() { grep -o 'MSGBOX_OnInit L".*"' "$work/vrk.log" | sed 's/^MSGBOX_OnInit L//' || true; }

# CPU seconds (user and system) a process has used so far.
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) / tick }' "/proc/$1/stat"
}
