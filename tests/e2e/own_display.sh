# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034  # rc is for the sourcing scripts
# A display of a script's own, for tests that must not share the fixture's Xvfb
# (a window manager changes every window on its display). Sourced, not run.
# Sourcing makes $work (a scratch folder) and, on exit, ends the program whose
# pid the caller puts in $app_pid, the window manager and the server, and
# removes $work. The program's output is expected in $work/out (and its stderr
# in $work/err if kept apart), where fail() shows it.

# shellcheck source=x_server.sh
. "$(dirname "${BASH_SOURCE[0]}")/x_server.sh"

wm_pid=""
app_pid=""
work=$(mktemp -d)

# A busy machine can be many times slower than usual: every wait is generous,
# and each ends as soon as what it waits for has happened.
LIMIT=60

# fail MESSAGE: ends the script, showing what the program and the window
# manager wrote. FAIL_CONTEXT, if set, names the case in the message.
fail() {
  echo "FAIL: ${FAIL_CONTEXT:+$FAIL_CONTEXT: }$*"
  local file title
  for file in out err wm.log; do
    [ -s "$work/$file" ] || continue
    case $file in
      out) title="program output" ;;
      err) title="program stderr" ;;
      *) title="window manager output" ;;
    esac
    echo "--- $title:"
    cat "$work/$file"
  done
  exit 1
}

# shellcheck source=waits.sh
. "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, failing
# once the program has ended or SECONDS have gone by. For what shows on the
# screen, which sends no news: the checks follow one another back to back,
# each a round trip to the server that reads the window.
wait_until() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [ -z "$app_pid" ] || kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$SECONDS" -lt "$end" ] || fail "no $what after $limit s"
  done
}

# wait_output WHAT COMMAND...: until COMMAND succeeds, checked each time the
# program writes a line.
wait_output() {
  local what=$1
  shift
  wait_file "$app_pid" "$LIMIT" "$what" "$work/out" "$@"
}

# Until the program has printed its "ready" line.
printed_ready() { grep -q '^ready' "$work/out"; }
wait_ready_line() { wait_output "\"ready\" from the program" printed_ready; }

# Until the program has ended (tail returns when it does); its exit code goes
# to rc.
wait_end() {
  if ! timeout "$LIMIT" tail --pid="$app_pid" -f /dev/null; then
    kill -9 "$app_pid"
    fail "still running $LIMIT s later"
  fi
  rc=0
  wait "$app_pid" || rc=$?
  app_pid=""
}

# Starts Xvfb on a free display and points DISPLAY and SDL at it.
start_own_xvfb() {
  xserver_start "$work/x" 1024x768x24 2>"$work/xvfb.err" ||
    fail "Xvfb did not start: $(cat "$work/xvfb.err")"
  export DISPLAY=":$(head -1 "$work/x/display")"
  unset SDL_VIDEODRIVER
}

# Starts window manager $1 with its stock settings (no user configuration,
# nothing written to $HOME), its output in $work/wm.log, and waits until it
# has taken the display.
start_wm() {
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
    "$1" --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  watch_until "" "$LIMIT" "$1 on the display" wm_news wm_running
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; }
# A line each time the root window's mark of a window manager changes.
wm_news() { exec stdbuf -oL xprop -root -spy _NET_SUPPORTING_WM_CHECK; }

# Ends the program, the window manager and the server (waiting for it to go).
stop_own_display() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  xserver_stop "$work/x"
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop_own_display EXIT
