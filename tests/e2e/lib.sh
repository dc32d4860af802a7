# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034  # TITLE, SKY and EXIT_RC are for the sourcing scripts
# Helpers shared by the end-to-end scripts that drive the real clouds binary
# under the shared Xvfb server: the display, starting the program from its own
# folder, finding its windows, keys and waiting for it to end. Sourced, not run.
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state).

TITLE="Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume"

APP_PID=""
APP_ERR=""
# Scripts that set their own EXIT trap remove APP_ERR there.
trap 'if [[ -n $APP_ERR ]]; then rm -f "$APP_ERR"; fi' EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -n ${APP_PID:-} ]] && kill "$APP_PID" 2>/dev/null || true
  [[ -s ${APP_ERR:-/nonexistent} ]] && { echo "--- clouds stderr:" >&2; cat "$APP_ERR" >&2; }
  exit 1
}

# A scratch folder in WORK, removed, with the program stopped and its stderr
# file gone, when the script ends, however it ends.
cleanup() {
  [[ -n $APP_PID ]] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$WORK" "$APP_ERR"
}
use_work_dir() {
  WORK=$(mktemp -d)
  trap cleanup EXIT
}

ok() { echo "ok: $*"; }

# shellcheck source=waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

# wait_text FILE TEXT: until FILE holds a line matching TEXT (grep's pattern),
# checked each time clouds adds a line to it; up to 60 s.
wait_text() { wait_file "$APP_PID" 60 "'$2' in $1" "$1" file_has "$1" "$2"; }
file_has() { grep -q -- "$2" "$1" 2>/dev/null; }

use_display() {
  [[ -s $E2E_STATE/display ]] || fail "no Xvfb (the e2e fixture did not start)"
  export DISPLAY=":$(tr -d '[:space:]' <"$E2E_STATE/display")"
  unset SDL_VIDEODRIVER
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
}

# Runs clouds from its own folder (it reads its pictures from there); its
# stderr goes to APP_ERR.
start_app() {
  [[ -n $APP_ERR ]] || APP_ERR=$(mktemp)
  (cd "$(dirname "$CLOUDS_BIN")" && exec "$CLOUDS_BIN" "$@") 2>"$APP_ERR" &
  APP_PID=$!
}

# The id of the mapped top-level window whose name is exactly $1, waiting up
# to ~60 s for it. (xdotool 3.2016 cannot match UTF-8 window names.)
wait_window() {
  local name=$1 id
  for _ in $(seq 600); do
    while read -r id; do
      if xwininfo -id "$id" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null; then
        echo "$id"
        return 0
      fi
    done < <(xwininfo -root -children 2>/dev/null |
             awk -v n="\"$name\":" 'index($0, n) { print $1 }')
    kill -0 "$APP_PID" 2>/dev/null || fail "clouds ended before window '$name' appeared"
    sleep 0.1
  done
  fail "no window named '$name'"
}

# There is no window manager to give focus: the window is given it here,
# and the pointer is put over it.
press() {
  local window=$1
  shift
  xdotool mousemove --window "$window" 20 20 >/dev/null 2>&1
  xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
  xdotool key --delay 30 "$@" >/dev/null 2>&1
}

# Waits up to $1 seconds for clouds to end; its exit code goes to EXIT_RC.
# (Not in a subshell: only this shell can collect its child's exit code.)
wait_exit() {
  local limit=$1
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      EXIT_RC=0
      wait "$APP_PID" || EXIT_RC=$?
      APP_PID=""
      return 0
    fi
    sleep 0.1
  done
  fail "clouds still running after ${limit} s"
}

# Escape ends the loop after the frame in progress; the program exits 0.
escape_exits_0() {
  press "$1" Escape
  wait_exit 60
  [[ $EXIT_RC == 0 ]] || fail "exit code after Escape: $EXIT_RC"
  ok "Escape exits 0"
}

# The colour at point ($2, $3) of window $1 as "r,g,b" (8-bit), empty if the
# window cannot be read.
pixel_at() {
  import -window "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, failing
# once clouds has ended or SECONDS have gone by. The deadline is generous: on a
# machine busy with other work every step can take many times its usual time.
wait_until() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [[ -z $APP_PID ]] || kill -0 "$APP_PID" 2>/dev/null || fail "clouds ended while waiting for $what"
    ((SECONDS < end)) || fail "no $what after $limit s"
    sleep 0.1
  done
}

# The time in milliseconds, by the clock the program's own figures use.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Every frame after the first clears to this sky colour; the point (40, 245)
# of the demo's window shows only sky while the mouse is untouched.
SKY="119,187,240"
sky_shown() { [[ $(pixel_at "$1" 40 245) == "$SKY" ]]; }

# Waits until the frame loop of window $1 runs: its sky colour is on screen.
wait_sky() { wait_until 60 "sky colour ($SKY) on the screen" sky_shown "$1"; }
