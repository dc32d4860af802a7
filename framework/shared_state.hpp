// SPDX-License-Identifier: MIT
// The few framework globals that the render part reads as well as the window
// part: the flag type, the drawable size and the light colours and position.
// Kept apart so that render/ needs nothing of window/ (window/ may include
// render/, never the other way round). Builds on the run-time checks only.
#pragma once

#include <cstdint>

#include "framework/runtime_check.hpp"

namespace framework {

// A flag is one byte; a "32-bit flag" (SETKEY) holds 0 or any other value.
using FLAG = bool;

// The window's drawable size, set by CREATEOGLWINDOW (the screen's when full
// screen); the GL set-up's viewport and aspect follow it.
extern std::int32_t WIDTH;
extern std::int32_t HEIGHT;

// ---- light colours and position --------------------------------------------
// Their values at start (and after reset_state).
constexpr CheckedArray<float, 0, 3> INITIAL_AMBIENTLIGHT{{0.5f, 0.5f, 0.5f, 1.0f}};
constexpr CheckedArray<float, 0, 3> INITIAL_DIFFUSELIGHT{{1.0f, 1.0f, 1.0f, 1.0f}};
constexpr CheckedArray<float, 0, 3> INITIAL_SPECULARLIGHT{{1.0f, 1.0f, 1.0f, 1.0f}};
constexpr CheckedArray<float, 0, 3> INITIAL_LIGHTPOSITION{{0.0f, 0.0f, 0.0f, 0.0f}};
extern CheckedArray<float, 0, 3> AMBIENTLIGHT;
extern CheckedArray<float, 0, 3> DIFFUSELIGHT;
extern CheckedArray<float, 0, 3> SPECULARLIGHT;
extern CheckedArray<float, 0, 3> LIGHTPOSITION;

}  // namespace framework
