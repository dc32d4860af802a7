// SPDX-License-Identifier: MIT
// The layered cloud slab. Builds on the rendering toolkit: SETGLSPRITE and
// SETGLSPRITEOFF, TWOSIDEON and TWOSIDEOFF, FINDNORMAL, GLBEGIN and GLEND,
// LINEFREE and CHECKOPENGLVERSION; everything else is GL 1.1 (plus the
// constant-colour blend factors where the driver is 1.2 or later).
#include "clouds/cloud_layers.hpp"

#include <GL/gl.h>

#include <cmath>

#include "framework/render/gl_setup.hpp"
#include "framework/render/gl_version.hpp"
#include "framework/render/shapes.hpp"
#include "framework/render/vector_math.hpp"
#include "framework/render/vertex_recorder.hpp"
#include "framework/runtime_check.hpp"

#ifndef GL_CONSTANT_COLOR
#define GL_CONSTANT_COLOR 0x8001
#endif
#ifndef GL_ONE_MINUS_CONSTANT_ALPHA
#define GL_ONE_MINUS_CONSTANT_ALPHA 0x8004
#endif

namespace clouds {

std::int32_t cloud_layer_count(float QUALITY) {
  const long double layers = std::nearbyintl(static_cast<long double>(QUALITY) / 2 * 10);
  if (!(layers >= -2147483648.0L && layers <= 2147483647.0L))
    framework::RUNTIME_ERROR("GENCLOUDS3D: layer count outside the 32-bit range");
  return static_cast<std::int32_t>(layers);
}

void GENCLOUDS3D(float X, float Y, float Z, float H, float SIZE, float QUALITY, float TIME, std::int32_t TYPECLOUD,
                 std::uint32_t TEXTURE) {
  GENCLOUDS3D(X, Y, Z, H, SIZE, QUALITY, TIME, TYPECLOUD, TEXTURE, nullptr);
}

void GENCLOUDS3D(float X, float Y, float Z, float H, float SIZE, float QUALITY, float TIME, std::int32_t TYPECLOUD,
                 std::uint32_t TEXTURE, const LayerShade* SHADE) {
  // One textured, two-sided square through four corners; s runs P1 -> P2, t P3 -> P1.
  auto QUAD = [](float X1, float Y1, float Z1, float X2, float Y2, float Z2, float X3, float Y3, float Z3, float X4,
                 float Y4,
                 float Z4) { framework::two_sided_quad(1, X1, Y1, Z1, X2, Y2, Z2, X3, Y3, Z3, X4, Y4, Z4); };

  glBindTexture(GL_TEXTURE_2D, TEXTURE);
  if (SHADE) glDisable(GL_LIGHTING);
  framework::SETGLSPRITE(false);
  glEnable(GL_ALPHA_TEST);
  switch (TYPECLOUD) {
    case 0: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR); break;
    case 1: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    case 2: glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA); break;
    default: break;
  }
  // Asked on every call, whatever the kind: the constant-colour factors need 1.2.
  if (framework::CHECKOPENGLVERSION(framework::GLVERSION_1_2)) {
    switch (TYPECLOUD) {
      case 3: glBlendFunc(GL_CONSTANT_COLOR, GL_SRC_ALPHA_SATURATE); break;
      case 4: glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_ONE_MINUS_SRC_COLOR); break;
      default: break;
    }
  }

  glPushMatrix();
  glTranslatef(X, Y, Z);
  glScalef(SIZE, 1, SIZE);
  const std::int32_t N = cloud_layer_count(QUALITY);
  const long double half_quality = static_cast<long double>(QUALITY) / 2;
  // Layer I of each set: alpha reference I / (5 * QUALITY), height I * H / (10 * QUALITY).
  for (const long double half_thickness : {static_cast<long double>(H) / 2, -static_cast<long double>(H) / 2}) {
    for (std::int32_t I = 1; I <= N; ++I) {
      if (SHADE) {
        // From the lowest layer (0) to the highest (1).
        const float up = half_thickness > 0 ? 0.5f + 0.5f * I / N : 0.5f - 0.5f * I / N;
        glColor4f(SHADE->bottom[0] + up * (SHADE->top[0] - SHADE->bottom[0]),
                  SHADE->bottom[1] + up * (SHADE->top[1] - SHADE->bottom[1]),
                  SHADE->bottom[2] + up * (SHADE->top[2] - SHADE->bottom[2]), 1.0f);
      }
      glAlphaFunc(GL_GREATER, static_cast<float>(0.1L / half_quality * I));
      glPushMatrix();
      glTranslatef(0, static_cast<float>(half_thickness / 10 / half_quality * I), 0);
      glMatrixMode(GL_TEXTURE);
      glPushMatrix();
      glTranslatef(0, TIME, 0);
      QUAD(-0.5f, 0, -0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0, 0.5f);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  }
  glPopMatrix();

  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_ALPHA_TEST);
  framework::SETGLSPRITEOFF();
  if (SHADE) {
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glEnable(GL_LIGHTING);
  }
}

}  // namespace clouds
