// SPDX-License-Identifier: MIT
// One call that puts the framework's input, view, frame-rate and light
// globals back to their initial values, for code that runs the framework's
// routines more than once in a process, as tests do (the button pictures'
// name included). The window's own globals (handles, size, class, settings)
// are left alone: they belong to a window that may still be open. Builds on
// framework_state.hpp.
#pragma once

namespace framework {

void reset_state();

}  // namespace framework
