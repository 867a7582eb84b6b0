#!/usr/bin/env bash
# tools/data/make_icon.sh > vrk.svg: the desktop icon, drawn here like the rest of the data: the
# tunnel's rings narrowing toward a bend, in the demo's blues, with the particles' white glow
# where it vanishes. Scalable, so one file serves every icon size.
set -euo pipefail
awk 'BEGIN {
  size = 64; rings = 9
  print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" size "\" height=\"" size "\" viewBox=\"0 0 " size " " size "\">"
  print "<defs><radialGradient id=\"glow\"><stop offset=\"0\" stop-color=\"#ffffff\"/>" \
        "<stop offset=\"0.35\" stop-color=\"#bfe0ff\" stop-opacity=\"0.8\"/>" \
        "<stop offset=\"1\" stop-color=\"#3a7bff\" stop-opacity=\"0\"/></radialGradient></defs>"
  print "<rect width=\"" size "\" height=\"" size "\" rx=\"12\" fill=\"#040a1c\"/>"
  # Each ring a step deeper: smaller, dimmer, its centre drifting toward the bend at (39, 26).
  for (i = 0; i < rings; i++) {
    t = i / (rings - 1)
    r = 29 * (0.72 ^ i)
    cx = 32 + 7 * t * t; cy = 32 - 6 * t * t
    blue = int(255 - 150 * t); green = int(150 - 110 * t); red = int(40 - 30 * t)
    printf "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"none\" stroke=\"#%02x%02x%02x\" stroke-width=\"%.2f\"/>\n",
           cx, cy, r, red, green, blue, 3.2 * (1 - 0.8 * t)
  }
  print "<circle cx=\"39\" cy=\"26\" r=\"9\" fill=\"url(#glow)\"/>"
  print "</svg>"
}'
