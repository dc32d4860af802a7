#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing (the test, fuzzing and packaging tools too),
# builds everything, and runs every test: unit and GL tests on
# SDL's display-free driver, end-to-end tests of the real binary under Xvfb
# (started by the tests themselves). No display is needed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh" test
"$root/tools/build.sh" --with-tests
exec ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
