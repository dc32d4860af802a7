#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts (start STATE_DIR) or stops (stop STATE_DIR) the X server that the
# end-to-end tests share. Xvfb picks a free display itself (-displayfd).
set -euo pipefail
# shellcheck source=x_server.sh
. "$(dirname "${BASH_SOURCE[0]}")/x_server.sh"
action=$1
state=$2
case "$action" in
  start)
    xserver_stop "$state"
    xserver_start "$state" 1280x1024x24 || { echo "Xvfb did not start" >&2; exit 1; }
    echo "Xvfb on :$(cat "$state/display")"
    ;;
  stop)
    xserver_stop "$state"
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
