#!/bin/bash
# Builds a libFuzzer target for each image loader and for the baked face reader with clang
# (AddressSanitizer, UndefinedBehaviorSanitizer, leak checks) and runs each from its seed corpus
# for VRK_FUZZ_SECONDS (15 by default), or for VRK_FUZZ_RUNS inputs when that is set. The suite's
# 15 s replay every seed and try some 30,000 to 150,000 new inputs a target, by the machine's
# load, and reached the edge coverage of 40 s runs (150,000 to 360,000 inputs) in each target
# here. Deeper searches are for longer runs (VRK_FUZZ_SECONDS=600, VRK_FUZZ_RUNS=10000000). No input
# may allocate a block of 1 MB or more: the image fuzzers give the loaders a 64 KB ceiling, and a
# face file's blocks are bounded by its own bytes. Any crash, leak, sanitizer report, allocation
# past that or broken contract fails.
# Usage (from the project root): bash tests/fuzz.test.sh BUILD_DIR [TARGET...]
# (targets: dib sgi face; all three by default)
set -eu
build=${1:?build folder}
shift
targets=("${@:-dib sgi face}")
read -ra targets <<<"${targets[*]}"
seconds=${VRK_FUZZ_SECONDS:-15}
length=(-max_total_time="$seconds")
[ -n "${VRK_FUZZ_RUNS:-}" ] && length=(-runs="$VRK_FUZZ_RUNS")
out=$build/fuzz
mkdir -p "$out"
command -v clang++ >/dev/null || { echo "clang++ is not installed"; exit 1; }

flags="-std=c++20 -g -O1 -I. -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer $(pkg-config --cflags sdl2 SDL2_mixer freetype2 fontconfig x11 wayland-client)"
libs="$(pkg-config --libs sdl2 SDL2_mixer freetype2 fontconfig x11 wayland-client) -lGL -lGLU -lm"
# One object per source, instrumented for coverage; built once for all targets.
compile() {
  local object=$out/$(echo "$1" | tr / _).o
  [ "$object" -nt "$1" ] || nice clang++ $flags -fsanitize=fuzzer-no-link -c "$1" -o "$object"
  echo "$object"
}
image_objects=()
# The shared platform code and the Linux backend it calls into.
for source in image/*.cpp platform/*.cpp platform/sdl/*.cpp platform/posix/*.cpp; do
  image_objects+=("$(compile "$source")")
done
face_objects=("$(compile text/face_file.cpp)")

status=0
for target in "${targets[@]}"; do
  if [ "$target" = face ]; then
    objects=("${face_objects[@]}") target_libs=
  else
    objects=("${image_objects[@]}") target_libs=$libs
  fi
  nice clang++ $flags -fsanitize=fuzzer "tests/fuzz/${target}_fuzz.cpp" "${objects[@]}" $target_libs \
    -o "$out/${target}_fuzz"
  corpus=$out/${target}_corpus
  rm -rf "$corpus" && mkdir -p "$corpus" && cp tests/fuzz/${target}_corpus/* "$corpus"/
  echo "== ${target}_fuzz: ${length[*]}"
  started=$(date +%s.%N)
  if ! (cd "$out" && nice ./${target}_fuzz "${length[@]}" -timeout=20 -rss_limit_mb=2048 \
        -malloc_limit_mb=1 -print_final_stats=1 "${target}_corpus" 2>"${target}_fuzz.log"); then
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb|ERROR|SUMMARY|Done" \
    "$out/${target}_fuzz.log" || true
  echo "${target}_fuzz: $(echo "$(date +%s.%N) - $started" | bc) s"
  tail -n 3 "$out/${target}_fuzz.log"
done
exit $status
