#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every way out of a running program ends the process, on a display of the
# test's own (each case may take the server away):
#   demo_display_lost, button_demo_display_lost: the X server is killed under
#     the windowed program, which then ends by itself with exit code 1 and
#     "the display connection was lost" on stderr;
#   record_display_lost, record_display_lost_plain: the same during a record
#     into a WebP file (unnamed temporary files, then hidden names as on a
#     file system without unnamed ones): the record is finished with the
#     frames so far and nothing else is left in its folder;
#   demo_display_stopped: the X server is stopped (SIGSTOP) under the
#     recording demo, which a stop signal then still ends within a few
#     seconds: exit code 128 + the signal, "the display does not answer" on
#     stderr, and no file left in the record's folder;
#   runtime_error: a run-time error mid-run ends it with exit code 3;
#   exit: exit() mid-run, with the window and its context alive, ends it with
#     the code asked for;
#   exit_cut: the same with the display connection cut just before: nothing
#     that runs on the way out (static destructors, exit handlers) may touch
#     the display, so the code is the one asked for and the loss is not seen.
# Environment: CLOUDS_BIN, BUTTON_DEMO_BIN, EXIT_PATHS_BIN.
set -u
case_name="${1:?case}"
for tool in Xvfb xwininfo xdotool; do
  command -v "$tool" >/dev/null || { echo "skip: $tool missing"; exit 77; }
done

# shellcheck source=own_display.sh
. "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"
# shellcheck disable=SC2034  # read by fail()
FAIL_CONTEXT=$case_name

start() {  # start PROGRAM ARGS...: from the program's own folder
  local bin=$1
  shift
  [ -x "$bin" ] || fail "$bin not built"
  (cd "$(dirname "$bin")" && exec "$bin" "$@") >"$work/out" 2>"$work/err" &
  app_pid=$!
}

# Until the program shows its window named $1 (xdotool waits for it).
wait_ready() {
  timeout "$LIMIT" xdotool search --sync --onlyvisible --name "$1" >/dev/null && return 0
  kill -0 "$app_pid" 2>/dev/null || fail "ended before its window was shown"
  fail "no window after $LIMIT s"
}

expect_rc() { [ "$rc" = "$1" ] || fail "exit code $rc, want $1"; }
expect_err() { grep -qF "$1" "$work/err" || fail "no \"$1\" on stderr"; }

lost_message="the display connection was lost"

start_own_xvfb
case "$case_name" in
  demo_display_lost|button_demo_display_lost)
    if [ "$case_name" = demo_display_lost ]; then
      start "${CLOUDS_BIN:?}" --windowed
      wait_ready "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume"
    else
      start "${BUTTON_DEMO_BIN:?}"
      wait_ready "Image buttons - Esc ends"
    fi
    xserver_stop "$work/x"
    wait_end
    expect_rc 1
    expect_err "$lost_message"
    ;;
  record_display_lost|record_display_lost_plain)
    command -v webpinfo >/dev/null || { echo "skip: webpinfo missing"; exit 77; }
    mkdir "$work/record"
    [ "$case_name" = record_display_lost_plain ] && export CLOUDS_TEST_PLAIN_FILES=1
    start "${CLOUDS_BIN:?}" --windowed --verbose --size 160x120 --record "$work/record/r.webp"
    # A frame is in the record once the first is shown.
    wait_file "$app_pid" "$LIMIT" "the first frame" "$work/err" grep -qF "first frame shown" "$work/err"
    xserver_stop "$work/x"
    wait_end
    expect_rc 1
    expect_err "$lost_message"
    left=$(ls -A "$work/record")
    [ "$left" = r.webp ] || fail "the record's folder holds \"$left\", not r.webp alone"
    webpinfo -quiet "$work/record/r.webp" >/dev/null 2>&1 || fail "r.webp is no whole WebP file"
    ;;
  demo_display_stopped)
    mkdir "$work/rec"
    xvfb=$(cat "$work/x/xvfb.pid")
    for sig in TERM HUP; do
      start "${CLOUDS_BIN:?}" --windowed --verbose --record "$work/rec/run.webp"
      wait_ready "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume"
      # The record's file is open (unnamed) once the first frame is shown.
      wait_file "$app_pid" "$LIMIT" "the first frame" "$work/err" grep -qF "first frame shown" "$work/err"
      kill -STOP "$xvfb"
      kill -s "$sig" "$app_pid"
      wait_end
      kill -CONT "$xvfb"
      expect_rc $((128 + $(kill -l "$sig")))
      expect_err "the display does not answer"
      [ -z "$(ls -A "$work/rec")" ] || fail "SIG$sig left in the record's folder: $(ls -A "$work/rec")"
      echo "ok: SIG$sig with the server stopped"
    done
    ;;
  runtime_error)
    start "${EXIT_PATHS_BIN:?}" runtime_error
    wait_end
    expect_rc 3
    expect_err "run-time error: index 501 outside its range 0..500"
    ;;
  exit|exit_cut)
    start "${EXIT_PATHS_BIN:?}" "$case_name"
    wait_end
    expect_rc 4
    grep -q '^ready' "$work/out" || fail "the window never drew"
    if grep -qF "$lost_message" "$work/err"; then fail "the way out touched the display"; fi
    ;;
  *) fail "unknown case" ;;
esac
echo "ok: $case_name"
