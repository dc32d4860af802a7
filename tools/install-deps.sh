#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing clouds
# need, and only those that are missing (nothing is done when all are there;
# the check is one dpkg-query call, cheap enough to run before every start).
# Installing never upgrades anything on purpose, but apt may have to upgrade
# installed packages that the new ones depend on; the script says so before it
# starts. The package lists are refreshed only when apt cannot find a package
# without it. A package manager that holds the lock is waited for (bounded).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libx11-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libgtest-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils imagemagick openbox
  apitrace python3
  clang libclang-rt-14-dev
  libcli11-dev libpng-dev libwebp-dev
)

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
