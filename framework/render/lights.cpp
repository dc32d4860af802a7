// SPDX-License-Identifier: MIT
// Fixed-function lights: full set-up of one light from the framework's colour
// globals, and moving it with an optional marker point. Builds on the framework's
// light globals and the vertex recorder (the marker goes through it).
#include "framework/render/lights.hpp"

#include <GL/gl.h>

#include "framework/render/vertex_recorder.hpp"
#include "framework/shared_state.hpp"

namespace framework {

namespace {

// GL reads the position through the model-view matrix current now.
void place_light(std::uint32_t NLIGHT, float X, float Y, float Z, float W) {
  LIGHTPOSITION = {{X, Y, Z, W}};
  glLightfv(NLIGHT, GL_POSITION, LIGHTPOSITION.data());
}

}  // namespace

void SETGLLIGHT(std::uint32_t NLIGHT, float L0, float L1, float L2, float L3) {
  glEnable(GL_LIGHTING);
  glLightfv(NLIGHT, GL_AMBIENT, AMBIENTLIGHT.data());
  glLightfv(NLIGHT, GL_DIFFUSE, DIFFUSELIGHT.data());
  glLightfv(NLIGHT, GL_SPECULAR, SPECULARLIGHT.data());
  glEnable(NLIGHT);
  place_light(NLIGHT, L0, L1, L2, L3);
}

void PUTGLPOINTLIGHT(std::uint32_t NLIGHT, float SIZE, float LX, float LY, float LZ, float LVAL) {
  place_light(NLIGHT, LX, LY, LZ, LVAL);
  if (SIZE != 0.0f) {
    glPointSize(SIZE);
    GLBEGIN(GL_POINTS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    // The marker sits at (LX, LY, LZ) whatever LVAL is, also for a directional light.
    GLVERTEX3F(LX, LY, LZ);
    GLEND();
  }
}

}  // namespace framework
