#!/usr/bin/env bash
# tools/pack/build_web.sh NATIVE WEB: the page, built with emscripten into the folder WEB (Release),
# with the face's solid letters baked by the native build in NATIVE (its bake_face, built here
# when missing), so that the page's letters are that build's. The page ends up in WEB/page/.
set -euo pipefail
native=${1:?usage: tools/pack/build_web.sh NATIVE_BUILD WEB_BUILD}
web=${2:?usage: tools/pack/build_web.sh NATIVE_BUILD WEB_BUILD}
cd "$(dirname "$0")/../.."
jobs=${VRK_JOBS:-2}

# Debian's emscripten runs its JS optimiser under a node that does not search Debian's own
# module folder, where acorn lives.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

[ -f "$native/build.ninja" ] || cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" --target bake_face -j "$jobs" >/dev/null
mkdir -p "$web"
"$native/bake_face" "$web/face.glyphs" >/dev/null
# Configured every time: the folder may have been set up by hand with another baked face.
emcmake cmake -S . -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVRK_BAKED_FACE="$(cd "$web" && pwd)/face.glyphs" >/dev/null
cmake --build "$web" -j "$jobs"
