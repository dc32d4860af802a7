#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds clouds (Release) into build/ at the repository root: everything, or
# only the targets named (./tools/build.sh clouds). The build folder is set up
# on the first call only; later changes to the CMake files are picked up by the
# build itself, so an up-to-date tree costs no configure run. Ninja is used
# when it is there. With --quiet the build's output is shown only when it fails.
# --without-tests sets a new build folder up without the tests and benchmarks
# (whose packages only tools/test.sh installs); --with-tests turns them on in
# a folder that was set up without them.
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[[ $here == "${BASH_SOURCE[0]}" ]] && here=.
root=$(cd "$here/.." && pwd)
build="$root/build"

quiet=0
setup=()
tests=""
while [[ ${1:-} == --* ]]; do
  case $1 in
    --quiet) quiet=1 ;;
    --without-tests) tests=OFF ;;
    --with-tests) tests=ON ;;
    *)
      echo "usage: $0 [--quiet] [--without-tests|--with-tests] [TARGET...]" >&2
      exit 2
      ;;
  esac
  shift
done
[[ -n $tests ]] && setup=(-DCLOUDS_BUILD_TESTS=$tests -DCLOUDS_BUILD_BENCH=$tests)
targets=()
for t in "$@"; do targets+=(--target "$t"); done

# A build with nothing to do should cost little more than the build tool's own
# check, so the quiet log is a fixed file and nothing else is forked.
log="$build/last-build.log"
run() {
  if ((quiet)); then
    [[ -d $build ]] || mkdir -p "$build"
    "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  else
    "$@"
  fi
}

if [[ ! -f $build/CMakeCache.txt ]]; then
  ((quiet)) && echo "Setting up $build and building (a minute or two the first time)..." >&2
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  run cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "${setup[@]}"
elif [[ $tests == ON ]] && grep -qE '^CLOUDS_BUILD_(TESTS|BENCH):BOOL=OFF$' "$build/CMakeCache.txt"; then
  run cmake "$build" "${setup[@]}"
fi
# The build tool itself, when it is known, spares cmake's own start-up (a
# noticeable part of a build with nothing to do).
if [[ -f $build/build.ninja ]] && command -v ninja >/dev/null; then
  run ninja -C "$build" "$@"  # ninja runs as many jobs as there are cores
elif [[ -f $build/Makefile ]]; then
  run make -C "$build" -j "$(nproc)" "$@"
else
  run cmake --build "$build" -j "$(nproc)" "${targets[@]}"
fi
