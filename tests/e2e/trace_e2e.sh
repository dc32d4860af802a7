#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GL calls of the real clouds binary, recorded with apitrace under the
# shared Xvfb server and compared call by call (frame_trace.py) with what the
# start-up and a frame must issue: the set-ups, camera, light, scene, teapot,
# the 60 cloud layers and the state restored after them.
# Usage: trace_e2e.sh SOURCE_DIR
# Environment: CLOUDS_BIN (the binary), E2E_STATE (the Xvfb fixture's state).
set -euo pipefail
src=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v apitrace >/dev/null || fail "apitrace is not installed (tools/install-deps.sh installs it)"
command -v python3 >/dev/null || fail "python3 is not installed (tools/install-deps.sh installs it)"
[[ -s $E2E_STATE/display ]] || fail "no Xvfb (the e2e fixture did not start)"
export DISPLAY=":$(tr -d '[:space:]' <"$E2E_STATE/display")"
unset SDL_VIDEODRIVER

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# From its own folder: it reads its pictures from there. Three frames: the
# first clears with the start-up colour, the second and third with the sky's.
(cd "$(dirname "$CLOUDS_BIN")" &&
  exec apitrace trace -o "$WORK/clouds.trace" "$CLOUDS_BIN" --windowed --frames 3) \
  >"$WORK/out" 2>&1 || { cat "$WORK/out" >&2; fail "clouds under apitrace did not exit 0"; }
apitrace dump -v --color=never --multiline=false "$WORK/clouds.trace" >"$WORK/calls" 2>"$WORK/dump.err" ||
  { cat "$WORK/dump.err" >&2; fail "apitrace dump failed"; }

python3 "$src/tests/e2e/frame_trace.py" "$WORK/calls" "$src/tests/data/teapot.txt" 2 3

# The start-up figure counts the first frame finished, not only handed over:
# with --benchmark a glFinish follows the first frame before the second frame
# starts (each frame starts by clearing the colour alone); a run that shows no
# figure issues none.
first_finish() {  # CALLS: "finish" if a glFinish comes between the first frame's start and the second's
  awk '/glClear\(mask = GL_COLOR_BUFFER_BIT\)/ { if (++frames == 2) { print "none"; exit } next }
       frames == 1 && /glFinish\(/ { print "finish"; exit }' "$1"
}
[[ $(first_finish "$WORK/calls") == none ]] || fail "a run without --benchmark or --verbose waits with glFinish"
(cd "$(dirname "$CLOUDS_BIN")" &&
  exec apitrace trace -o "$WORK/bench.trace" "$CLOUDS_BIN" --benchmark 2) \
  >"$WORK/out" 2>&1 || { cat "$WORK/out" >&2; fail "clouds --benchmark under apitrace did not exit 0"; }
apitrace dump -v --color=never --multiline=false "$WORK/bench.trace" >"$WORK/bench_calls" 2>"$WORK/dump.err" ||
  { cat "$WORK/dump.err" >&2; fail "apitrace dump failed"; }
[[ $(first_finish "$WORK/bench_calls") == finish ]] || fail "--benchmark takes its start-up time before the first frame is finished"
