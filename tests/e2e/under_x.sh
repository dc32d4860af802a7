#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program on the shared Xvfb server with SDL's X11 driver, so that
# the layer's window and pixel-format code meets a real X server and its GLX
# visuals rather than the display-free driver.
set -euo pipefail
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
use_display
export SDL_VIDEODRIVER=x11  # the tests take the display-free driver unless told
exec "$@"
