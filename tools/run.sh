#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running the demo needs when it is missing,
# builds the demo (the clouds target and its pictures, nothing else) and
# starts it in the caller's folder. A build folder it sets up leaves the tests
# out (tools/test.sh adds them). The build is quiet unless it fails. Options
# are passed on: ./tools/run.sh --windowed
# A second call with nothing changed starts the program at once: the package
# check is skipped while no package was installed or removed since it last
# passed, and an up-to-date build costs one quick ninja or make run.
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[[ $here == "${BASH_SOURCE[0]}" ]] && here=.
root=$(cd "$here/.." && pwd)
stamp="$root/build/.packages-checked"
if [[ ! $stamp -nt /var/lib/dpkg/status || ! $stamp -nt $root/tools/install-deps.sh ]]; then
  "$root/tools/install-deps.sh" run
  mkdir -p "$root/build"
  touch "$stamp"
fi
"$root/tools/build.sh" --quiet --without-tests clouds
# Run from the caller's folder, so that the paths given (--screenshot sky.png)
# mean what they say; the program finds its pictures from any folder.
exec "$root/build/clouds" "$@"
