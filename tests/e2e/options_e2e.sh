#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run options on a real X display (the shared Xvfb server): the window's
# size, a screenshot of a window, the frame-rate title, SIGTERM during a
# windowed run, the key R, and records of a window.
# Usage: options_e2e.sh CASE   (cases at the bottom)
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state),
# X11_CLOSE (the WM_DELETE_WINDOW helper).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SKY="119,187,240"  # every frame after the first

use_work_dir

drawable_size() {  # "WxH" of a window
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h}'
}

pixel_of() {  # pixel_of FILE X Y -> "r,g,b"
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

case_size() {
  use_display
  start_app --windowed --size 640x360 --frames 100000
  local win
  win=$(wait_window "$TITLE")
  [[ $(drawable_size "$win") == 640x360 ]] || fail "drawable size $(drawable_size "$win"), not 640x360"
  ok "--size 640x360 gives a 640x360 drawable area"
  escape_exits_0 "$win"

  # Larger than the screen (1280x1024): refused before any window opens.
  local rc=0 err
  err=$("$CLOUDS_BIN" --windowed --size 1281x600 2>&1 >/dev/null) || rc=$?
  [[ $rc == 2 && $err == *"larger than the screen (1280x1024)"* ]] || fail "--size 1281x600: rc $rc, '$err'"
  ok "--size larger than the screen: exit 2, '$err'"
}

# A windowed run ended by Escape, by --frames, by SIGTERM and by the close box
# leaves its last frame: the sky where the fixed camera shows only sky, and
# the scene below.
case_screenshot() {
  use_display
  local how
  for how in escape frames sigterm close; do
    local shot="$WORK/$how.png"
    case $how in
      escape) start_app --windowed --screenshot "$shot" --verbose ;;
      frames) start_app --windowed --screenshot "$shot" --frames 4 ;;
      sigterm | close) start_app --windowed --screenshot "$shot" --verbose ;;
    esac
    if [[ $how != frames ]]; then
      local win
      win=$(wait_window "$TITLE")
      wait_text "$APP_ERR" "first frame shown"
      # The first frame clears with the start-up colour: the run is ended
      # once a later one is on screen, or a fast stop would keep the first.
      wait_sky "$win"
      case $how in
        escape) press "$win" Escape ;;
        sigterm) kill -TERM "$APP_PID" ;;
        close) "$X11_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW" ;;
      esac
    fi
    wait_exit 60
    [[ $EXIT_RC == 0 ]] || fail "$how: exit code $EXIT_RC"
    [[ $(identify -format '%wx%h %[channels]' "$shot") == "800x600 srgb" ]] ||
      fail "$how: screenshot is $(identify -format '%wx%h %[channels]' "$shot")"
    [[ $(pixel_of "$shot" 40 245) == "$SKY" ]] || fail "$how: sky pixel $(pixel_of "$shot" 40 245)"
    [[ $(pixel_of "$shot" 400 590) != "$SKY" ]] || fail "$how: no floor at the bottom"
    ok "$how: the last frame written with sky and floor"
  done
  [[ $(find "$WORK" -name '.*' -type f | wc -l) == 0 ]] || fail "temporary files left in $WORK"
}

