#!/usr/bin/env bash
# tools/pack/pack_linux.sh BUILD DIST [ARCH]: the Linux demo as users install it, for ARCH (amd64
# or arm64, Debian's names; the machine's own by default). Builds the demo in Release in BUILD
# (VRK_JOBS jobs, default 2), cross-compiled for an architecture not the machine's (arm64 on an
# amd64 machine, cmake/linux-aarch64.cmake, with the arm64 libraries installed beside the
# machine's own), then packs into DIST/:
#   vrk_VERSION_ARCH.deb       the program in /usr/lib/vrk, its data in /usr/share/vrk/Data,
#                              the vrk command in /usr/games (Debian's place for games and
#                              demos), a desktop entry with its icon, the manual page;
#                              Depends as dpkg-shlibdeps reads them off the program
#   VRK-linux-MACHINE.tar.gz   (x86_64 or aarch64) one folder: the vrk command, the program with the libraries not
#                              found on every desktop beside it in lib/ (run path $ORIGIN),
#                              Data/ and README.txt
# The version is the one `vrk --version` prints, which CMake's project() gives it. A program
# of another architecture is asked through qemu-user (qemu-aarch64-static), as is its loader
# for the libraries it loads.
set -euo pipefail
usage="usage: tools/pack/pack_linux.sh BUILD DIST [amd64|arm64]"
build=${1:?$usage}
dist=${2:?$usage}
arch=${3:-$(dpkg --print-architecture)}
build=$(realpath -m "$build")
dist=$(realpath -m "$dist")
cd "$(dirname "$0")/../.."
source=$PWD
linux=$source/tools/pack/linux
data_files=(Data/kina.bmp Data/Kalo4.bmp Data/Particle.bmp Data/Zorbel_quant_ivemaxo.mp3)
maintainer="VRK developers <vrk@example.org>"
# Not shared libraries the program links, so dpkg-shlibdeps cannot see them: the bold face
# fontconfig finds for the text, and the X core fonts SDL's message boxes draw with.
recommends="fonts-liberation2 | fonts-liberation, xfonts-base"
# What each architecture is called by the kernel (uname -m) and the GNU tools, and its loader.
case "$arch" in
  amd64) machine=x86_64 loader=/lib64/ld-linux-x86-64.so.2 ;;
  arm64) machine=aarch64 loader=/lib/ld-linux-aarch64.so.1 ;;
  *) echo "pack_linux: no packages for \"$arch\": the architectures are amd64 and arm64" >&2; exit 2 ;;
esac
triplet=$machine-linux-gnu
tarball_folder=VRK-linux-$machine
# The machine's own programs run as they are; another architecture's through qemu-user, and
# its binary tools (strip, objdump) are the cross ones.
emulator=()
tools_prefix=""
toolchain=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  emulator=("qemu-$machine-static")
  tools_prefix=$triplet-
  toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/linux-$machine.cmake")
  [ -f "${toolchain[0]#*=}" ] || { echo "pack_linux: no cross-building from $(dpkg --print-architecture) to $arch (no ${toolchain[0]#*=})" >&2; exit 2; }
  command -v "${emulator[0]}" >/dev/null ||
    { echo "pack_linux: ${emulator[0]} (package qemu-user-static) is needed to ask the $arch program" >&2; exit 1; }
  [ -e "$loader" ] ||
    { echo "pack_linux: no $arch C library ($loader): install libc6:$arch (dpkg --add-architecture $arch)" >&2; exit 1; }
fi

# The libraries taken from the system as they are, by soname: the C library and the compiler's
# runtime, GL, X11 and Wayland, the sound servers' and the session's own, and the few basics
# every desktop's toolkits load anyway. Fontconfig too: the system's reads the system's own
# configuration and cache. Everything else the program needs goes beside it in the tarball.
system_libraries='^(ld-linux-(x86-64\.so\.2|aarch64\.so\.1)|lib(c|m|dl|pthread|rt|resolv)\.so\.[0-9]+|libstdc\+\+\.so\.6|libgcc_s\.so\.1'\
'|lib(GL|GLX|GLdispatch|OpenGL|EGL|GLESv2|gbm|drm)\.so\.[0-9]+'\
'|lib(X11|X11-xcb|xcb|Xau|Xdmcp|Xext|Xcursor|Xi|Xfixes|Xrandr|Xrender|Xss|xkbcommon)\.so\.[0-9]+'\
'|libwayland-(client|cursor|egl|server)\.so\.[0-9]+|libdecor-0\.so\.0'\
'|lib(asound|pulse|pulse-simple|dbus-1|systemd|udev)\.so\.[0-9]+'\
'|lib(glib|gobject|gmodule|gio)-2\.0\.so\.0|libfontconfig\.so\.1'\
'|lib(z|lzma|zstd|lz4|bz2|png16|expat|ffi|pcre2-8|bsd|md|cap|gcrypt|gpg-error|tinfo)\.so\.[0-9]+)$'

export VRK_JOBS=${VRK_JOBS:-2}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

build_release() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" >/dev/null
  cmake --build "$build" --target vrk -j "$VRK_JOBS"
}

