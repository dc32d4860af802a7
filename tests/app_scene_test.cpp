// SPDX-License-Identifier: MIT
// The demo's scene on a real Mesa context: the start-up textures, the GL state
// SCENA leaves behind, the geometry it sends (read back in feedback mode) and
// which picture lands on which surface (read back as pixels).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/scene.hpp"
#include "framework/render/gl_setup.hpp"
#include "framework/texture/pixel_texture.hpp"
#include "framework/window/framework_state.hpp"
#include "support/feedback.hpp"
#include "support/gl_context.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::FeedbackVertex;

// Runs a body with the process's working directory set to `dir`.
template <typename F>
void in_directory(const std::filesystem::path& dir, F&& body) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  body();
  std::filesystem::current_path(old);
}

GLint level0_width(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  return w;
}

class SceneTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    framework::OPENGL_INIT(100.0, 0.0, 0.0, 0.0, 0.0);
    framework::SETGLREFRACTIVE();
    glEnable(GL_TEXTURE_2D);
  }
};

// ---- start-up textures -----------------------------------------------------

TEST_F(SceneTest, CreateListLoadsFourPicturesAndThreeClouds) {
  for (auto& t : app::TEXCLOUD) t = 0;
  in_directory(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures",
               [] { app::OPENGL_CREATELIST(); });

  std::set<GLuint> names;
  for (int slot = 0; slot <= 3; ++slot) {
    const GLuint t = framework::TEXTUREID2[slot];
    ASSERT_NE(t, 0u) << "slot " << slot;
    EXPECT_EQ(level0_width(t), 256) << "slot " << slot;
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_TRUE(format == 3 || format == GL_RGB || format == GL_RGB8) << "slot " << slot;
    names.insert(t);
  }
  for (int i = 0; i <= 2; ++i) {
    const GLuint t = app::TEXCLOUD[i];
    ASSERT_NE(t, 0u) << "cloud " << i;
    EXPECT_EQ(level0_width(t), 256) << "cloud " << i;
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT) << "cloud " << i;
    names.insert(t);
  }
  EXPECT_EQ(names.size(), 7u) << "seven distinct texture objects";
  EXPECT_EQ(app::TEXCLOUD[3], 0u);
  EXPECT_EQ(app::TEXCLOUD[4], 0u);

  // The floor picture is the tiled one: terracotta and cream both appear.
  glBindTexture(GL_TEXTURE_2D, framework::TEXTUREID2[0]);
  std::vector<unsigned char> texels(256 * 256 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  int reddish = 0, creamy = 0;
  for (std::size_t i = 0; i < texels.size(); i += 3) {
    const int r = texels[i], g = texels[i + 1], b = texels[i + 2];
    if (r > 140 && g < 110 && b < 90) ++reddish;
    if (r > 180 && g > 170 && b > 130) ++creamy;
  }
  EXPECT_GT(reddish, 256 * 256 / 5);
  EXPECT_GT(creamy, 256 * 256 / 5);
}

TEST_F(SceneTest, MissingPicturesLeaveSlotsWithoutImages) {
  const testsupport::TempDir empty;
  in_directory(empty.path(), [] { app::OPENGL_TEXTURE(); });
  for (int slot = 0; slot <= 3; ++slot) {
    ASSERT_NE(framework::TEXTUREID2[slot], 0u);
    EXPECT_EQ(level0_width(framework::TEXTUREID2[slot]), 0) << "slot " << slot;
  }
}

// ---- GL state ---------------------------------------------------------------

TEST_F(SceneTest, LeavesMatrixCullingTwoSideAndTeapotTexture) {
  for (int slot = 0; slot <= 3; ++slot) glGenTextures(1, &framework::TEXTUREID2[slot]);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, -7, -30);
  glRotatef(45, 0, -1, 0);
  std::array<GLfloat, 16> before{}, after{};
  glGetFloatv(GL_MODELVIEW_MATRIX, before.data());
  glDisable(GL_CULL_FACE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);

  app::SCENA(1.5f);

  glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
  EXPECT_EQ(before, after);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint two_side = -1, bound = 0, mode = 0, depth = 0;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
  EXPECT_EQ(two_side, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), framework::TEXTUREID2[3]);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- geometry from feedback mode ---------------------------------------------

