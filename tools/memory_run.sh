#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the demo for N frames with no display and samples its resident memory,
# to show whether a long headless run stays flat.
#
#   tools/memory_run.sh [-n FRAMES] [-i SECONDS] [-b BINARY] [-- MORE OPTIONS]
#
# -n  frames to run (default 300)
# -i  seconds between samples (default 1)
# -b  the demo's binary (default build/clouds); it is started from its own
#     folder, where its pictures are
# Anything after -- goes to the demo as well.
#
# Prints one line per sample ("seconds rss_mib") and a summary: the first
# sample after warm-up (a fifth of the run), the peak after it and their ratio.
# Uses --headless where the binary has it, else SDL's offscreen video driver
# with --windowed.
set -euo pipefail

frames=300
interval=1
binary="$(cd "$(dirname "$0")/.." && pwd)/build/clouds"
while getopts "n:i:b:h" opt; do
  case $opt in
    n) frames=$OPTARG ;;
    i) interval=$OPTARG ;;
    b) binary=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift

[ -x "$binary" ] || { echo "memory_run: no demo binary at $binary (build the clouds target)" >&2; exit 1; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

if "$binary" --help 2>/dev/null | grep -q -- '--headless'; then
  mode=(--headless)
  env_driver=()
else
  mode=(--windowed)
  env_driver=(SDL_VIDEODRIVER=offscreen)
fi

cd "$(dirname "$binary")"
start=$(date +%s.%N)
env "${env_driver[@]}" "$binary" "${mode[@]}" --frames "$frames" "$@" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

samples=()
while kill -0 "$pid" 2>/dev/null; do
  rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  if [ -n "$rss_kib" ]; then
    now=$(date +%s.%N)
    line=$(awk -v t="$now" -v s="$start" -v r="$rss_kib" 'BEGIN {printf "%.1f %.1f", t - s, r / 1024}')
    echo "$line"
    samples+=("$line")
  fi
  sleep "$interval"
done
status=0
wait "$pid" || status=$?
trap - EXIT

if [ "${#samples[@]}" -eq 0 ]; then
  echo "memory_run: the demo ended before a sample was taken (exit $status)" >&2
  exit 1
fi
printf '%s\n' "${samples[@]}" | awk -v status="$status" '
  { t[NR] = $1; r[NR] = $2; if ($2 > peak) peak = $2 }
  END {
    warm = int(NR / 5) + 2; if (warm > NR) warm = NR
    after = 0
    for (i = warm; i <= NR; ++i) if (r[i] > after) after = r[i]
    printf "summary: %d samples over %.1f s, exit %d; peak %.1f MiB; after warm-up (from %.1f s) %.1f MiB rising to %.1f MiB (x%.2f)\n",
           NR, t[NR], status, peak, t[warm], r[warm], after, after / r[warm]
  }'
exit "$status"
