#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo's picture end to end: the real clouds binary, started from its own
# folder (it reads its four pictures from there) under the shared Xvfb server,
# read back with ImageMagick's import and driven with xdotool.
# Usage: scene_e2e.sh CASE [SCREENSHOT.png]   (cases at the bottom)
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_work_dir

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

# band_differs WIN REF OUT: a new screenshot of WIN (kept as OUT) whose cloud
# band differs from that of REF at all.
band_differs() {
  shot "$1" "$3"
  convert "$2" -crop 800x200+0+0 +repage "$WORK/band_ref.png"
  convert "$3" -crop 800x200+0+0 +repage "$WORK/band_new.png"
  # compare's status says whether they differ (0 alike, 1 different, 2 error).
  local rc=0
  compare -metric AE "$WORK/band_ref.png" "$WORK/band_new.png" null: 2>/dev/null || rc=$?
  ((rc == 1))
}

# band_grey_moved WIN GREY OUT: a new screenshot of WIN (kept as OUT) whose
# band's mean grey lies more than 20 levels from GREY.
band_grey_moved() {
  shot "$1" "$3"
  awk -v a="$2" -v b="$(band_grey "$3")" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d > 20) }'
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
  wait_sky "$win"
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
  wait_sky "$win"
  shot "$win" "$WORK/before.png"
  local before after drift
  before=$(band_grey "$WORK/before.png")
  # The clouds drift a little every frame: once the band has moved at all,
  # frames have passed, and it must not have changed much by itself.
  wait_until 60 "cloud drift" band_differs "$win" "$WORK/before.png" "$WORK/drift.png"
  drift=$(band_grey "$WORK/drift.png")
  awk -v a="$before" -v b="$drift" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d < 5) }' ||
    fail "the clouds change by themselves ($before -> $drift)"

  # Held, A and S act on the third frame and every tenth after: the band's
  # brightness soon changes far beyond the drift. Their auto-repeats merge in
  # the queue, so holding them does not hold back the Escape below.
  xdotool mousemove --window "$win" 20 20 >/dev/null 2>&1
  xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  xdotool keydown a keydown s >/dev/null 2>&1
  wait_until 60 "change of the clouds while A and S are held" band_grey_moved "$win" "$before" "$WORK/held.png"
  xdotool keyup a keyup s >/dev/null 2>&1
  after=$(band_grey "$WORK/held.png")
  ok "holding A and S changes the clouds (band brightness $before -> $after; $drift with no key)"

  # The scene under the clouds stays where it was.
  local scene_before scene_after
  scene_before=$(mean_in "$WORK/before.png" 800 300 0 300)
  scene_after=$(mean_in "$WORK/held.png" 800 300 0 300)
  [[ $scene_before == "$scene_after" ]] || fail "the scene moved ($scene_before -> $scene_after)"
  ok "the scene is unchanged by the keys"

  escape_exits_0 "$win"
}

# Hold A and S, press Alt, let them go (then Alt): from then on neither steps
# again. A key let go with Alt held used to stay down for the program, which
# then went on stepping every tenth frame until the key was pressed again.
# A's blending kinds show far above the clouds' drift: the white clouds of
# kind 0 turn dark at the first step (kinds 1, 2 and 3 are dark, 4 white
# again), so any three steps in a row pass a kind far from where they began.
# On a fast machine the keys may step more than once before the screenshot
# sees the first step and the release arrives, so the band is judged against
# the kind it holds once the release has been taken, not against kind 1.
# How long the first step took (three frames or more) sets how long to watch,
# whatever the frame rate.
case_alt_release() {
  use_display
  start_app --windowed
  local win
  win=$(wait_window "$TITLE")
  wait_sky "$win"
  trap 'xdotool keyup a keyup s keyup alt >/dev/null 2>&1 || true; cleanup' EXIT
  shot "$win" "$WORK/before.png"
  local white dark start took
  white=$(band_grey "$WORK/before.png")

  xdotool mousemove --window "$win" 20 20 >/dev/null 2>&1
  xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  start=$(now_ms)
  xdotool keydown a keydown s >/dev/null 2>&1
  wait_until 60 "first step while A and S are held" band_grey_moved "$win" "$white" "$WORK/held.png"
  took=$(($(now_ms) - start))
  xdotool keydown alt keyup a keyup s keyup alt >/dev/null 2>&1
  dark=$(band_grey "$WORK/held.png")
  ok "held, A and S stepped after $took ms (band brightness $white -> $dark)"

  # The loop takes one message a frame: the release has been taken once the
  # four key messages (and a folded repeat or two) have had a frame each.
  # Every frame moves the drifting band, so each new picture is a new frame.
  local frames
  shot "$win" "$WORK/settled.png"
  for frames in 1 2 3 4 5 6; do
    wait_until 60 "frame $frames after the release" band_differs "$win" "$WORK/settled.png" "$WORK/next.png"
    mv "$WORK/next.png" "$WORK/settled.png"
  done
  local settled
  settled=$(band_grey "$WORK/settled.png")

  # Held on, the keys would step three more times within 33 frames: watch
  # for eleven times as long as three frames took (which includes a
  # screenshot's time, so it is more), from 8 s to 40 s.
  local watch=$((took * 11)) shots=0 grey
  ((watch > 8000)) || watch=8000
  ((watch < 40000)) || watch=40000
  local end=$(($(now_ms) + watch))
  while (($(now_ms) < end || shots < 10)); do
    shot "$win" "$WORK/after.png"
    grey=$(band_grey "$WORK/after.png")
    shots=$((shots + 1))
    awk -v w="$white" -v d="$dark" -v s="$settled" -v g="$grey" \
      'BEGIN { a = g - s; if (a < 0) a = -a; b = d - w; if (b < 0) b = -b; exit !(a <= b / 2) }' ||
      fail "A let go with Alt held went on stepping (band $white -> $dark when first stepped, $settled once let go, then $grey)"
  done
  ok "A and S let go with Alt held: the clouds stay as they were let go for $watch ms ($shots screenshots, band $settled -> $grey)"

  escape_exits_0 "$win"
}

"case_${1:?case name}" "${2:-}"
