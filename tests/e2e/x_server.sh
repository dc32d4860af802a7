# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Starting and stopping the Xvfb servers of the end-to-end tests, shared by the
# fixture's server and the tests that run on a display of their own. Sourced,
# not run.
#
# Several servers start and stop at once when CTest runs tests in parallel, and
# a server that has just printed its display number (-displayfd) may still die
# during its set-up, or a dying one may still hold its number. So starts and
# stops take turns under one lock, a start counts only once a client has
# actually connected, and a server that fails is started again.

# The lock is the temporary folder itself: every server of every build on the
# machine takes its turn under it, and no lock file is left behind.
XSERVER_LOCK="${TMPDIR:-/tmp}"

# xserver_start DIR GEOMETRY: starts Xvfb detached (it outlives the caller's
# step), with DIR/display (its number), DIR/xvfb.pid and DIR/xvfb.log. Prints
# the server's log and returns 1 if no try gives a display that answers.
xserver_start() {
  local dir=$1 geometry=$2 try pid
  mkdir -p "$dir"
  for try in 1 2 3; do
    rm -f "$dir/display" "$dir/xvfb.pid"
    {
      flock 9
      # The server must not inherit the lock, or it would hold it for life.
      setsid Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null 9>&- &
      pid=$!
      echo "$pid" >"$dir/xvfb.pid"
      for _ in $(seq 200); do
        if [[ -s $dir/display ]] &&
           DISPLAY=":$(head -1 "$dir/display")" xprop -root >/dev/null 2>&1; then
          return 0
        fi
        xserver_alive "$pid" || break
        sleep 0.05
      done
      echo "Xvfb try $try gave no display that answers; its log:" >&2
      cat "$dir/xvfb.log" >&2
      xserver_kill "$pid"
    } 9<"$XSERVER_LOCK"
  done
  return 1
}

# xserver_stop DIR: ends the server started in DIR, if any, and waits until it
# has gone, so that the next server cannot be handed a number still in use.
xserver_stop() {
  local dir=$1
  [[ -f $dir/xvfb.pid ]] || return 0
  {
    flock 9
    xserver_kill "$(cat "$dir/xvfb.pid")"
  } 9<"$XSERVER_LOCK"
  rm -f "$dir/xvfb.pid" "$dir/display"
}

# Sends TERM, then KILL if the process outlives five seconds.
xserver_kill() {
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    xserver_alive "$pid" || return 0
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
}

# Whether process $1 still runs; a dead child that its parent has not yet
# reaped (a zombie) does not count, although kill -0 still finds it.
xserver_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}
