#!/usr/bin/env bash
# tools/bench/bench_page.sh [WEB_BUILD] [HIDDEN_SECONDS]: what the page costs a viewer's machine in
# Debian's Chromium, headless (tests/web/page_bench.js): over the particle burst the deadlines
# met and the share of a core its waits take, then the renderer's CPU while the page is hidden.
# Build the page first (./run web); measure on an idle machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
web=${1:-build/web}
[ -f "$web/page/vrk.wasm" ] || { echo "no page in $web/page: build it with ./run web" >&2; exit 1; }
if ! cmp -s tests/web/package-lock.json tests/web/node_modules/.vrk-installed-lock; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null)
  cp tests/web/package-lock.json tests/web/node_modules/.vrk-installed-lock
fi
exec node tests/web/page_bench.js "$web/page" "${2:-20}"