# The launcher made from tools/pack/linux/vrk.in: DATA (the folder holding Data/) and PROGRAM, both
# relative to the launcher's own folder.
write_launcher() {  # OUT DATA PROGRAM
  sed -e "s|@DATA@|$2|" -e "s|@PROGRAM@|$3|" "$linux/vrk.in" >"$1"
  chmod 0755 "$1"
}

install_data() {  # FOLDER: gets Data/ with the demo's files
  install -d -m 0755 "$1/Data"
  install -m 0644 "${data_files[@]}" "$1/Data/"
}

# The program without its symbols, as packages ship programs.
install_program() {  # OUT
  install -m 0755 "$build/vrk" "$1"
  "${tools_prefix}strip" --strip-unneeded --remove-section=.comment --remove-section=.note "$1"
}

stage_deb() {  # ROOT
  local root=$1
  install -d -m 0755 "$root/DEBIAN" "$root/usr/games" "$root/usr/lib/vrk" "$root/usr/share/vrk" \
    "$root/usr/share/applications" "$root/usr/share/icons/hicolor/scalable/apps" \
    "$root/usr/share/man/man6" "$root/usr/share/doc/vrk"
  install_program "$root/usr/lib/vrk/vrk"
  install_data "$root/usr/share/vrk"
  write_launcher "$root/usr/games/vrk" ../share/vrk ../lib/vrk/vrk
  install -m 0644 "$linux/vrk.desktop" "$root/usr/share/applications/vrk.desktop"
  tools/data/make_icon.sh >"$root/usr/share/icons/hicolor/scalable/apps/vrk.svg"
  sed "s/@VERSION@/$version/" "$linux/vrk.6.in" | gzip -9n >"$root/usr/share/man/man6/vrk.6.gz"
  install -m 0644 "$linux/copyright" "$root/usr/share/doc/vrk/copyright"
  write_changelog | gzip -9n >"$root/usr/share/doc/vrk/changelog.gz"
  chmod 0644 "$root/usr/share/icons/hicolor/scalable/apps/vrk.svg" "$root"/usr/share/man/man6/vrk.6.gz \
    "$root/usr/share/doc/vrk/changelog.gz"
  write_control "$root" >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
}

write_changelog() {
  cat <<TEXT
vrk ($version) unstable; urgency=medium

  * Built from the VRK sources at $(git rev-parse --short HEAD 2>/dev/null || echo "an unknown commit").

 -- $maintainer  $(date -R -u -d "@$SOURCE_DATE_EPOCH")
TEXT
}

# Depends: zenity, through which SDL asks the start question on Wayland, and what dpkg-shlibdeps finds for the program's libraries, from the packages that
# hold them here. It wants a source package's control file: a stand-in one.
shlib_depends() {  # PROGRAM
  local program
  program=$(realpath "$1")
  local src
  src=$(mktemp -d)
  mkdir "$src/debian"
  printf 'Source: vrk\n\nPackage: vrk\nArchitecture: any\n' >"$src/debian/control"
  (cd "$src" && DEB_HOST_ARCH=$arch DEB_HOST_GNU_TYPE=$triplet DEB_HOST_MULTIARCH=$triplet dpkg-shlibdeps -O "$program") | sed -n 's/^shlibs:Depends=//p'
  rm -rf "$src"
}

