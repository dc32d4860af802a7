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
std::int32_t NEWSKYTIMER = 0;
std::int64_t LOOPFRAME = -1;
bool SKYVIEW = false;
float DRIFT = 1.0f;
float EVOLVE = 0.0f;
bool HOLDCLOCK = false;
bool DRAWNFIRST = false;
bool DRAWNANY = false;

void RESETSTATE() {
  framework::RESETSTATE();
  TIME = 0.0f;
  TIMER = {};
  TEXCLOUD = {};
  SELTYPE = 0;
  SELMODE = INITIAL_SELMODE;
  SELVOLUME = INITIAL_SELVOLUME;
  NEWSKYTIMER = 0;
  EVOLVE = 0.0f;
  sky_settings = SkySettings{};
  sun_settings = SunSettings{};
}

}  // namespace app
