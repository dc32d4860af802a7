#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the fuzz targets built in a CLOUDS_FUZZ build directory, each for a
# given number of seconds, starting from its committed seeds in
# fuzz/corpus/<name>/. New inputs the fuzzer finds go to
# <build>/fuzz-corpus/<name>/ (the committed seeds stay as they are), a crash's
# input to <build>/fuzz-artifacts/. Ends non-zero if any target fails.
# Usage: fuzz/run.sh [SECONDS=30] [BUILD_DIR=build-fuzz] [TARGET...]
# FUZZ_TIMEOUT (seconds, 20) is how long one input may take before it counts
# as a hang; raise it for runs at a low priority on a busy machine, where a
# process can wait that long for the processor.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
build=${2:-$root/build-fuzz}
shift $(($# > 2 ? 2 : $#))

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for bin in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$bin")"); done
fi

mkdir -p "$build/fuzz-artifacts"
failed=()
for name in "${targets[@]}"; do
  bin=$build/fuzz/$name
  [[ -x $bin ]] || { echo "no fuzz target $bin" >&2; exit 2; }
  seeds=$root/fuzz/corpus/${name%_fuzz}
  found=$build/fuzz-corpus/${name%_fuzz}
  mkdir -p "$found"
  echo "== $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-20}" -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$name-" "$found" "$seeds" 2>"$build/fuzz-$name.log"; then
    failed+=("$name")
    tail -n 60 "$build/fuzz-$name.log" >&2
  fi
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' \
    "$build/fuzz-$name.log" || true
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
  exit 1
fi
