#!/usr/bin/env bash
# The demo's picture end to end: the real clouds binary, started from its own
# folder (it reads its four pictures from there) under the shared Xvfb server,
# read back with ImageMagick's import and driven with xdotool.
# Usage: scene_e2e.sh CASE [SCREENSHOT.png]   (cases at the bottom)
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SKY="119,187,240"  # (7/15, 11/15, 16/17) in 8 bits: every frame after the first

WORK=$(mktemp -d)
cleanup() {
  [[ -n $APP_PID ]] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$WORK" "$APP_ERR"
}
trap cleanup EXIT

ok() { echo "ok: $*"; }

shot() { import -window "$1" "$2" 2>/dev/null || fail "no screenshot of $1"; }

# Colours of a rectangle W H X Y: "r,g,b" per distinct colour, one a line.
colours_in() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -unique-colors -depth 8 txt:- |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# Mean colour of a rectangle as "r g b" (0..255, rounded).
mean_in() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage \
    -format '%[fx:round(mean.r*255)] %[fx:round(mean.g*255)] %[fx:round(mean.b*255)]\n' info:
}
# Fraction (0..1) of a rectangle's pixels that are not exactly the sky colour.
not_sky_in() {
  convert "$1" -crop "${2}x${3}+${4}+${5}" +repage -fill black -opaque "rgb($SKY)" \
    -fill white +opaque black -format '%[fx:mean]' info:
}

# Mean grey level (0..255) of the cloud band, the top 200 rows.
band_grey() {
  convert "$1" -crop 800x200+0+0 +repage -colorspace gray -format '%[fx:mean*255]' info:
}

# Escape ends the loop after the frame in progress; the program exits 0.
escape_exits_0() {
  press "$1" Escape
  wait_exit 10
  [[ $EXIT_RC == 0 ]] || fail "exit code after Escape: $EXIT_RC"
  ok "Escape exits 0"
}

# The camera is fixed while the mouse is untouched, so the picture's layout is
# known: the cloud slab fills the band above row ~230 (its lowest, farthest
# edge is there at the thickest setting), the tower's battlements reach up to
# row ~270, the pyramid stands in the middle with its top near row 360 and the
# floor fills the bottom.
case_scene() {
  use_display
  start_app --windowed
  local win
  win=$(wait_window "$TITLE")
  sleep 1.5  # a few frames, so the sky has its per-frame colour
  shot "$win" "$WORK/scene.png"
  [[ -n ${1:-} ]] && cp "$WORK/scene.png" "$1"

  # Between the clouds and the scene nothing covers the sky: exactly one colour.
  local band
  band=$(colours_in "$WORK/scene.png" 800 25 0 235)
  [[ $band == "$SKY" ]] || fail "sky band rows 235..259 is not only ($SKY): $(echo "$band" | head -5 | tr '\n' ' ')"
  ok "sky between clouds and scene is exactly ($SKY)"

  # Clouds: most of the band above is touched by the slab, some of it bright.
  local covered bright
  covered=$(not_sky_in "$WORK/scene.png" 800 200 0 0)
  awk -v f="$covered" 'BEGIN { exit !(f > 0.2) }' || fail "clouds cover only $covered of the sky band"
  bright=$(convert "$WORK/scene.png" -crop 800x200+0+0 +repage -colorspace gray -threshold 85% \
    -format '%[fx:mean]' info:)
  awk -v f="$bright" 'BEGIN { exit !(f > 0.01) }' || fail "no white clouds (bright fraction $bright)"
  ok "clouds over the scene (covered $covered, white $bright)"

  # The pyramid's flanks face sideways from the light overhead: dark stone in
  # the middle of the picture, not sky, not floor.
  read -r r g b < <(mean_in "$WORK/scene.png" 60 40 370 420)
  (( r < 110 && g < 110 && b < 110 )) || fail "no pyramid at the centre (mean $r $g $b)"
  ok "pyramid in place (mean $r $g $b)"

  # The floor's terracotta and cream tiles along the bottom: warm, not blue.
  read -r r g b < <(mean_in "$WORK/scene.png" 800 40 0 560)
  (( r > b + 30 && r > 100 )) || fail "no tiled floor along the bottom (mean $r $g $b)"
  ok "floor in place (mean $r $g $b)"

  escape_exits_0 "$win"
}

# Holding A and S steps the blending kind and the cloud texture on the third
# held frame: the cloud band's brightness changes far beyond the slow drift.
case_keys() {
  use_display
  start_app --windowed
  local win
  win=$(wait_window "$TITLE")
  sleep 1.5
  shot "$win" "$WORK/before.png"
  local before after changed=0
  before=$(band_grey "$WORK/before.png")
  sleep 0.5
  shot "$win" "$WORK/drift.png"
  local drift
  drift=$(band_grey "$WORK/drift.png")
  awk -v a="$before" -v b="$drift" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 5) }' ||
    fail "the clouds change by themselves ($before -> $drift)"

  # Each hold ends before X's key auto-repeat starts (660 ms): repeated
  # key-downs would pile up in the queue, which the frame loop drains one
  # message a frame, and hold back the Escape below. Half a second still
  # spans the three frames an action needs at a loaded machine's frame rate.
  for _ in $(seq 10); do
    xdotool mousemove --window "$win" 20 20 keydown a keydown s >/dev/null 2>&1
    sleep 0.5
    xdotool keyup a keyup s >/dev/null 2>&1
    sleep 0.3
    shot "$win" "$WORK/held.png"
    after=$(band_grey "$WORK/held.png")
    if awk -v a="$before" -v b="$after" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d > 20) }'; then
      changed=1
      break
    fi
  done
  (( changed )) || fail "holding A and S did not change the clouds (band brightness $before -> $after)"
  ok "holding A and S changes the clouds (band brightness $before -> $after; $drift half a second later without keys)"

  # The scene under the clouds stays where it was.
  local scene_before scene_after
  scene_before=$(mean_in "$WORK/before.png" 800 300 0 300)
  scene_after=$(mean_in "$WORK/held.png" 800 300 0 300)
  [[ $scene_before == "$scene_after" ]] || fail "the scene moved ($scene_before -> $scene_after)"
  ok "the scene is unchanged by the keys"

  escape_exits_0 "$win"
}

"case_${1:?case name}" "${2:-}"
