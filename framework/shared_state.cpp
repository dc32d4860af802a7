// SPDX-License-Identifier: MIT
// Definitions of the globals shared by the window and render parts (see
// shared_state.hpp), with their initial values.
#include "framework/shared_state.hpp"

namespace framework {

std::int32_t WIDTH = 0;
std::int32_t HEIGHT = 0;

CheckedArray<float, 0, 3> AMBIENTLIGHT = INITIAL_AMBIENTLIGHT;
CheckedArray<float, 0, 3> DIFFUSELIGHT = INITIAL_DIFFUSELIGHT;
CheckedArray<float, 0, 3> SPECULARLIGHT = INITIAL_SPECULARLIGHT;
CheckedArray<float, 0, 3> LIGHTPOSITION = INITIAL_LIGHTPOSITION;

}  // namespace framework
