// SPDX-License-Identifier: MIT
// The demo's content: the textures prepared once at start-up (four pictures
// from BMP files, three generated cloud textures) and the small textured
// landscape under the clouds - floor, stepped pyramid, pillars, wall, tower
// with battlements and a teapot - drawn in immediate mode every frame.
// Builds on the texture toolkit, the cloud generator and the built-in shapes.
#pragma once

#include <array>
#include <cstdint>

namespace app {

// One box of the landscape (a CUBO2 call): the texture slot it is drawn with,
// the translation and the two corners in the translated frame.
struct SceneBox {
  std::int32_t slot;
  float x, y, z;
  float x1, y1, z1;
  float x2, y2, z2;
};

// The 24 boxes in drawing order: pyramid, pillars, wall, tower, battlements.
extern const std::array<SceneBox, 24> SCENE_BOXES;

// Loads the four scene pictures into texture slots 0..3 and generates the
// three cloud textures into TEXCLOUD[0..2]. Needs a current GL context.
// Despite its name it compiles no display list: SCENA re-issues everything.
void OPENGL_CREATELIST();

// The four picture loads of OPENGL_CREATELIST (slots 0..3), relative to the
// working directory.
void OPENGL_TEXTURE();

// The whole landscape scaled uniformly by SIZE. Expects GL_MODELVIEW current
// with the camera applied, texturing enabled and lighting set up; leaves the
// model-view matrix as it found it, culling on, two-sided lighting off and the
// teapot's texture (slot 3) bound.
void SCENA(float SIZE);

// The floor and the 24 boxes as SCENA draws them, at the model-view scale in
// force; with BIND_TEXTURES false each is drawn with the texture bound.
void draw_floor_and_boxes(bool bind_textures);

// One two-sided quad with the bound texture repeated three times each way:
// texture (3, 3) at P2, (0, 3) at P1, (0, 0) at P3, (3, 0) at P4.
void QUAD(float X1, float Y1, float Z1, float X2, float Y2, float Z2, float X3, float Y3, float Z3, float X4,
          float Y4, float Z4);

}  // namespace app
