#!/usr/bin/env bash
# tools/pack/pack_web.sh WEB OUT.zip: the page as a static host wants it, in one folder VRK-web/:
# index.html, page.js, vrk.js, vrk.wasm and Data/ (the song, the textures, the baked face).
set -euo pipefail
web=${1:?usage: tools/pack/pack_web.sh WEB_BUILD OUT.zip}
out=${2:?usage: tools/pack/pack_web.sh WEB_BUILD OUT.zip}
cd "$(dirname "$0")/../.."
[ -f "$web/page/vrk.wasm" ] || { echo "pack_web: no $web/page/vrk.wasm: build it first" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$web/page" "$stage/VRK-web"
mkdir -p "$(dirname "$out")"
rm -f "$out"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$stage" && zip -qr "$out" VRK-web)
echo "$out"
