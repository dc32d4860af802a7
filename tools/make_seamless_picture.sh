#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/seamless.png: one cloud texture tiled 2 x 2 as the generator makes
# it by default (its seam shows) beside the same seed made with --seamless.
# Needs a built build/clouds and ImageMagick. Usage: tools/make_seamless_picture.sh [SEED]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seed=${1:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kind in plain seamless; do
  flags=(); [[ $kind == seamless ]] && flags=(--seamless)
  "$root/build/clouds" --export-clouds "$work/$kind" --seed "$seed" --as-uploaded "${flags[@]}"
  convert "$work/$kind/cloud-0.png" -background '#4477bb' -alpha remove -alpha off "$work/$kind.png"
  montage "$work/$kind.png" "$work/$kind.png" "$work/$kind.png" "$work/$kind.png" \
    -tile 2x2 -geometry +0+0 "$work/$kind-tiled.png"
done
montage -label 'default' "$work/plain-tiled.png" -label '--seamless' "$work/seamless-tiled.png" \
  -tile 2x1 -geometry +12+12 -pointsize 18 "$root/docs/seamless.png"