case_fps_title() {
  use_display
  start_app --windowed --fps >"$WORK/out"
  local win
  win=$(wait_window "$TITLE")
  wait_text "$WORK/out" "^fps [1-9]"
  local title
  title=$(xprop -id "$win" _NET_WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p')
  [[ $title =~ ^"$TITLE - FPS ["[1-9][0-9]*"]"$ ]] || fail "title '$title'"
  ok "title '$title', stdout '$(head -1 "$WORK/out")'"
  escape_exits_0 "$win"
}

case_key_r() {
  use_display
  start_app --windowed --verbose --seed 5
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  xdotool mousemove --window "$win" 20 20 >/dev/null 2>&1
  xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
  xdotool keydown r
  wait_text "$APP_ERR" "(key R)"
  xdotool keyup r
  grep -q "seed 5 (start)" "$APP_ERR" || fail "start seed not said"
  ok "R: $(grep '(key R)' "$APP_ERR")"
  escape_exits_0 "$win"
  [[ $(grep -c '(key R)' "$APP_ERR") == 1 ]] || fail "one press made $(grep -c '(key R)' "$APP_ERR") skies"
}

# Twenty quick taps of R, faster than the skies are made: each tap takes a
# seed of its own (said with --verbose), the frames go on, and the sky of the
# last tap is the one on screen at the end (P names the sky on screen).
case_key_r_taps() {
  use_display
  local saves="$WORK/saves"
  start_app --windowed --verbose --seed 5 --cloud-size 1024 --save-dir "$saves"
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  press "$win" r r r r r r r r r r r r r r r r r r r r
  taps_said() { [[ $(grep -c '(key R)' "$APP_ERR") -ge 20 ]]; }
  wait_until 60 "twenty seeds said for twenty taps of R" taps_said
  local last
  last=$(grep '(key R)' "$APP_ERR" | tail -1 | sed -n 's/.*seed \([0-9]*\) (key R).*/\1/p')
  [[ $(grep '(key R)' "$APP_ERR" | sort -u | wc -l) == 20 ]] || fail "the taps' seeds repeat: $(grep '(key R)' "$APP_ERR")"
  # P until the save is of the last tap's sky: while that sky is still being
  # made, a save names the one on screen. Each P says on stderr what it wrote.
  local asked=0
  words() { [[ $(grep -c 'clouds: saved \|clouds: not saved' "$APP_ERR") -ge $asked ]]; }
  save_of_last() {
    asked=$((asked + 1))
    press "$win" p
    wait_until 60 "the word of P number $asked on stderr" words
    [[ -s $saves/clouds-$last-frame.png ]]
  }
  wait_until 120 "a save of the last tap's sky (seed $last)" save_of_last
  ok "20 taps of R: 20 seeds, the last ($last) on screen"
  escape_exits_0 "$win"
  [[ $(grep -c '(key R)' "$APP_ERR") == 20 ]] || fail "20 taps said $(grep -c '(key R)' "$APP_ERR") seeds"
}

# Records from a window: an animated WebP ended by Escape (whatever frames
# were drawn, at the window's size), three PNG frames from --frames, and no
# folder for a run refused for its size.
case_record() {
  use_display
  start_app --windowed --size 320x240 --verbose --view sky --record "$WORK/sky.webp"
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  escape_exits_0 "$win"
  local info
  info=$(webpinfo -summary "$WORK/sky.webp") || fail "the record does not read: $info"
  grep -q "Canvas size 320 x 240" <<<"$info" || fail "not 320 x 240: $info"
  grep -qE "Number of frames: [1-9]" <<<"$info" || fail "no frame: $info"
  ok "WebP record: $(grep 'Number of frames' <<<"$info")"

  start_app --windowed --frames 3 --record "$WORK/frames/"
  wait_exit 60
  [[ $EXIT_RC == 0 ]] || fail "exit code $EXIT_RC"
  [[ $(cd "$WORK/frames" && echo *) == "frame-00000.png frame-00001.png frame-00002.png" ]] ||
    fail "frames: $(ls -A "$WORK/frames")"
  [[ $(pixel_of "$WORK/frames/frame-00002.png" 40 245) == "$SKY" ]] || fail "the last frame shows no sky"
  ok "PNG record: three frames"
  [[ $(find "$WORK" -name '.*' -type f | wc -l) == 0 ]] || fail "temporary files left in $WORK"

  # A run refused before its first frame makes no folder for the record.
  local rc=0 err
  err=$("$CLOUDS_BIN" --windowed --size 1281x600 --record "$WORK/big/frames/" 2>&1 >/dev/null) || rc=$?
  [[ $rc == 2 && $err == *"larger than the screen"* ]] || fail "--size 1281x600 with a record: rc $rc, '$err'"
  [[ ! -e $WORK/big ]] || fail "a refused record left the folder $WORK/big"
  ok "a record refused for its size leaves no folder"
}

"case_${1:?case name}"
