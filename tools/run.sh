#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo from its own folder
# (it reads its pictures there). Options are passed on: ./tools/run.sh --windowed
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "$root/build"
exec ./clouds "$@"
