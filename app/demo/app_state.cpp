// SPDX-License-Identifier: MIT
// Definitions of the demo's globals with their initial values, and the reset
// that puts them (and the framework's input and view) back to those values.
#include "app/demo/app_state.hpp"

#include "app/demo/demo_reset.hpp"
#include "app/demo/sun.hpp"
#include "app/sky/sky.hpp"
#include "framework/window/state_reset.hpp"

namespace app {

namespace {
constexpr std::int32_t INITIAL_SELMODE = 1;
constexpr float INITIAL_SELVOLUME = 2.5f;
}  // namespace

float TIME = 0.0f;
framework::CheckedArray<std::int32_t, 1, 4> TIMER{};
framework::CheckedArray<std::uint32_t, 0, 4> TEXCLOUD{};
std::int32_t SELTYPE = 0;
std::int32_t SELMODE = INITIAL_SELMODE;
float SELVOLUME = INITIAL_SELVOLUME;
std::int32_t new_sky_timer = 0;
std::int64_t loop_frame = -1;
bool sky_view = false;
float drift_speed = 1.0f;
float evolve_rate = 0.0f;
bool hold_clock = false;
bool drawn_first = false;
bool drawn_any = false;

void reset_state() {
  framework::reset_state();
  TIME = 0.0f;
  TIMER = {};
  TEXCLOUD = {};
  SELTYPE = 0;
  SELMODE = INITIAL_SELMODE;
  SELVOLUME = INITIAL_SELVOLUME;
  new_sky_timer = 0;
  evolve_rate = 0.0f;
  sky_settings = SkySettings{};
  sun_settings = SunSettings{};
}

}  // namespace app
