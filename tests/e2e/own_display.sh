# shellcheck shell=bash
# A display of a script's own, for tests that must not share the fixture's Xvfb
# (a window manager changes every window on its display). Sourced, not run.
# Sourcing makes $work (a scratch folder) and, on exit, ends the program whose
# pid the caller puts in $app_pid, the window manager and the server, and
# removes $work. The caller provides fail().

# shellcheck source=x_server.sh
. "$(dirname "${BASH_SOURCE[0]}")/x_server.sh"

wm_pid=""
app_pid=""
work=$(mktemp -d)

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
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null || fail "$1 did not start"
}

# Ends the program, the window manager and the server (waiting for it to go).
stop_own_display() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  xserver_stop "$work/x"
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop_own_display EXIT
