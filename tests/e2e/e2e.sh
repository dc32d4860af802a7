#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end checks of the real clouds binary under the shared Xvfb server,
# driven with xdotool. Usage: e2e.sh CASE (see the cases at the bottom).
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the fixture's state
# directory), X11_CLOSE (the WM_DELETE_WINDOW helper).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

QUESTION="Video!"

screen_size() {  # prints "W H" of the screen
  xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}'
}

geometry() {  # prints "W H X Y" of a window's drawable area on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h, x, y}'
}

expect_eq() {  # expect_eq WHAT EXPECTED ACTUAL
  [[ $2 == "$3" ]] || fail "$1: expected '$2', got '$3'"
  echo "ok: $1 = $3"
}

case_answer_no() {
  use_display
  start_app
  local box
  box=$(wait_window "$QUESTION")
  press "$box" Escape  # Escape answers No
  local win
  win=$(wait_window "$TITLE")
  expect_eq "title" "$TITLE" "$(xprop -id "$win" _NET_WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p')"
  read -r w h _ _ < <(geometry "$win")
  expect_eq "drawable size" "800x600" "${w}x${h}"
  # Not resizable: the size hints pin minimum and maximum to the size.
  local hints
  hints=$(xprop -id "$win" WM_NORMAL_HINTS)
  [[ $hints == *"minimum size: 800 by 600"* && $hints == *"maximum size: 800 by 600"* ]] ||
    fail "window is resizable: $hints"
  echo "ok: not resizable"
  wait_sky "$win"  # the frame loop runs
  escape_exits_0 "$win"
}

case_answer_yes() {
  use_display
  start_app
  local box
  box=$(wait_window "$QUESTION")
  press "$box" Return  # Enter answers Yes, the default button
  local win
  win=$(wait_window "$TITLE")
  read -r sw sh < <(screen_size)
  read -r w h x y < <(geometry "$win")
  expect_eq "full-screen window" "${sw}x${sh}+0+0" "${w}x${h}+${x}+${y}"
  escape_exits_0 "$win"
}

# Clicks a button of the question box. SDL lays its two buttons out side by
# side in the lower part of the box: Yes on the left, No on the right.
click_answer() {
  local box=$1 which=$2 w h
  read -r w h _ _ < <(geometry "$box")
  local x=$((w * 29 / 100))
  [[ $which == no ]] && x=$((w * 70 / 100))
  xdotool mousemove --window "$box" "$x" $((h * 72 / 100)) click 1 >/dev/null 2>&1
}

case_click_answers() {
  use_display
  start_app
  click_answer "$(wait_window "$QUESTION")" no
  local win
  win=$(wait_window "$TITLE")
  read -r w h _ _ < <(geometry "$win")
  expect_eq "window after clicking No" "800x600" "${w}x${h}"
  escape_exits_0 "$win"

  start_app
  click_answer "$(wait_window "$QUESTION")" yes
  win=$(wait_window "$TITLE")
  read -r sw sh < <(screen_size)
  read -r w h _ _ < <(geometry "$win")
  expect_eq "window after clicking Yes" "${sw}x${sh}" "${w}x${h}"
  escape_exits_0 "$win"
}

