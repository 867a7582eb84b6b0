#!/bin/bash
# Builds a libFuzzer target for each image loader with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, leak checks) and runs each from its seed corpus for
# VRK_FUZZ_SECONDS (60 by default). Any crash, leak, sanitizer report or broken contract fails.
# Usage (from the project root): bash tests/fuzz.test.sh BUILD_DIR
set -eu
build=${1:?build folder}
seconds=${VRK_FUZZ_SECONDS:-60}
out=$build/fuzz
mkdir -p "$out"
command -v clang++ >/dev/null || { echo "clang++ is not installed"; exit 1; }

flags="-std=c++20 -g -O1 -I. -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer $(pkg-config --cflags sdl2 SDL2_mixer freetype2 fontconfig x11)"
libs="$(pkg-config --libs sdl2 SDL2_mixer freetype2 fontconfig x11) -lGL -lGLU -lm"
objects=()
# The shared platform code and the Linux backend it calls into (the ES 2 build's capture aside).
for source in image/*.cpp platform/*.cpp platform/sdl/*.cpp platform/posix/*.cpp; do
  [ "$source" = platform/sdl/back_buffer_capture.cpp ] && continue
  object=$out/$(echo "$source" | tr / _).o
  nice clang++ $flags -fsanitize=fuzzer-no-link -c "$source" -o "$object"
  objects+=("$object")
done

status=0
for target in dib sgi; do
  nice clang++ $flags -fsanitize=fuzzer "tests/fuzz/${target}_fuzz.cpp" "${objects[@]}" $libs \
    -o "$out/${target}_fuzz"
  corpus=$out/${target}_corpus
  rm -rf "$corpus" && mkdir -p "$corpus" && cp tests/fuzz/${target}_corpus/* "$corpus"/
  echo "== ${target}_fuzz for $seconds s"
  if ! (cd "$out" && nice ./${target}_fuzz -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=1 "${target}_corpus" 2>"${target}_fuzz.log"); then
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY|Done" "$out/${target}_fuzz.log" || true
  tail -n 3 "$out/${target}_fuzz.log"
done
exit $status
