// SPDX-License-Identifier: MIT
// Fixed-function lights: setting one light up completely from the framework's
// light-colour globals, and moving it (optionally marking it with a GL point).
// Builds on the framework's light globals and the vertex recorder.
#pragma once

#include <cstdint>

namespace framework {

// Enables lighting, gives light NLIGHT (GL_LIGHT0 + i) the colours AMBIENTLIGHT,
// DIFFUSELIGHT and SPECULARLIGHT as they are now, enables it and sets its
// homogeneous position (L0, L1, L2, L3), which is kept in LIGHTPOSITION.
void SETGLLIGHT(std::uint32_t NLIGHT, float L0, float L1, float L2, float L3);

// Moves an already set-up light to (LX, LY, LZ, LVAL) (kept in LIGHTPOSITION).
// A non-zero SIZE also draws a point of that size at (LX, LY, LZ) through the
// vertex recorder, in whatever colour, texture and lighting state is current.
void PUTGLPOINTLIGHT(std::uint32_t NLIGHT, float SIZE, float LX, float LY, float LZ, float LVAL);

}  // namespace framework
