// Definitions of the globals shared by the window and render parts (see
// shared_state.hpp), with their initial values.
#include "framework/shared_state.hpp"

namespace framework {

std::int32_t WIDTH = 0;
std::int32_t HEIGHT = 0;

CheckedArray<float, 0, 3> AMBIENTLIGHT{{0.5f, 0.5f, 0.5f, 1.0f}};
CheckedArray<float, 0, 3> DIFFUSELIGHT{{1.0f, 1.0f, 1.0f, 1.0f}};
CheckedArray<float, 0, 3> SPECULARLIGHT{{1.0f, 1.0f, 1.0f, 1.0f}};
CheckedArray<float, 0, 3> LIGHTPOSITION{{0.0f, 0.0f, 0.0f, 0.0f}};

}  // namespace framework
