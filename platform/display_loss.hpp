// SPDX-License-Identifier: MIT
// What the program still does when the display connection is lost under it,
// before the process ends at once (exit code 1). Builds on nothing; the SDL
// backend calls the handler from its lost-connection path.
#pragma once

namespace platform {

// HANDLER (or nothing, for nullptr) runs once, on the thread that found the
// connection gone, before the process ends: it may finish files, but must not
// touch the display or GL. A later call replaces an earlier handler.
void SetDisplayLossHandler(void (*handler)());

}  // namespace platform
