#!/usr/bin/env bash
# The Linux packages as users get them, packed by the script `./run linux` uses (it builds
# build/release when needed), never installed into this machine:
# - the .deb unpacked into a folder of its own: its vrk command, started from another folder on
#   a display of its own, finds its program and data relative to itself and asks the start
#   question; the desktop entry validates and names an icon and a command the package holds;
#   Depends, read off the program, names SDL2 and its mixer; the version of CMake's project()
#   is the one in the package's name and control file, its manual page and `vrk --version`;
#   lintian finds no error;
# - the tarball unpacked elsewhere: its vrk command runs with LD_LIBRARY_PATH empty and asks the
#   question, and every library the running program has mapped lies beside it, is listed in
#   its README.txt, or was loaded by a system library for its own needs (the GL driver's).
# VRK_ARCH=arm64 checks the arm64 packages, cross-built in build/linux-arm64 as `./run linux
# arm64` does, the same way as far as this machine can run them: their programs run through
# qemu-user (--version from the .deb and from the folder), every library in the folder is an
# aarch64 one with the run path $ORIGIN; vrk-render of that build draws the first reference
# moments under emulation (Mesa's llvmpipe for arm64) as the amd64 build does; the .deb's
# demo asks its question, opens its window and draws under Xvfb. The launchers need the kernel
# to start arm64 programs itself: the machine's binfmt_misc handler where it has one, else one
# of a private user namespace (Linux 6.7 and later, no root needed); where none can be had, the
# program is started through qemu-user directly and the test says why.
set -euo pipefail
source "$(dirname "$0")/support/xvfb_demo.sh"
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }

version=$(sed -n 's/^project(vrk VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
arch=${VRK_ARCH:-amd64}
case "$arch" in
  amd64) machine=x86_64 emulator=() build=build/release ;;
  arm64) machine=aarch64 emulator=(qemu-aarch64-static -L /) build=build/linux-arm64 ;;
  *) fail "VRK_ARCH=$arch: the packages are for amd64 and arm64" ;;
esac
started=$(date +%s)
tools/pack/pack_linux.sh "$build" "$work/dist" "$arch" >"$work/pack.log" 2>&1 ||
  { tail -n 30 "$work/pack.log" >&2; fail "tools/pack/pack_linux.sh failed"; }
echo "packed in $(($(date +%s) - started)) s: $(grep -o '[^/]*: [0-9]* bytes' "$work/pack.log" | tr '\n' ' ')"
deb=$work/dist/vrk_${version}_$arch.deb
tarball=$work/dist/VRK-linux-$machine.tar.gz
[ -f "$deb" ] || fail "no $(basename "$deb") in dist/: $(ls "$work/dist")"
[ -f "$tarball" ] || fail "no $(basename "$tarball") in dist/"

# The demo started through COMMAND from an unrelated folder, on our display: it asks the start
# question, opens its window after No and is still running without an error box 2 s later,
# the program PROGRAM running in DATA_FOLDER (which holds Data/). Leaves it running; prints how
# long the question and the window took. An emulated program is slow: it gets two minutes each.
starts_from_elsewhere() {  # NAME COMMAND PROGRAM DATA_FOLDER
  local name=$1 patience=300 begun asked shown
  [ "$arch" = amd64 ] || patience=1200
  vrk=$2
  mkdir -p "$work/elsewhere"
  begun=$(date +%s%N)
  start_vrk "$work/elsewhere"
  wait_for_window "Start FullScreen?" "$patience" >/dev/null || fail "$name: no start question"
  asked=$(date +%s%N)
  answer_box "Start FullScreen?" Escape 10 || fail "$name: the start question went away"
  wait_for_window VRK "$patience" >/dev/null ||
    fail "$name: no VRK window after the question$([ -n "$(window_id ERROR)" ] && echo ", an ERROR box instead: its data not found?")"
  shown=$(date +%s%N)
  sleep 2
  kill -0 "$vrk_pid" 2>/dev/null || fail "$name: the demo ended after its window came"
  [ -z "$(window_id ERROR)" ] || fail "$name: an ERROR box (its data not found?)"
  [ "$(running_program "$vrk_pid")" = "$3" ] || fail "$name: runs $(running_program "$vrk_pid"), not $3"
  [ "$(readlink "/proc/$vrk_pid/cwd")" = "$4" ] || fail "$name: runs in $(readlink "/proc/$vrk_pid/cwd"), not $4"
  echo "$name: the question $(seconds "$begun" "$asked") s after the start, the window $(seconds "$asked" "$shown") s after No"
  window_shown=$shown
}
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }
# The program a process runs: its own file, or, for one the kernel handed to an emulator, the
# program the emulator was given (binfmt_misc puts it after the emulator in its arguments).
running_program() {
  local exe
  exe=$(readlink "/proc/$1/exe")
  if [ "$arch" != amd64 ] && [[ "$(basename "$exe")" == qemu-aarch64* ]]; then
    readlink -f "$(tr '\0' '\n' <"/proc/$1/cmdline" | sed -n 2p)"
  else
    echo "$exe"
  fi
}
stop_vrk() { kill "$vrk_pid" 2>/dev/null || true; wait "$vrk_pid" 2>/dev/null || true; vrk_pid=""; }

