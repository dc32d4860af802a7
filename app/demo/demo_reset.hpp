// SPDX-License-Identifier: MIT
// One call that puts the demo's globals (app_state.hpp, the sky's settings)
// and the framework's input and view back to their initial values, for code
// that runs the demo's routines more than once in a process, as tests do.
// Builds on framework/window/state_reset.hpp.
#pragma once

namespace app {

// The demo's globals as at start-up, and framework::reset_state(). Texture
// names are forgotten, not deleted.
void reset_state();

}  // namespace app
