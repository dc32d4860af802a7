#!/usr/bin/env bash
# Start-up with and without the program's start-up tuning (app/run/process_tuning.hpp),
# side by side in turns so both see the same machine load, in the cases users
# meet. Prints, per case, the median of the "first frame shown" figure that
# --verbose gives (process start to the first frame drawn and finished).
#
#   tools/tuning_compare.sh [-n RUNS] [-b BINARY]
#
# Cases: headless; windowed under a private Xvfb server; cold (a fresh copy of
# the binary and an empty shader cache, as the first run after a rebuild);
# headless on one core (taskset -c 0).
set -euo pipefail

runs=7
binary="$(cd "$(dirname "$0")/.." && pwd)/build/clouds"
while getopts "n:b:h" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) binary=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
[ -x "$binary" ] || { echo "tuning_compare: no demo binary at $binary" >&2; exit 1; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
cd "$(dirname "$binary")"  # the demo reads its pictures from here

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The first-frame figure of one run: ARGS... (environment set by the caller).
first_frame() {
  "$@" 2>&1 >/dev/null | sed -n 's/.*first frame shown \([0-9.]*\) ms.*/\1/p'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "-") }'; }

# CASE LABEL, then the command (without the tuning switch).
compare() {
  local label=$1
  shift
  local on=() off=()
  for ((i = 0; i < runs; ++i)); do
    on+=("$(first_frame env "$@")")
    off+=("$(first_frame env CLOUDS_NO_TUNING=1 "$@")")
  done
  printf '%-28s tuned %8s ms   untuned %8s ms\n' "$label" \
    "$(printf '%s\n' "${on[@]}" | median)" "$(printf '%s\n' "${off[@]}" | median)"
}

compare headless "$binary" --headless --frames 1 --verbose

display=
for d in $(seq 90 120); do
  if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then display=$d; break; fi
done
if [ -n "$display" ] && command -v Xvfb >/dev/null; then
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  compare "windowed under Xvfb" DISPLAY=":$display" "$binary" --windowed --frames 1 --verbose
fi

cold() {  # a fresh copy of the binary and an empty shader cache every run
  local copy=$work/clouds-$RANDOM$RANDOM cache
  cache=$(mktemp -d "$work/cache.XXXXXX")
  cp "$binary" "$copy"
  env MESA_SHADER_CACHE_DIR="$cache" "$@" "$copy" --headless --frames 1 --verbose
  rm -rf "$copy" "$cache"
}
export -f cold
export binary work
compare "cold (rebuilt, no cache)" bash -c 'cold "$@"' cold
compare "headless, one core" taskset -c 0 "$binary" --headless --frames 1 --verbose