write_control() {  # ROOT
  local depends
  depends=$(shlib_depends "$1/usr/lib/vrk/vrk")
  [ -n "$depends" ] || { echo "pack_linux: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
  cat <<TEXT
Package: vrk
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$1" | cut -f1)
Depends: $depends, zenity
Recommends: $recommends
Section: games
Priority: optional
Description: self-running audiovisual demo
 VRK opens an OpenGL window, waits ten seconds, starts its song and plays a
 fixed 92-second timeline of effects in time with the music: lyric lines, a
 rolling tunnel, a figure made of font glyphs, a burst of particles, a cycling
 light, a ring of letters and two closing captions.
 .
 It runs fullscreen at 640x480 or in a window. ESC ends it, F1 switches
 between fullscreen and the window.
TEXT
}

# What the loader of PROGRAM's architecture loads for it, as ldd lists it, from this machine's
# libraries of that architecture.
loader_list() {  # PROGRAM
  "${emulator[@]}" "$loader" --list "$1"
}

# The libraries PROGRAM needs that are not the system's, its own and theirs, by soname; each
# with the file this machine's loader resolves it to ("SONAME PATH" lines). A system library's
# own needs stay the system's business.
bundled_libraries() {  # PROGRAM
  local resolved queue=() done=" " soname path
  resolved=$(loader_list "$1" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
  needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
  mapfile -t queue < <(needed "$1")
  while [ "${#queue[@]}" -gt 0 ]; do
    soname=${queue[0]}
    queue=("${queue[@]:1}")
    [[ $done == *" $soname "* ]] && continue
    done+="$soname "
    [[ $soname =~ $system_libraries ]] && continue
    path=$(awk -v s="$soname" '$1 == s { print $2; exit }' <<<"$resolved")
    [ -n "$path" ] || { echo "pack_linux: $soname is not found on this machine" >&2; exit 1; }
    echo "$soname $path"
    mapfile -t -O "${#queue[@]}" queue < <(needed "$path")
  done
}

stage_tarball() {  # FOLDER
  local folder=$1 soname path
  install -d -m 0755 "$folder/lib"
  install_program "$folder/lib/vrk"
  install_data "$folder"
  write_launcher "$folder/vrk" . lib/vrk
  # Each library under its soname, the name the loader asks for; each finds the others
  # beside it through its own run path, as the program does.
  while read -r soname path; do
    install -m 0644 "$path" "$folder/lib/$soname"
    patchelf --set-rpath '$ORIGIN' "$folder/lib/$soname"
  done < <(bundled_libraries "$build/vrk")
  patchelf --set-rpath '$ORIGIN' "$folder/lib/vrk"
  write_tarball_readme "$folder" >"$folder/README.txt"
}

# The newest version of a symbol set (GLIBC, GLIBCXX) the program and its libraries ask for.
newest_symbol_version() {  # FOLDER SET
  "${tools_prefix}objdump" -T "$1"/lib/* 2>/dev/null | grep -o "$2_[0-9.]*" | sed "s/^$2_//" | sort -V | tail -n 1
}

# What the staged program loads from the system: the sonames ldd resolves outside FOLDER.
system_sonames() {  # FOLDER
  loader_list "$1/lib/vrk" | awk -v f="$1/" '$2 == "=>" && index($3, f) != 1 { print $1 } $1 ~ /^\/.*ld-linux/ { n = split($1, p, "/"); print p[n] }' | sort -u
}

# What SDL opens by itself while it runs, where the system has it (sound servers, GL, Vulkan,
# udev): the names compiled into the bundled SDL, other than the libraries already listed.
sdl_runtime_sonames() {  # FOLDER
  strings -a "$1/lib/libSDL2-2.0.so.0" | grep -E '^lib[A-Za-z0-9_+-]+[A-Za-z0-9_.+-]*\.so\.[0-9]+$' | sort -u |
    while read -r soname; do
      [ -e "$1/lib/$soname" ] || grep -qxF "$soname" <<<"$2" || echo "$soname"
    done
}

write_tarball_readme() {  # FOLDER
  local listed
  listed=$(system_sonames "$1")
  cat <<TEXT
VRK $version - a self-running demo with music, for 64-bit Linux on $machine

Starting it
  Unpack the whole $tarball_folder folder anywhere and start ./vrk in it (from a terminal
  or a file manager). It starts the program in lib/ from this folder, where it reads its
  pictures and its song from Data/. Nothing is installed and nothing is written to disk.
  ./vrk --version prints the version.

What happens
  The demo asks "Would you like to run in fullscreen mode?". Yes switches the screen to
  640x480; No opens a window with a 640x480 picture. After ten seconds the song starts and
  the effects play in time with it for 92 seconds; then the last picture stays.

Keys
  ESC      ends the demo
  F1       switches between fullscreen and the window; the song goes on
  Hold a key for a moment rather than tapping it.

What it needs
  A current distribution's desktop session (X11 or Wayland) with an OpenGL 1.x driver (any
  Mesa driver offers it); on Wayland, zenity for the start question; the GNU C
  library $(newest_symbol_version "$1" GLIBC) or newer; the GNU C++ library with the symbols of
  GLIBCXX_$(newest_symbol_version "$1" GLIBCXX) or newer (any distribution of 2022 or later has both).
  Text uses a bold sans face found through fontconfig (Arial, or Liberation Sans Bold).
  Its X11 message boxes need the X core fonts. Without a sound device it plays in silence.

  lib/ holds the program with SDL2, SDL2_mixer and its decoders, FreeType, GLU and what they
  need, found there through the program's run path (\$ORIGIN): LD_LIBRARY_PATH is not needed.

Loaded from the system (as ldd lists them)
$(sed 's/^/  /' <<<"$listed")

Opened by SDL while it runs, where the system has them
$(sdl_runtime_sonames "$1" "$listed" | sed 's/^/  /')

  The GL driver the system chooses loads its own libraries besides.
TEXT
}

pack_deb() {
  local root=$stage/deb
  stage_deb "$root"
  local deb
  deb=$dist/vrk_${version}_$arch.deb
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$deb: $(stat -c %s "$deb") bytes"
}

pack_tarball() {
  local folder=$stage/$tarball_folder
  stage_tarball "$folder"
  local tarball=$dist/$tarball_folder.tar.gz
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -cf - "$tarball_folder" | gzip -9n >"$tarball"
  echo "$tarball: $(stat -c %s "$tarball") bytes"
}

build_release
version=$("${emulator[@]}" "$build/vrk" --version | sed -n 's/^vrk \([0-9][0-9A-Za-z.+~]*\)$/\1/p')
[ -n "$version" ] || { echo "pack_linux: $build/vrk --version printed no version" >&2; exit 1; }
mkdir -p "$dist"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022
pack_deb
pack_tarball
