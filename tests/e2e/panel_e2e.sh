#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The control panel on a real X display (the shared Xvfb server), driven with
# xdotool as a user would: F1 shows it and changes the picture in its own
# region only; "New seed" changes the sky; a seed typed into its field makes
# that sky while nothing else moves (a scene key held meanwhile does nothing);
# P writes the frame and the three clouds; Back returns to the sky before; and
# once F1 hides it again, a frame's GL calls are exactly those of a run that
# never showed it (apitrace).
# Usage: panel_e2e.sh CASE   (cases at the bottom)
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state),
# CLOUDS_SOURCE_DIR (for the trace's expectations).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

use_work_dir

# Where the panel's controls are: its window sits at (10, 10) with Dear
# ImGui's default style and font, so its layout is fixed.
SEED_FIELD=(68 46)
NEW_SEED=(157 46)
BACK=(216 46)
COVER_CURVE=(27 150)
PAUSE=(288 337)
PANEL_BOX="330,570"   # the panel, with the line a save adds, lies inside (0, 0)..(330, 570)
BODY=(12 360)         # a point of the panel's dark body, near its bottom-left

click() {  # click WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" >/dev/null 2>&1
  xdotool click 1 >/dev/null 2>&1
}

shot() { import -window "$1" "$2" 2>/dev/null; }

# Whether the window $1 is dark at ($2, $3), as the panel's body is.
dark_at() {
  local rgb r g b
  rgb=$(pixel_at "$1" "$2" "$3")
  [[ -n $rgb ]] || return 1
  IFS=, read -r r g b <<<"$rgb"
  ((r < 60 && g < 60 && b < 60))
}

# Whether the window $1 shows a drawn frame: the sky at its top right is
# bright, where a window not yet drawn is black (as dark as the panel's body).
scene_drawn() {
  local rgb r g b
  rgb=$(pixel_at "$1" 700 40)
  [[ -n $rgb ]] || return 1
  IFS=, read -r r g b <<<"$rgb"
  ((b > 120))
}

# Whether the panel is on screen: its body is dark where the scene is bright.
panel_shown() { scene_drawn "$1" && dark_at "$1" "${BODY[@]}"; }
panel_hidden() { scene_drawn "$1" && ! dark_at "$1" "${BODY[@]}"; }

# The picture $1 with the panel's region blanked, as $2.
outside_panel() { convert "$1" -fill black -draw "rectangle 0,0 $PANEL_BOX" "$2"; }

# How many pixels differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# The bounding box "WxH+X+Y" of the pixels that differ between two pictures.
difference_box() { convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info:; }


# The sky outside the panel differs from the picture $2 (blanked already).
sky_differs() {
  shot "$1" "$WORK/now.png"
  outside_panel "$WORK/now.png" "$WORK/now_out.png"
  [[ $(differing "$WORK/now_out.png" "$2") != 0 ]]
}
sky_same() { ! sky_differs "$@"; }

