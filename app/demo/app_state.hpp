// SPDX-License-Identifier: MIT
// The demo's own globals: the cloud clock, the key-hold counters, the cloud
// texture names and the three selections the controls change. Builds on the
// framework's range-checked arrays.
#pragma once

#include <cstdint>

#include "framework/runtime_check.hpp"

namespace app {

extern float TIME;  // cloud clock, falls 0.0025 per frame
extern framework::CheckedArray<std::int32_t, 1, 4> TIMER;  // hold counters: A, S, Z, X
extern framework::CheckedArray<std::uint32_t, 0, 4> TEXCLOUD;  // cloud texture names (0..2 used)
extern std::int32_t SELTYPE;  // blending kind 0..4
extern std::int32_t SELMODE;  // cloud texture 0..2
extern float SELVOLUME;  // slab thickness 0.5..4.0
extern std::int32_t new_sky_timer;  // R: 1 once its press has acted, 0 when up
extern std::int64_t loop_frame;  // -1: TIME runs on; else the loop frame whose clock TIME is
extern bool sky_view;  // the camera looks up at the clouds, with no scene
extern float drift_speed;  // cloud clock steps per frame, 0 (paused)..4
extern float evolve_rate;  // shape cycles of the clouds per drift period (0: still shapes)
extern bool hold_clock;  // the next frame draws TIME as it is, without the clock's step
extern bool drawn_first;  // the frame drawn last was the run's first (the start-up sky colour)
extern bool drawn_any;  // a frame was drawn, or the first is to be drawn as a running one

}  // namespace app
