// SPDX-License-Identifier: MIT
// The demo's content: start-up textures (four BMP pictures, three generated
// cloud textures), the landscape drawn by SCENA and the floor's QUAD.
// Builds on the texture toolkit (TEXTURELOADID, TEXTURESELECTID), the cloud
// textures (make_sky), the shapes (CUBO2, LINEFREE, PUTGLTEAPOT),
// the vertex recorder, FINDNORMAL and the two-sided lighting switches.
#include "app/demo/scene.hpp"

#include <GL/gl.h>

#include <array>
#include <cstdint>

#include "app/demo/app_state.hpp"
#include "app/sky/sky.hpp"
#include "framework/render/gl_setup.hpp"
#include "framework/render/shapes.hpp"
#include "framework/render/vector_math.hpp"
#include "framework/render/vertex_recorder.hpp"
#include "framework/texture/bmp_texture.hpp"
#include "framework/texture/pixel_texture.hpp"

namespace app {

namespace {

// Texture slots of the scene's surfaces.
constexpr std::int32_t FLOOR_SLOT = 0;
constexpr std::int32_t ROCK_SLOT = 1;
constexpr std::int32_t STONE_SLOT = 2;
constexpr std::int32_t MARBLE_SLOT = 3;

constexpr float BOX_TSIZE = 0.5f;

}  // namespace

// Pyramid, pillars and wall in rock; tower, its top and twelve battlements in
// stone blocks. The order is the drawing order.
const std::array<SceneBox, 24> SCENE_BOXES{{
    {ROCK_SLOT, 0, 0, 0, -3, 0, -3, 3, 0.5f, 3},  // pyramid steps, 6 x 6 ...
    {ROCK_SLOT, 0, 0.5f, 0, -2.5f, 0, -2.5f, 2.5f, 0.5f, 2.5f},
    {ROCK_SLOT, 0, 1, 0, -2, 0, -2, 2, 0.5f, 2},
    {ROCK_SLOT, 0, 1.5f, 0, -1.5f, 0, -1.5f, 1.5f, 0.5f, 1.5f},
    {ROCK_SLOT, 0, 2, 0, -1, 0, -1, 1, 0.5f, 1},
    {ROCK_SLOT, 0, 2.5f, 0, -0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f},  // ... up to 1 x 1, top at 3
    {ROCK_SLOT, -6, 0, -2, -0.25f, 0, -0.25f, 0.25f, 3, 0.25f},  // three pillars
    {ROCK_SLOT, -6, 0, 0, -0.25f, 0, -0.25f, 0.25f, 3, 0.25f},
    {ROCK_SLOT, -6, 0, 2, -0.25f, 0, -0.25f, 0.25f, 3, 0.25f},
    {ROCK_SLOT, 0, 0, -5, -6.5f, 0, -0.25f, 3, 1.6f, 0.25f},  // wall
    {STONE_SLOT, 6, 0, 0, -0.7f, 0, -0.7f, 0.7f, 4.5f, 0.7f},  // tower
    {STONE_SLOT, 6, 4.5f, 0, -1, 0, -1, 1, 0.5f, 1},  // overhanging top
    {STONE_SLOT, 5.1f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},  // battlements, x = 5.1
    {STONE_SLOT, 5.1f, 5, -0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 5.1f, 5, 0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 5.1f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 6.9f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},  // x = 6.9
    {STONE_SLOT, 6.9f, 5, -0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 6.9f, 5, 0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 6.9f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 5.7f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},  // z = -0.9
    {STONE_SLOT, 6.3f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {STONE_SLOT, 5.7f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},  // z = 0.9
    {STONE_SLOT, 6.3f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
}};

void OPENGL_TEXTURE() {
  framework::TEXTURELOADID("Floor04.bmp", FLOOR_SLOT);
  framework::TEXTURELOADID("rock.bmp", ROCK_SLOT);
  framework::TEXTURELOADID("stoneblocks.bmp", STONE_SLOT);
  framework::TEXTURELOADID("marmorizato.bmp", MARBLE_SLOT);
}

void OPENGL_CREATELIST() {
  OPENGL_TEXTURE();
  make_sky(TEXCLOUD);
}

void QUAD(float X1, float Y1, float Z1, float X2, float Y2, float Z2, float X3, float Y3, float Z3, float X4,
          float Y4, float Z4) {
  // Seen from below as well as above; the floor's picture is laid 3 x 3 times.
  framework::two_sided_quad(3, X1, Y1, Z1, X2, Y2, Z2, X3, Y3, Z3, X4, Y4, Z4);
}

void draw_floor_and_boxes(bool bind_textures) {
  // A 20 x 20 floor at height 0 with its picture laid 3 x 3 times.
  if (bind_textures) framework::TEXTURESELECTID(FLOOR_SLOT);
  QUAD(-10, 0, -10, 10, 0, -10, -10, 0, 10, 10, 0, 10);

  std::int32_t bound = -1;
  for (const SceneBox& b : SCENE_BOXES) {
    if (bind_textures && b.slot != bound) {
      framework::TEXTURESELECTID(b.slot);
      bound = b.slot;
    }
    framework::CUBO2(b.x, b.y, b.z, b.x1, b.y1, b.z1, b.x2, b.y2, b.z2, BOX_TSIZE);
  }
}

void SCENA(float SIZE) {
  glPushMatrix();
  glScalef(SIZE, SIZE, SIZE);

  draw_floor_and_boxes(true);

  // The teapot's up-axis is +z; turned to +y it stands on the floor.
  framework::TEXTURESELECTID(MARBLE_SLOT);
  glPushMatrix();
  glTranslatef(0, 0, 7.5f);
  glRotatef(90, -1, 0, 0);
  framework::PUTGLTEAPOT(0, 0, 0, 1, 32);
  glPopMatrix();

  glPopMatrix();
}

}  // namespace app