# --verbose's start-up figure leaves out the time the user took to answer
# the question, and says it beside the whole time since the process started.
case_verbose_question() {
  use_display
  start_app --verbose
  local box
  box=$(wait_window "$QUESTION")
  # The user thinks it over: the box stays unanswered until 1.5 s have gone
  # by since it was seen (its wait began before that), the program still
  # waiting on it, with no window of its own yet and no frame shown.
  local seen
  seen=$(now_ms)
  still_asking() {
    file_has "$APP_ERR" "first frame shown" && fail "a frame was shown before the question was answered"
    (($(now_ms) - seen >= 1500))
  }
  wait_until 60 "1.5 s of the question unanswered" still_asking
  press "$box" Escape
  local win
  win=$(wait_window "$TITLE")
  wait_text "$APP_ERR" "first frame shown"
  local line shown waited all
  line=$(grep "first frame shown" "$APP_ERR")
  [[ $line =~ first\ frame\ shown\ ([0-9.]+)\ ms\ after\ the\ process\ started,\ not\ counting\ the\ ([0-9.]+)\ ms\ the\ question\ waited\ for\ its\ answer\ \(([0-9.]+)\ ms\ in\ all\) ]] ||
    fail "the start-up line does not say the question's wait apart: $line"
  shown=${BASH_REMATCH[1]} waited=${BASH_REMATCH[2]} all=${BASH_REMATCH[3]}
  awk -v w="$waited" 'BEGIN { exit !(w >= 1500) }' || fail "the question waited only $waited ms"
  # The three figures are each rounded to a tenth.
  awk -v s="$shown" -v w="$waited" -v a="$all" 'BEGIN { d = s + w - a; exit !(d > -0.2 && d < 0.2) }' ||
    fail "$shown ms + $waited ms is not the $all ms in all"
  ok "start-up $shown ms, the question's $waited ms apart, $all ms in all"
  escape_exits_0 "$win"
}

case_wm_close() {
  use_display
  start_app --windowed
  local win
  win=$(wait_window "$TITLE")
  wait_sky "$win"  # the frame loop runs
  "$X11_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW"
  wait_exit 30
  expect_eq "exit code after WM_DELETE_WINDOW" 0 "$EXIT_RC"
}

case_alt_f4() {
  use_display
  start_app --windowed
  local win
  win=$(wait_window "$TITLE")
  press "$win" alt+F4
  wait_exit 30
  expect_eq "exit code after Alt+F4" 0 "$EXIT_RC"
}

case_frames() {
  use_display
  start_app --frames 5 --windowed
  wait_exit 30
  expect_eq "exit code after 5 frames" 0 "$EXIT_RC"
}

# The processes whose parent is $1.
children_of() { pgrep -P "$1" || true; }

# Whether none of the processes $@ runs any more (one that has ended but is
# not yet reaped counts as gone).
all_gone() {
  local pid stat
  for pid in "$@"; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    stat=${stat##*) }
    [[ ${stat%% *} == Z ]] || return 1
  done
}

no_question_shown() { ! xwininfo -root -children 2>/dev/null | grep -qF "\"$QUESTION\":"; }

# A stop signal while the question is on screen ends the program at once,
# and the question's box (a process of its own) with it.
case_signal_question() {
  use_display
  local sig box_processes
  for sig in TERM HUP; do
    start_app
    wait_window "$QUESTION" >/dev/null
    # shellcheck disable=SC2207  # pids are words
    box_processes=($(children_of "$APP_PID"))
    kill -s "$sig" "$APP_PID"
    wait_exit 30
    expect_eq "exit code after SIG$sig during the question" 0 "$EXIT_RC"
    wait_until 30 "end of the question box's processes (${box_processes[*]:-none})" all_gone "${box_processes[@]}"
    wait_until 30 "question box gone from the screen" no_question_shown
    ok "SIG$sig ends the question box too"
  done
}

case_bad_options() {
  local rc out
  for args in "--bogus" "--frames" "--frames 0" "--frames 12x" "--frames -3" "--windowed --fullscreen"; do
    rc=0
    # shellcheck disable=SC2086
    out=$("$CLOUDS_BIN" $args 2>&1 >/dev/null) || rc=$?
    expect_eq "exit code of 'clouds $args'" 2 "$rc"
    [[ $out == clouds:* ]] || fail "no error message for 'clouds $args' (got '$out')"
  done
  rc=0
  out=$("$CLOUDS_BIN" --help) || rc=$?
  expect_eq "exit code of --help" 0 "$rc"
  [[ $out == usage:* ]] || fail "--help printed '$out'"
}

"case_${1:?case name}"