export SDL_AUDIODRIVER=dummy
start_display

# --- the .deb
root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the control file says architecture $(dpkg-deb -f "$deb" Architecture), not $arch"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the control file says version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libsdl2-2.0-0 libsdl2-mixer-2.0-0 zenity; do
  [[ ", $depends," =~ ,\ $package[\ ,] ]] || fail "Depends does not name $package: $depends"
done
command=$root/usr/games/vrk
# Another architecture's program runs through the emulator; the launcher cannot start it.
[ "$arch" = amd64 ] && asked=("$command") || asked=("${emulator[@]}" "$root/usr/lib/vrk/vrk")
[ "$("${asked[@]}" --version)" = "vrk $version" ] || fail "the package's vrk --version prints \"$("${asked[@]}" --version)\""
zcat "$root/usr/share/man/man6/vrk.6.gz" | grep -qF "\"vrk $version\"" || fail "the manual page does not name vrk $version"
ok "vrk_${version}_$arch.deb: version $version in its name, control file, manual page and vrk --version; Depends: $depends"

entry=$root/usr/share/applications/vrk.desktop
desktop-file-validate "$entry" || fail "vrk.desktop does not validate"
icon=$(sed -n 's/^Icon=//p' "$entry")
exec_command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_file=$(find "$root/usr/share/icons/hicolor" -path "*/apps/$icon.*" | head -n 1)
[ -n "$icon_file" ] || fail "no icon named $icon under /usr/share/icons/hicolor"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(not r.tag.endswith("svg") or len(r) < 3)' "$icon_file" ||
  fail "$icon_file is no drawing"
[ -x "$root/usr/games/$exec_command" ] || fail "Exec=$exec_command is not the package's command in /usr/games"
ok "vrk.desktop validates; its icon ${icon_file#"$root"} and command /usr/games/$exec_command are in the package"

# lintian fails (status 2) on errors only; its warnings are shown.
lintian "$deb" >"$work/lintian.log" 2>"$work/lintian.err" ||
  { cat "$work/lintian.log" "$work/lintian.err" >&2; fail "lintian finds errors or cannot run"; }
ok "lintian: no error, $(grep -c '^W:' "$work/lintian.log" || true) warnings$(grep '^W:' "$work/lintian.log" | sed 's/^/; /' | tr -d '\n')"