// The whole scene at SIZE 1.5 in an orthographic box, seen from above at a
// slant so that every top face is a front face. Object coordinates come back
// in scene units.
std::vector<std::vector<FeedbackVertex>> scene_polygons(float size) {
  testsupport::use_ortho_view(30, 30, 30);
  glRotatef(50, 1, 0, 0);
  glRotatef(30, 0, 1, 0);
  return testsupport::capture_polygons([size] { app::SCENA(size); });
}

struct Bounds {
  double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
  double hi[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                  std::numeric_limits<double>::lowest()};
  void add(const FeedbackVertex& v) {
    const double p[3] = {v.ox, v.oy, v.oz};
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  void add(const std::vector<FeedbackVertex>& poly) {
    for (const auto& v : poly) add(v);
  }
  bool inside(const Bounds& outer, double eps) const {
    for (int i = 0; i < 3; ++i)
      if (lo[i] < outer.lo[i] - eps || hi[i] > outer.hi[i] + eps) return false;
    return true;
  }
};

constexpr double kEps = 0.01;  // window-space round trip through the unprojection

TEST_F(SceneTest, FloorCornersAndTextureCoordinates) {
  const auto polys = scene_polygons(1.5f);
  ASSERT_FALSE(polys.empty());
  // The floor comes first; GL may hand the quad on as one polygon or two
  // triangles. Collect the floor's vertices until the first one off y = 0.
  std::vector<FeedbackVertex> floor;
  for (const auto& p : polys) {
    if (std::any_of(p.begin(), p.end(), [](const FeedbackVertex& v) { return std::abs(v.oy) > kEps; })) break;
    floor.insert(floor.end(), p.begin(), p.end());
  }
  ASSERT_GE(floor.size(), 4u);
  // The first vertex is P2 = (10, 0, -10) * 1.5 with the texture's far corner.
  EXPECT_NEAR(floor[0].ox, 15, kEps);
  EXPECT_NEAR(floor[0].oz, -15, kEps);
  struct Corner {
    double x, z;
    float s, t;
  };
  const Corner corners[] = {{-15, -15, 0, 3}, {15, -15, 3, 3}, {-15, 15, 0, 0}, {15, 15, 3, 0}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(testing::Message() << "corner (" << c.x << ", " << c.z << ")");
    auto it = std::find_if(floor.begin(), floor.end(), [&](const FeedbackVertex& v) {
      return std::abs(v.ox - c.x) < kEps && std::abs(v.oz - c.z) < kEps;
    });
    ASSERT_NE(it, floor.end());
    EXPECT_NEAR(it->oy, 0, kEps);
    EXPECT_FLOAT_EQ(it->s, c.s);
    EXPECT_FLOAT_EQ(it->t, c.t);
  }
  for (const auto& v : floor) {
    EXPECT_LE(std::abs(v.ox), 15 + kEps);
    EXPECT_LE(std::abs(v.oz), 15 + kEps);
  }
}

// The scene's boxes in table order, in units of SIZE: where each box is moved
// to, and its two opposite corners around that point.
struct BoxPlacement {
  float x, y, z;  // the translation
  float x1, y1, z1;  // the low corner
  float x2, y2, z2;  // the high corner
};
const BoxPlacement kBoxPlacements[24] = {
    {0, 0, 0, -3, 0, -3, 3, 0.5f, 3},
    {0, 0.5f, 0, -2.5f, 0, -2.5f, 2.5f, 0.5f, 2.5f},
    {0, 1, 0, -2, 0, -2, 2, 0.5f, 2},
    {0, 1.5f, 0, -1.5f, 0, -1.5f, 1.5f, 0.5f, 1.5f},
    {0, 2, 0, -1, 0, -1, 1, 0.5f, 1},
    {0, 2.5f, 0, -0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f},
    {-6, 0, -2, -0.25f, 0, -0.25f, 0.25f, 3, 0.25f},
    {-6, 0, 0, -0.25f, 0, -0.25f, 0.25f, 3, 0.25f},
    {-6, 0, 2, -0.25f, 0, -0.25f, 0.25f, 3, 0.25f},
    {0, 0, -5, -6.5f, 0, -0.25f, 3, 1.6f, 0.25f},
    {6, 0, 0, -0.7f, 0, -0.7f, 0.7f, 4.5f, 0.7f},
    {6, 4.5f, 0, -1, 0, -1, 1, 0.5f, 1},
    {5.1f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {5.1f, 5, -0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {5.1f, 5, 0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {5.1f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {6.9f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {6.9f, 5, -0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {6.9f, 5, 0.3f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {6.9f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {5.7f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {6.3f, 5, -0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {5.7f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
    {6.3f, 5, 0.9f, -0.1f, 0, -0.1f, 0.1f, 0.25f, 0.1f},
};

Bounds box_bounds(const BoxPlacement& b, double s) {
  Bounds r;
  r.lo[0] = (b.x + b.x1) * s, r.lo[1] = (b.y + b.y1) * s, r.lo[2] = (b.z + b.z1) * s;
  r.hi[0] = (b.x + b.x2) * s, r.hi[1] = (b.y + b.y2) * s, r.hi[2] = (b.z + b.z2) * s;
  return r;
}

// After the floor come the 24 boxes in table order and then the teapot: walk
// the polygons and match each to the earliest box, not before the current one,
// that contains it. Every box must be met, in order, before the teapot starts.
TEST_F(SceneTest, BoxesInTableOrderThenTeapot) {
  const auto polys = scene_polygons(1.5f);
  std::size_t i = 0;
  while (i < polys.size() && std::all_of(polys[i].begin(), polys[i].end(),
                                         [](const FeedbackVertex& v) { return std::abs(v.oy) < kEps; }))
    ++i;  // the floor
  int box = 0;
  std::vector<int> polygons_per_box(24, 0);
  std::vector<Bounds> drawn(24);
  for (; i < polys.size(); ++i) {
    Bounds p;
    p.add(polys[i]);
    int k = box;
    while (k < 24 && !p.inside(box_bounds(kBoxPlacements[k], 1.5), kEps)) ++k;
    if (k == 24) break;  // not a box: the teapot begins
    box = k;
    ++polygons_per_box[static_cast<std::size_t>(k)];
    drawn[static_cast<std::size_t>(k)].add(polys[i]);
  }
  // The faces seen from above (top and two sides) span the whole box, so a
  // box drawn smaller than its table entry shows here too.
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE(testing::Message() << "box " << k + 1);
    EXPECT_GT(polygons_per_box[static_cast<std::size_t>(k)], 0);
    const Bounds want = box_bounds(kBoxPlacements[k], 1.5);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(drawn[static_cast<std::size_t>(k)].lo[a], want.lo[a], kEps) << "axis " << a;
      EXPECT_NEAR(drawn[static_cast<std::size_t>(k)].hi[a], want.hi[a], kEps) << "axis " << a;
    }
  }

  // Everything after the boxes is the teapot: upright, 1.5 times its size,
  // standing on the floor at z = 11.25.
  Bounds teapot;
  std::size_t teapot_polys = 0;
  for (; i < polys.size(); ++i, ++teapot_polys) teapot.add(polys[i]);
  ASSERT_GT(teapot_polys, 8000u);  // a 32 x 32 grid on each of 32 meshes, about half culled
  EXPECT_NEAR(teapot.lo[1], 0.0, 0.02);
  EXPECT_NEAR(teapot.hi[1], 3.15 * 1.5, 0.02);
  // Its body (radius 2 before scaling) around z = 11.25; culling hides part
  // of the far side, so only the bounds are checked, not the centre.
  EXPECT_LT(teapot.lo[2], 11.25 - 1.5);
  EXPECT_GE(teapot.lo[2], 11.25 - 3.0 - kEps);
  EXPECT_GT(teapot.hi[2], 11.25 + 1.5);
  EXPECT_LE(teapot.hi[2], 11.25 + 3.0 + kEps);
  EXPECT_GE(teapot.hi[0], 3.3 * 1.5 - kEps);  // spout toward +x
  EXPECT_LT(teapot.hi[0], 3.5 * 1.5);
  EXPECT_NEAR(teapot.lo[0], -3.0 * 1.5, 0.1);  // handle toward -x
}

TEST_F(SceneTest, SceneExtentsAtSizeOneAndAHalf) {
  const auto polys = scene_polygons(1.5f);
  Bounds all, pyramid, tower;
  for (const auto& p : polys) {
    all.add(p);
    Bounds b;
    b.add(p);
    if (b.hi[0] <= 4.5 + kEps && b.lo[0] >= -4.5 - kEps && b.hi[2] <= 4.5 + kEps && b.lo[2] >= -4.5 - kEps)
      pyramid.add(p);
    if (b.lo[0] >= 7.5 - kEps && b.hi[0] <= 10.5 + kEps && b.lo[1] >= 6.75 - kEps) tower.add(p);
  }
  EXPECT_NEAR(all.lo[0], -15, kEps);
  EXPECT_NEAR(all.hi[0], 15, kEps);
  EXPECT_NEAR(all.lo[2], -15, kEps);
  EXPECT_NEAR(all.hi[2], 15, kEps);
  EXPECT_NEAR(all.lo[1], 0, kEps);
  EXPECT_NEAR(all.hi[1], 5.25 * 1.5, kEps);  // the battlements' tops
  EXPECT_NEAR(pyramid.hi[1], 4.5, kEps);
  EXPECT_NEAR(tower.lo[1], 6.75, kEps);  // the top slab ...
  EXPECT_NEAR(tower.hi[1], 7.875, kEps);  // ... and its battlements
}

TEST_F(SceneTest, SizeScalesTheWholeScene) {
  Bounds one, two;
  for (const auto& p : scene_polygons(1.0f)) one.add(p);
  for (const auto& p : scene_polygons(2.0f)) two.add(p);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(two.lo[i], 2 * one.lo[i], 2 * kEps);
    EXPECT_NEAR(two.hi[i], 2 * one.hi[i], 2 * kEps);
  }
  EXPECT_NEAR(one.hi[0], 10, kEps);
}

// ---- which picture on which surface -----------------------------------------

// One texel of a solid colour per slot, so each surface shows its slot.
const std::array<std::array<unsigned char, 3>, 4> kSlotColours = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};

TEST_F(SceneTest, EachSurfaceShowsItsSlot) {
  for (int slot = 0; slot <= 3; ++slot) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const auto& c = kSlotColours[static_cast<std::size_t>(slot)];
    const unsigned char texel[4] = {c[0], c[1], c[2], 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    framework::TEXTUREID2[slot] = t;
  }
  // Straight down from above; unlit, so each pixel is its texture's colour.
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  testsupport::use_ortho_view(16, 16, 20);
  glRotatef(90, 1, 0, 0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  app::SCENA(1.5f);
  glFinish();

  const int w = framework::WIDTH, h = framework::HEIGHT;
  auto pixel_at = [&](double x, double z) {
    const int px = static_cast<int>((x + 16) / 32 * w), py = static_cast<int>((16 - z) / 32 * h);
    std::array<unsigned char, 4> rgba{};
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return std::array<unsigned char, 3>{rgba[0], rgba[1], rgba[2]};
  };
  struct Probe {
    const char* what;
    double x, z;
    int slot;
  };
  const Probe probes[] = {
      {"floor", -12, 12, 0},     {"floor", 12, -12, 0},          {"pyramid top", 0, 0, 1},
      {"pyramid step", 4, 4, 1}, {"pillar", -9, 0, 1},           {"wall", -4, -7.5, 1},
      {"tower top", 9, 0, 2},    {"battlement", 7.65, -1.35, 2}, {"teapot lid", 0, 11.25, 3},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(pixel_at(p.x, p.z), kSlotColours[static_cast<std::size_t>(p.slot)])
        << p.what << " at (" << p.x << ", " << p.z << ")";
}

}  // namespace
