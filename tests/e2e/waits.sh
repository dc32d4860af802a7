# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Waits that wake when what they wait for may have happened, for the e2e
# helpers (lib.sh, own_display.sh), each of which has fail MESSAGE. A wait on a
# file the program writes checks again each time a line is added to it; a wait
# on the window manager each time the root window's property changes. With no
# news a wait wakes once a second, to see whether the program is still there.
# Sourced, not run; each wait works under "set -euo pipefail" too.

# watch_until PID LIMIT WHAT NEWS CHECK...: runs CHECK now and again each time
# the function NEWS prints a line, failing once the program PID (if not "")
# has ended without CHECK succeeding, or after LIMIT s. NEWS runs beside the
# script and is ended here, so that nothing is left holding the test's output
# open.
watch_until() {
  local pid=$1 limit=$2 what=$3 news=$4
  shift 4
  local fd watcher line status end=$((SECONDS + limit))
  exec {fd}< <("$news" 2>/dev/null)
  watcher=$!
  until "$@"; do
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      # What it wrote last may have come just before it ended.
      "$@" && break
      kill "$watcher" 2>/dev/null || true
      fail "the program ended while waiting for $what"
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      kill "$watcher" 2>/dev/null || true
      fail "no $what after $limit s"
    fi
    status=0
    IFS= read -r -t 1 -u "$fd" line || status=$?
    # A source that has ended (status 1, not a time-out) tells nothing more:
    # the wait goes on with the once-a-second look alone.
    if [ "$status" -ne 0 ] && [ "$status" -le 128 ]; then
      kill "$watcher" 2>/dev/null || true
      exec {fd}<&- {fd}< <(exec tail -f /dev/null)
      watcher=$!
    fi
  done
  kill "$watcher" 2>/dev/null || true
  exec {fd}<&-
}

# The lines added to $WATCHED_FILE from now on.
watched_file_lines() { exec tail -n 0 -F "$WATCHED_FILE"; }

# wait_file PID LIMIT WHAT FILE CHECK...: until CHECK succeeds, checked each
# time a line is added to FILE.
wait_file() {
  WATCHED_FILE=$4
  watch_until "$1" "$2" "$3" watched_file_lines "${@:5}"
}
