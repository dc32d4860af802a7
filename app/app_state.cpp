// Definitions of the demo's globals with their initial values.
#include "app/app_state.hpp"

namespace app {

float TIME = 0.0f;
framework::CheckedArray<std::int32_t, 1, 4> TIMER{};
framework::CheckedArray<std::uint32_t, 0, 4> TEXCLOUD{};
std::int32_t SELTYPE = 0;
std::int32_t SELMODE = 1;
float SELVOLUME = 2.5f;
std::int32_t NEWSKYTIMER = 0;
float DRIFT = 1.0f;

}  // namespace app
