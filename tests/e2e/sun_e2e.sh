#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sun on a real X display (the shared Xvfb server): the key L turns it on
# and off; P under the sun saves a lit frame whose recipe draws it again, and
# lit clouds that are the export's with --sun, their density the unlit
# export's byte for byte; the panel's azimuth slider moves the shadows.
# Usage: sun_e2e.sh CASE   (cases at the bottom)
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_work_dir

differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
recipe_of() { identify -verbose "$1" | sed -n 's/^ *clouds-recipe: //p'; }

# The point that shows only sky: the flat colour without the sun, the sky's
# gradient with it.
sky_not_flat() { local p; p=$(pixel_at "$1" 40 245); [[ -n $p && $p != "$SKY" ]]; }

case_key_l() {
  use_display
  start_app --windowed --verbose --seed 5
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  wait_sky "$win"
  # Held until it acts (a press acts on its third frame), then let go.
  xdotool mousemove --window "$win" 20 20 >/dev/null 2>&1
  xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  xdotool keydown l
  wait_until 60 "the sun's sky after L" sky_not_flat "$win"
  xdotool keyup l
  ok "L turns the sun on: the sky at (40, 245) is $(pixel_at "$win" 40 245)"
  xdotool keydown l
  wait_sky "$win"
  xdotool keyup l
  ok "L again turns it off: the flat sky colour is back"
  escape_exits_0 "$win"
}

case_save_lit() {
  use_display
  local saves=$WORK/saves
  start_app --windowed --verbose --seed 21 --sun=250,15 --save-dir "$saves"
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  wait_until 60 "the sun's sky" sky_not_flat "$win"
  press "$win" p
  all_saved() { [[ -s $saves/clouds-21-cloud-2.png ]]; }
  wait_until 60 "the files of P" all_saved
  local recipe f
  for f in frame cloud-0 cloud-1 cloud-2; do
    recipe=$(recipe_of "$saves/clouds-21-$f.png")
    [[ $recipe == *"--sun=250,15"* ]] || fail "clouds-21-$f.png: recipe '$recipe' names no sun"
  done
  recipe=$(recipe_of "$saves/clouds-21-frame.png")
  (cd "$(dirname "$CLOUDS_BIN")" &&
    "$CLOUDS_BIN" --recipe "$saves/clouds-21-frame.png" --headless --frames 1 --screenshot "$WORK/again.png") ||
    fail "--recipe of the saved frame did not run"
  [[ $(differing "$saves/clouds-21-frame.png" "$WORK/again.png") == 0 ]] ||
    fail "the saved lit frame's recipe '$recipe' draws another frame"
  ok "P saves a lit frame; its recipe '$recipe' draws it again"
  escape_exits_0 "$win"

  # The clouds on screen are the export's with the same sun; without the sun
  # the colours differ and the density does not.
  "$CLOUDS_BIN" --export-clouds "$WORK/lit" --seed 21 --sun=250,15
  "$CLOUDS_BIN" --export-clouds "$WORK/unlit" --seed 21
  local i
  for i in 0 1 2; do
    [[ $(differing "$WORK/lit/cloud-$i.png" "$saves/clouds-21-cloud-$i.png") == 0 ]] ||
      fail "cloud $i on screen is not the lit export's"
    [[ $(recipe_of "$WORK/lit/cloud-$i.png") == *"--sun=250,15"* ]] || fail "the lit export's recipe names no sun"
    [[ $(differing "$WORK/lit/cloud-$i.png" "$WORK/unlit/cloud-$i.png") != 0 ]] || fail "cloud $i is not lit"
    convert "$WORK/lit/cloud-$i.png" -alpha extract gray:"$WORK/lit-$i.alpha"
    convert "$WORK/unlit/cloud-$i.png" -alpha extract gray:"$WORK/unlit-$i.alpha"
    cmp -s "$WORK/lit-$i.alpha" "$WORK/unlit-$i.alpha" || fail "cloud $i: the lit density differs from the unlit"
  done
  ok "the saved clouds are the lit export's; the density is the unlit export's byte for byte"
}

# The panel's sun sliders move the shadows: with the drift paused the floor
# stays as it is, until the azimuth slider is clicked. (A directional light
# lights the flat floor alike from every azimuth, so what changes there is
# where the shadows fall.) The panel's layout is fixed: its window sits at
# (10, 10) with Dear ImGui's default style and font.
PAUSE=(288 337)
AZIMUTH_AT=(40 474)
FLOOR="470x100+330+490"  # a piece of floor right of the panel

floor_of() { import -window "$1" -crop "$FLOOR" +repage "$2" 2>/dev/null; }
floor_still() {  # the floor now is the picture $2
  floor_of "$1" "$WORK/floor_now.png"
  [[ $(differing "$WORK/floor_now.png" "$2") == 0 ]]
}
floor_moved() { ! floor_still "$@"; }

case_panel_sliders() {
  use_display
  start_app --windowed --verbose --panel --seed 8 --sun=200,50
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  wait_until 60 "the sun's sky" sky_not_flat "$win"
  xdotool mousemove --window "$win" "${PAUSE[@]}" click 1 >/dev/null 2>&1
  # Paused once two shots in a row, of two polls, show the same floor; the
  # last shot is the still floor.
  rm -f "$WORK/floor_a.png"
  paused() {
    floor_of "$win" "$WORK/floor_now.png"
    if [[ -f $WORK/floor_a.png && $(differing "$WORK/floor_now.png" "$WORK/floor_a.png") == 0 ]]; then
      return 0
    fi
    mv "$WORK/floor_now.png" "$WORK/floor_a.png"
    return 1
  }
  wait_until 60 "the drift paused" paused
  ok "Pause holds the floor still"
  xdotool mousemove --window "$win" "${AZIMUTH_AT[@]}" click 1 >/dev/null 2>&1
  wait_until 60 "the shadows moved by the azimuth slider" floor_moved "$win" "$WORK/floor_a.png"
  ok "the azimuth slider moves the shadows on the floor"
  escape_exits_0 "$win"
}

"case_${1:?case name}"