case_workbench() {
  use_display
  local saves="$WORK/saves"
  start_app --windowed --panel --seed 5 --save-dir "$saves"
  local win
  win=$(wait_window "$TITLE")
  xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  wait_until 60 "the panel shown by --panel" panel_shown "$win"
  ok "--panel starts with the panel shown"

  # Pause the drift, so that the sky holds still and any change is ours. The
  # first frame whose button says "Go" (narrower than "Pause": the panel's
  # dark body shows where "Pause" ended) is the first of the still ones.
  click "$win" "${PAUSE[@]}"
  wait_until 60 "Go on the button after Pause" dark_at "$win" 303 337
  shot "$win" "$WORK/paused1.png"
  outside_panel "$WORK/paused1.png" "$WORK/paused1_out.png"

  # F1 hides and shows it; the picture changes in the panel's region only.
  xdotool mousemove --window "$win" 700 560 >/dev/null 2>&1
  xdotool key F1
  wait_until 60 "the panel hidden by F1" panel_hidden "$win"
  shot "$win" "$WORK/hidden.png"
  outside_panel "$WORK/hidden.png" "$WORK/hidden_out.png"
  [[ $(differing "$WORK/paused1_out.png" "$WORK/hidden_out.png") == 0 ]] || fail "the clouds moved after Pause"
  ok "Pause: the clouds stand still"
  xdotool key F1
  wait_until 60 "the panel shown again by F1" panel_shown "$win"
  shot "$win" "$WORK/shown.png"
  local box
  box=$(difference_box "$WORK/hidden.png" "$WORK/shown.png")
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no difference box ('$box')"
  local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  ((w > 100 && h > 100)) || fail "F1 changed only $box"
  ((x >= 10 && y >= 10 && x + w <= ${PANEL_BOX%,*} && y + h <= ${PANEL_BOX#*,})) ||
    fail "F1 changed pixels outside the panel: $box"
  ok "F1 shows the panel: the picture changes within $box only"

  # New seed: a new sky while the frames go on.
  outside_panel "$WORK/shown.png" "$WORK/seed5_out.png"
  click "$win" "${NEW_SEED[@]}"
  # The three new textures take the old ones' place together, between frames.
  wait_until 120 "a new sky after New seed" sky_differs "$win" "$WORK/seed5_out.png"
  cp "$WORK/now_out.png" "$WORK/newseed_out.png"
  ok "New seed changes the sky"

  # A seed typed into the field: S held meanwhile must not change the texture (the
  # keyboard is on the panel), and Enter makes the sky of that seed.
  click "$win" "${SEED_FIELD[@]}"
  xdotool keydown s
  xdotool key --delay 100 ctrl+a BackSpace 1 2 3 4 Return
  xdotool keyup s
  wait_until 120 "the sky of the typed seed" sky_differs "$win" "$WORK/newseed_out.png"

  # P: the frame and the three clouds, named after the seed.
  xdotool mousemove --window "$win" 700 560 >/dev/null 2>&1
  xdotool key p
  local f
  all_saved() { [[ -s $saves/clouds-1234-cloud-2.png ]]; }
  wait_until 60 "the files of P" all_saved
  for f in frame cloud-0 cloud-1 cloud-2; do
    [[ -s $saves/clouds-1234-$f.png ]] || fail "P wrote no clouds-1234-$f.png: $(ls "$saves")"
  done
  [[ $(identify -format '%wx%h' "$saves/clouds-1234-frame.png") == 800x600 ]] || fail "frame not 800x600"
  "$CLOUDS_BIN" --export-clouds "$WORK/export" --seed 1234
  local i
  for i in 0 1 2; do
    [[ $(differing "$WORK/export/cloud-$i.png" "$saves/clouds-1234-cloud-$i.png") == 0 ]] ||
      fail "cloud $i on screen is not seed 1234's"
  done
  ok "a typed seed makes that sky: P saved the three clouds of seed 1234"

  # Each file carries its recipe; the frame's draws that frame again as the
  # first of a headless run, pixel for pixel.
  local recipe
  for f in frame cloud-0 cloud-1 cloud-2; do
    recipe=$(identify -verbose "$saves/clouds-1234-$f.png" | sed -n 's/^ *clouds-recipe: //p')
    [[ $recipe == "clouds "*"--seed 1234"* ]] || fail "clouds-1234-$f.png: recipe '$recipe'"
  done
  recipe=$(identify -verbose "$saves/clouds-1234-frame.png" | sed -n 's/^ *clouds-recipe: //p')
  (cd "$(dirname "$CLOUDS_BIN")" &&
    "$CLOUDS_BIN" --recipe "$saves/clouds-1234-frame.png" --headless --frames 1 --screenshot "$WORK/again.png") ||
    fail "--recipe of the saved frame did not run"
  [[ $(differing "$saves/clouds-1234-frame.png" "$WORK/again.png") == 0 ]] ||
    fail "the saved frame's recipe '$recipe' draws another frame"
  ok "P's files carry recipes; '$recipe' draws the saved frame again"

  # A second P never replaces the first save.
  xdotool key p
  all_saved2() { [[ -s $saves/clouds-1234-2-cloud-2.png ]]; }
  wait_until 60 "the second save's files" all_saved2
  [[ $(ls "$saves" | wc -l) == 8 ]] || fail "two saves left $(ls "$saves")"
  ok "a second P adds clouds-1234-2-*: $(ls "$saves" | tr '\n' ' ')"

  # Back: the sky before, exactly as it was, so the held S moved nothing.
  click "$win" "${BACK[@]}"
  wait_until 120 "the sky before after Back" sky_same "$win" "$WORK/newseed_out.png"
  ok "Back returns to the sky before, pixel for pixel: nothing moved while the seed was typed"

  # The look: the cover curve makes the sky anew, and a save names it.
  click "$win" "${COVER_CURVE[@]}"
  wait_until 120 "a new sky with the cover curve" sky_differs "$win" "$WORK/newseed_out.png"
  xdotool mousemove --window "$win" 700 560 >/dev/null 2>&1
  xdotool key p
  three_saves() { [[ $(find "$saves" -name '*-cloud-2.png' | wc -l) == 3 ]]; }
  wait_until 60 "the third save's files" three_saves
  local newest
  newest=$(find "$saves" -name '*-frame.png' -newer "$saves/clouds-1234-2-frame.png")
  recipe=$(identify -verbose "$newest" | sed -n 's/^ *clouds-recipe: //p')
  [[ $recipe == *"--coverage 0.5"* ]] || fail "$(basename "$newest"): recipe '$recipe' names no coverage"
  ok "the cover curve remakes the sky; $(basename "$newest") says '$recipe'"

  escape_exits_0 "$win"
  [[ -z $(find "$(dirname "$CLOUDS_BIN")" -maxdepth 1 -name 'clouds-*.png' -newer "$WORK/hidden.png") ]] ||
    fail "P wrote into the binary's folder, not --save-dir"
}

# Shown and hidden again: a frame's GL calls are the default's once more.
case_trace() {
  command -v apitrace >/dev/null || fail "apitrace is not installed (tools/install-deps.sh installs it)"
  use_display
  [[ -n $APP_ERR ]] || APP_ERR=$(mktemp)
  (cd "$(dirname "$CLOUDS_BIN")" && exec apitrace trace -o "$WORK/clouds.trace" "$CLOUDS_BIN" --windowed) \
    >"$WORK/out" 2>"$APP_ERR" &
  APP_PID=$!
  local win
  win=$(wait_window "$TITLE")
  wait_sky "$win"
  press "$win" F1
  wait_until 60 "the panel shown by F1" panel_shown "$win"
  press "$win" F1
  wait_until 60 "the panel hidden by F1" panel_hidden "$win"
  escape_exits_0 "$win"
  apitrace dump -v --color=never --multiline=false "$WORK/clouds.trace" >"$WORK/calls" 2>"$WORK/dump.err" ||
    { cat "$WORK/dump.err" >&2; fail "apitrace dump failed"; }
  grep -q 'glDrawElements' "$WORK/calls" || fail "the trace holds no call of the panel's: it was never drawn"
  # The last two frames came after the panel was hidden: the one in which
  # the hiding F1 was let go at the latest, and Escape's.
  python3 "$CLOUDS_SOURCE_DIR/tests/e2e/frame_trace.py" "$WORK/calls" "$CLOUDS_SOURCE_DIR/tests/data/teapot.txt" \
    -2 -1 || fail "a frame after F1 hid the panel is not the default's"
  ok "after F1 hid the panel, the last two frames are the default's, call for call"
}

"case_${1:?case name}"
