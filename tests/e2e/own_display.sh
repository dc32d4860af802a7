# shellcheck shell=bash
# A display of a script's own, for tests that must not share the fixture's Xvfb
# (a window manager changes every window on its display). Sourced, not run.
# The caller provides $work (a scratch folder) and fail(); these set xvfb_pid
# and wm_pid, which the caller's cleanup kills.

# Starts Xvfb on a free display (it writes the number it took to fd 3) and
# points DISPLAY and SDL at it.
start_own_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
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
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "$1 did not start"
}