if [ "$arch" != amd64 ]; then
  mkdir "$work/unpacked"
  tar -C "$work/unpacked" -xzf "$tarball"
  folder=$work/unpacked/VRK-linux-$machine
  [ "$(LD_LIBRARY_PATH='' "${emulator[@]}" "$folder/lib/vrk" --version)" = "vrk $version" ] ||
    fail "the folder's vrk --version is not vrk $version"
  for library in "$folder"/lib/*; do
    file -b "$library" | grep -q "ARM aarch64" || fail "$(basename "$library") is not an aarch64 program: $(file -b "$library")"
    readelf -d "$library" | grep -qF 'Library runpath: [$ORIGIN]' || fail "$(basename "$library") has no run path \$ORIGIN"
  done
  grep -q "for 64-bit Linux on aarch64" "$folder/README.txt" || fail "README.txt does not name aarch64"
  ok "VRK-linux-$machine.tar.gz: vrk --version under emulation, $(ls "$folder/lib" | wc -l) files in lib/ all aarch64 with \$ORIGIN; README: $(grep -o 'library [0-9.]* or newer' "$folder/README.txt")"

  # The arm64 build's own pictures: vrk-render draws the first reference moments offscreen under
  # emulation (SDL's offscreen driver over the arm64 EGL, Mesa's llvmpipe for arm64), each
  # within 40 dB of the amd64 build's. The tool draws every frame up to the last moment, so
  # the early moments keep the time low; each picture's file time says when it was done.
  cmake --build "$build" --target vrk-render -j "${VRK_JOBS:-2}" >"$work/render-build.log" 2>&1 ||
    { tail -n 30 "$work/render-build.log" >&2; fail "vrk-render does not build for arm64"; }
  moments=6000,9000,15000
  begun=$(date +%s%N)
  "${emulator[@]}" "$build/vrk-render" --at "$moments" --out "$work/frames-arm64" >"$work/render.log" 2>&1 ||
    { cat "$work/render.log" >&2; fail "vrk-render for arm64 failed under emulation"; }
  drawn=""
  for ms in ${moments//,/ }; do
    drawn+="${drawn:+,} $ms ms after $(seconds "$begun" "$(stat -c %.9Y "$work/frames-arm64/$ms.png" | tr -d .)") s"
  done
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:exitcode=86" \
    "$1/vrk-render" --at "$moments" --out "$work/frames-amd64" >"$work/render-amd64.log" 2>&1 ||
    { cat "$work/render-amd64.log" >&2; fail "vrk-render of $1 failed"; }
  python3 tools/render/frame_psnr.py --min 40 "$work/frames-amd64" "$work/frames-arm64" >"$work/psnr.log" ||
    { cat "$work/psnr.log" >&2; fail "the arm64 pictures differ from the amd64 ones (PSNR below 40 dB)"; }
  ok "vrk-render for arm64 under emulation draws$drawn; PSNR to amd64's: $(awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }' "$work/psnr.log")"

  # The launchers start the program as a file: this x86 kernel starts an arm64 one only through
  # a binfmt_misc handler for it. Registering one for the machine needs root; since Linux 6.7 a
  # user namespace may mount a binfmt_misc of its own, where the handler hands aarch64 programs
  # to qemu-user as an arm64 kernel would run them itself.
  # The kernel reads the magic and mask's \x escapes itself: the ELF header of a 64-bit
  # little-endian aarch64 program (machine 0xb7) of any OS ABI, fixed or position-independent.
  magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  cat >"$work/arm64-kernel" <<SH
#!/bin/sh
set -e
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf '%s' ':aarch64:M::$magic:$mask:$(command -v qemu-aarch64-static):F' >/proc/sys/fs/binfmt_misc/register
exec "\$@"
SH
  if reply=$(LD_LIBRARY_PATH='' "$folder/vrk" --version 2>&1); then
    handler="the machine's own binfmt_misc handler"
    launch=()
  elif reply=$(LD_LIBRARY_PATH='' unshare -Urm sh "$work/arm64-kernel" "$folder/vrk" --version 2>&1); then
    handler="a binfmt_misc handler of a user namespace of the test's own"
    launch=(unshare -Urm sh "$work/arm64-kernel")
  else
    handler=""
  fi
  if [ -n "$handler" ]; then
    [ "$reply" = "vrk $version" ] || fail "the folder's launcher, its program started by $handler, prints \"$reply\""
    printf '%s\n' '#!/bin/sh' "exec ${launch[*]} $command" >"$work/vrk-arm64"
    ok "the folder's launcher runs its arm64 program through $handler"
  else
    echo "NOTE: the launchers are not run: the machine has no binfmt_misc handler for aarch64 programs" \
      "and this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 and later do): $reply" >&2
    echo "NOTE: the .deb's demo is started as its launcher would, with its program handed to qemu-user directly" >&2
    printf '%s\n' '#!/bin/sh' "cd $root/usr/share/vrk" "QEMU_LD_PREFIX=/ exec qemu-aarch64-static $root/usr/lib/vrk/vrk" >"$work/vrk-arm64"
  fi

  # The live demo from the .deb: the question, the window after No, and a picture that moves
  # (its first frame comes ten seconds after the set-up, later under emulation); ESC ends it.
  chmod +x "$work/vrk-arm64"
  starts_from_elsewhere "the arm64 .deb" "$work/vrk-arm64" "$root/usr/lib/vrk/vrk" "$root/usr/share/vrk"
  win=$(window_id VRK)
  [ "$(geometry "$win")" = 640x480 ] || fail "the arm64 demo's window is $(geometry "$win"), not 640x480"
  moved=0 brightest=0
  for _ in $(seq 300); do
    read -r moved brightest < <(picture_motion "$win" 0.5) || fail "no picture of the arm64 demo's window"
    [ "$moved" -gt 100 ] && [ "$brightest" -gt 40 ] && break
    kill -0 "$vrk_pid" 2>/dev/null || fail "the arm64 demo ended before it drew"
  done
  [ "$moved" -gt 100 ] && [ "$brightest" -gt 40 ] || fail "the arm64 demo's picture stays black or still ($moved pixels moved, brightest $brightest)"
  drew=$(seconds "$window_shown" "$(date +%s%N)")
  quit_with_escape "the arm64 demo"
  ok "the arm64 .deb's demo under emulation: its 640x480 window drew a moving picture $drew s after it came, ESC ended it"
  echo "$passed passed, 0 failed in $(($(date +%s) - started)) s"
  exit 0
fi

starts_from_elsewhere "the .deb" "$command" "$root/usr/lib/vrk/vrk" "$root/usr/share/vrk"
stop_vrk
ok "the unpacked .deb's vrk, started from another folder, asks the question and runs from /usr/share/vrk"

# --- the tarball
mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$tarball"
folder=$work/unpacked/VRK-linux-x86_64
[ "$(LD_LIBRARY_PATH='' "$folder/vrk" --version)" = "vrk $version" ] || fail "the tarball's vrk --version is not vrk $version"
LD_LIBRARY_PATH='' LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld \
  starts_from_elsewhere "the tarball" "$folder/vrk" "$folder/lib/vrk" "$folder"
cp "/proc/$vrk_pid/maps" "$work/maps"
pid=$vrk_pid
stop_vrk
# Each file the program has mapped: in its folder, on the README's list, or loaded by a library
# of the system's for its own needs. One loaded for the program or a bundled library from
# anywhere else is one the tarball lacks. SDL2, its mixer with every decoder and what they
# need, and FreeType are not on every desktop: they must come from beside the program, listed
# or not (the README's list is the packing script's own view).
python3 - "$folder" "$work/maps" "$work/ld.$pid" "$folder/README.txt" <<'PY' || fail "the tarball's program loads libraries it should carry"
import os, re, subprocess, sys
folder, maps, debug, readme = sys.argv[1] + "/", sys.argv[2], sys.argv[3], sys.argv[4]
carried = re.compile(r"lib(SDL2|SDL2_mixer|mpg123|vorbis|vorbisfile|vorbisenc|ogg|opus|opusfile|FLAC"
                     r"|modplug|fluidsynth|instpatch|sndfile|mp3lame|samplerate|freetype)[-.]")
listed = set(re.findall(r"^  (\S+\.so(?:\.[0-9.]+)?)$", open(readme).read(), re.M))
loaded = sorted({l.split(None, 5)[5].strip() for l in open(maps) if len(l.split(None, 5)) == 6
                 and re.search(r"\.so(\.|$)", l.split(None, 5)[5])})
# ld.so's account: who asked for each file, by the name it was asked under.
loader_of = {}
for m in re.finditer(r"file=(\S+) \[\d+\];\s+(?:needed|dynamically loaded) by (\S+)", open(debug).read()):
    loader_of.setdefault(m.group(1), m.group(2))
def soname(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    m = re.search(r"\(SONAME\).*\[(.*)\]", out)
    return m.group(1) if m else os.path.basename(path)
beside, from_list, for_system, wrong = [], [], [], []
for path in loaded:
    name = soname(path)
    if path.startswith(folder):
        beside.append(name)
    elif carried.match(name):
        wrong.append(f"{path}: from the system, but the tarball should carry it")
    elif name in listed or os.path.basename(path) in listed:
        from_list.append(name)
    else:
        loader = loader_of.get(name) or loader_of.get(path) or loader_of.get(os.path.basename(path))
        if loader and not loader.startswith(folder) and os.path.basename(loader) != "vrk":
            for_system.append(name)
        else:
            wrong.append(f"{path}: neither carried nor listed (asked for by {loader or 'no one ld.so names'})")
print(f"{len(beside)} beside the program, {len(from_list)} of the README's list, "
      f"{len(for_system)} loaded by system libraries for themselves ({', '.join(sorted(for_system))})")
for w in wrong:
    print(w)
missing = {"libSDL2-2.0.so.0", "libSDL2_mixer-2.0.so.0", "libmpg123.so.0", "libfreetype.so.6"} - set(beside)
for m in sorted(missing):
    print("not loaded from beside the program:", m)
sys.exit(1 if wrong or missing else 0)
PY
ok "the tarball's vrk, unpacked elsewhere, runs with LD_LIBRARY_PATH empty from its own libraries and the README's"
echo "$passed passed, 0 failed in $(($(date +%s) - started)) s"
