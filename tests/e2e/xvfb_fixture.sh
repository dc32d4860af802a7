#!/usr/bin/env bash
# Starts (start STATE_DIR) or stops (stop STATE_DIR) the X server that the
# end-to-end tests share. Xvfb picks a free display itself (-displayfd).
set -euo pipefail
action=$1
state=$2
mkdir -p "$state"
case "$action" in
  start)
    if [[ -f $state/xvfb.pid ]] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
      kill "$(cat "$state/xvfb.pid")" || true
    fi
    rm -f "$state/display" "$state/xvfb.pid"
    # Detached, with its output in a file, so that this step can end while
    # the server runs on for the tests.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
      3>"$state/display" >"$state/xvfb.log" 2>&1 </dev/null &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 100); do
      if [[ -s $state/display ]]; then
        echo "Xvfb on :$(cat "$state/display")"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$state/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [[ -f $state/xvfb.pid ]]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid" "$state/display"
    fi
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
