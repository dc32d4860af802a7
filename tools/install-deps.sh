#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that clouds needs, and only those that are
# missing (nothing is done when all are there; the check is one dpkg-query
# call, cheap enough to run before every start):
#   tools/install-deps.sh run   what building and running the demo needs
#   tools/install-deps.sh       that, and what the tests, benchmarks, fuzzing
#                               and the Debian packages need
# Installing never upgrades anything on purpose, but apt may have to upgrade
# installed packages that the new ones depend on; the script says so before it
# starts. The package lists are refreshed only when apt cannot find a package
# without it. A package manager that holds the lock is waited for (bounded).
set -euo pipefail

# Building and running the demo (tools/run.sh).
run_packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libx11-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libcli11-dev libpng-dev zlib1g-dev libdeflate-dev libimgui-dev libwebp-dev
  libvpx-dev libopenexr-dev
)
# The tests, benchmarks and fuzzers, and making and checking the Debian
# packages (tools/test.sh).
test_packages=(
  libgtest-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils imagemagick openbox webp ffmpeg
  apitrace python3
  clang libclang-rt-14-dev
  dpkg-dev help2man lintian desktop-file-utils man-db
  # The cloud generator's Python module, its example and their tests; pip
  # building it into a virtual environment (python3-venv, setuptools, wheel).
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pil python3-pytest
  python3-venv python3-setuptools python3-wheel
  # The performance page's plots (tools/performance_page.py) and the style
  # file's formatter (.clang-format).
  python3-matplotlib clang-format
)

case ${1:-test} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

# How long to wait for another apt or dpkg run to let go of its lock.
LOCK_WAIT_SECONDS=${LOCK_WAIT_SECONDS:-600}

declare -A installed=()
while read -r name _ ok state; do
  [[ $ok == ok && $state == installed ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
echo "Note: installing them may also upgrade installed packages that they depend on."
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# apt-get with a bounded wait for the dpkg lock; the package lists' lock (taken
# by `apt-get update`) has no such option, so a run that could not get a lock
# is tried again until the same deadline.
deadline=$((SECONDS + LOCK_WAIT_SECONDS))
apt_get() {
  local log rc
  log=$(mktemp)
  while :; do
    rc=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT_SECONDS" "$@" 2>"$log" || rc=$?
    cat "$log" >&2
    if [[ $rc -ne 0 ]] && grep -q 'Could not get lock\|Unable to acquire the dpkg frontend lock' "$log" &&
       ((SECONDS < deadline)); then
      echo "Another package manager is running; waiting for it..." >&2
      sleep 5
      continue
    fi
    rm -f "$log"
    return "$rc"
  done
}

install_missing() {
  apt_get install -y -q --no-install-recommends --no-upgrade "${missing[@]}"
}

# The lists already on the machine name the versions that fit what is
# installed; fresh lists are fetched only when they do not serve.
if compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null && install_missing; then
  exit 0
fi
apt_get update -q
install_missing
