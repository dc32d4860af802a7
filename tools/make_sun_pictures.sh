#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/sun.png from the program's own frames: the scene under a high
# sun, under a low western sun, and the sky view with the sun, side by side.
# Needs a built build/clouds and ImageMagick. Usage: tools/make_sun_pictures.sh [SEED]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seed=${1:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shoot() {  # NAME OPTIONS...
  local name=$1
  shift
  (cd "$root/build" && ./clouds --headless --frames 3 --seed "$seed" "$@" --screenshot "$work/$name.png")
}
shoot noon --sun=200,65
shoot low --sun=250,10
shoot sky --sun=200,35 --view sky
montage -label '--sun=200,65' "$work/noon.png" -label '--sun=250,10' "$work/low.png" \
  -label '--sun=200,35 --view sky' "$work/sky.png" -tile 3x1 -geometry 400x300+8+8 -pointsize 16 \
  -depth 8 -alpha off "$root/docs/sun.png"
