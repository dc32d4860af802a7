// SPDX-License-Identifier: MIT
// Lights: colours and eye-space position as GL holds them, LIGHTPOSITION, and
// the optional marker point (captured in feedback mode and rasterised).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <vector>

#include "framework/render/lights.hpp"
#include "framework/render/vertex_recorder.hpp"
#include "framework/window/framework_state.hpp"
#include "support/feedback.hpp"
#include "support/gl_context.hpp"

using namespace framework;

namespace {

using F4 = std::array<float, 4>;

// Reads back what GL itself holds, so GL_POSITION comes out in eye space, already multiplied by
// the model-view matrix in force when it was set. Use it only for the four-component light
// parameters compared here.
F4 light4(GLenum light, GLenum what) {
  F4 v{};
  glGetLightfv(light, what, v.data());
  return v;
}

F4 as_f4(const CheckedArray<float, 0, 3>& a) { return {a[0], a[1], a[2], a[3]}; }

// The light-colour globals are initialised data: put them back after each test.
class RenderLights : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    saved = {AMBIENTLIGHT, DIFFUSELIGHT, SPECULARLIGHT, LIGHTPOSITION};
  }
  // The marker tests also change the recorder globals and the point size, so these go back to
  // their defaults along with the colours; the order of the elements in saved must match the one
  // in SetUp.
  void TearDown() override {
    AMBIENTLIGHT = saved[0];
    DIFFUSELIGHT = saved[1];
    SPECULARLIGHT = saved[2];
    LIGHTPOSITION = saved[3];
    GLBASEVERTEX3F = TGLVERTEX3F{};
    GLVERT3FENABLEEDIT = false;
    glPointSize(1.0f);
  }
  std::array<CheckedArray<float, 0, 3>, 4> saved{};
};

}  // namespace

TEST_F(RenderLights, SetUpGivesTheLightItsColoursAndPosition) {
  SETGLLIGHT(GL_LIGHT0, 0, 0, 0, 0.1f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  // The test assigns no colours, so these are the initial values of the globals and hold only
  // while every test restores them.
  EXPECT_EQ(light4(GL_LIGHT0, GL_AMBIENT), (F4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(light4(GL_LIGHT0, GL_DIFFUSE), (F4{1, 1, 1, 1}));
  EXPECT_EQ(light4(GL_LIGHT0, GL_SPECULAR), (F4{1, 1, 1, 1}));
  EXPECT_EQ(light4(GL_LIGHT0, GL_POSITION), (F4{0, 0, 0, 0.1f}));  // identity model-view: the eye
  EXPECT_EQ(as_f4(LIGHTPOSITION), (F4{0, 0, 0, 0.1f}));
}

TEST_F(RenderLights, ColoursAreTakenWhenTheLightIsSetUp) {
  AMBIENTLIGHT = {{0.2f, 0.2f, 0.2f, 1}};
  DIFFUSELIGHT = {{0.9f, 0.8f, 0.7f, 1}};
  SPECULARLIGHT = {{0.1f, 0.0f, 0.3f, 0.5f}};
  SETGLLIGHT(GL_LIGHT1, 1, 2, 3, 1);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(light4(GL_LIGHT1, GL_AMBIENT), (F4{0.2f, 0.2f, 0.2f, 1}));
  EXPECT_EQ(light4(GL_LIGHT1, GL_DIFFUSE), (F4{0.9f, 0.8f, 0.7f, 1}));
  EXPECT_EQ(light4(GL_LIGHT1, GL_SPECULAR), (F4{0.1f, 0.0f, 0.3f, 0.5f}));

  // A later change reaches GL only with the next set-up.
  AMBIENTLIGHT = {{0.7f, 0.6f, 0.5f, 1}};
  // The second argument is the marker size; 0 moves the light without drawing. Ambient still reads
  // 0.2 although the global already holds 0.7.
  PUTGLPOINTLIGHT(GL_LIGHT1, 0, 4, 5, 6, 1);
  EXPECT_EQ(light4(GL_LIGHT1, GL_AMBIENT), (F4{0.2f, 0.2f, 0.2f, 1}));
  SETGLLIGHT(GL_LIGHT1, 1, 2, 3, 1);
  EXPECT_EQ(light4(GL_LIGHT1, GL_AMBIENT), (F4{0.7f, 0.6f, 0.5f, 1}));
}

TEST_F(RenderLights, MovingTheLightStoresItAndTransformsItToEyeSpace) {
  struct LightPlace {
    float x, y, z, w;
    F4 eye;  // under glTranslatef(0, 0, -5) * glRotatef(90, 0, 0, 1)
  };
  // GL applies the call issued last first, so a point is rotated, (x, y) to (-y, x), and then
  // shifted by -5 * w in z. (1, 2, 3, 1) becomes (-2, 1, 3) and then z = 3 - 5 = -2; with w = 0.1
  // the shift is only -0.5, and with w = 0 it vanishes.
  const LightPlace cases[] = {
      {1, 2, 3, 1, {-2, 1, -2, 1}},
      {0, 10, 0, 0.1f, {-10, 0, -0.5f, 0.1f}},  // the per-frame call: the scene point (0, 100, 0)
      {0, 1, 0, 0, {-1, 0, 0, 0}},  // directional: only rotated
  };
  SETGLLIGHT(GL_LIGHT0, 0, 0, 0, 0.1f);
  for (const LightPlace& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ", " << c.z << ", " << c.w << ")");
    // Translate and rotate multiply onto the current matrix, so without the reset each case would
    // inherit the transforms of the one before.
    glLoadIdentity();
    glTranslatef(0, 0, -5);
    glRotatef(90, 0, 0, 1);
    glDisable(GL_LIGHTING);  // moving relies on an earlier set-up and enables nothing
    glDisable(GL_LIGHT0);
    PUTGLPOINTLIGHT(GL_LIGHT0, 0, c.x, c.y, c.z, c.w);
    EXPECT_EQ(as_f4(LIGHTPOSITION), (F4{c.x, c.y, c.z, c.w}));
    const F4 eye = light4(GL_LIGHT0, GL_POSITION);
    // A tolerance is needed because the rotation goes through floating-point sine and cosine.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(eye[i], c.eye[i], 1e-5) << "[" << i << "]";
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(light4(GL_LIGHT0, GL_DIFFUSE), (F4{1, 1, 1, 1}));
  }
}

TEST_F(RenderLights, MarkerPointOnlyForANonZeroSize) {
  struct Marker {
    float size, w;
    std::size_t points;  // drawn
  };
  const Marker cases[] = {{0.0f, 0.1f, 0}, {0.1f, 0.1f, 1}, {5.0f, 0.1f, 1}, {2.0f, 0.0f, 1}};
  for (const Marker& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", w " << c.w);
    testsupport::use_ortho_view(20, 15, 20);
    // Size 3 and normal (1, 0, 0) differ from anything the marker sets, so the checks below can
    // tell untouched state from overwritten state.
    glPointSize(3.0f);
    glNormal3f(1, 0, 0);
    const auto prims = testsupport::capture_feedback([&] { PUTGLPOINTLIGHT(GL_LIGHT0, c.size, 0, 10, 0, c.w); });
    // Must be an ASSERT, since the checks further down index prims[0].
    ASSERT_EQ(prims.size(), c.points);
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    F4 normal{};
    // GL writes three floats here; the fourth stays 0 from the initialiser, which is why the
    // comparison below ends in 0.
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    if (c.points == 0) {
      EXPECT_EQ(size, 3.0f);
      EXPECT_EQ(normal[0], 1.0f);
      continue;
    }
    EXPECT_EQ(prims[0].token, static_cast<GLenum>(GL_POINT_TOKEN));
    EXPECT_NEAR(prims[0].vertices[0].ox, 0, 1e-4);
    EXPECT_NEAR(prims[0].vertices[0].oy, 10, 1e-4);  // at (LX, LY, LZ) whatever the w
    EXPECT_NEAR(prims[0].vertices[0].oz, 0, 1e-4);
    EXPECT_EQ(size, c.size);  // stays in force
    EXPECT_EQ(normal, (F4{0, 0, 1, 0}));
  }
}

TEST_F(RenderLights, MarkerGoesThroughTheVertexRecorder) {
  testsupport::use_ortho_view(20, 15, 20);
  GLVERT3FENABLEEDIT = true;
  GLBASEVERTEX3F.GLVERT3FSETNUM = 1;
  // With editing on, the marker is drawn at x = 3 from this entry instead of the x = 0 passed in,
  // while the passed position lands in GLVERT3FOFFSET[1].
  GLBASEVERTEX3F.GLVERT3FTMP[1] = TGLVECTOR{3, 0, 0};
  const auto prims = testsupport::capture_feedback([] { PUTGLPOINTLIGHT(GL_LIGHT0, 1, 0, 10, 0, 1); });
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_NEAR(prims[0].vertices[0].ox, 3, 1e-4);
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[1], (TGLVECTOR{0, 10, 0}));
  // The light itself is not moved by the recorder.
  EXPECT_EQ(light4(GL_LIGHT0, GL_POSITION), (F4{0, 10, 0, 1}));
}

TEST_F(RenderLights, TinyMarkerRasterisesAsOnePixel) {
  // Window-sized ortho so that one unit is one pixel; the marker at a pixel centre.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // With lighting and depth testing off, the point is written in the plain white set below and
  // cannot be rejected by old depth values.
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  // A point without antialiasing covers at least one pixel, however small its size. Pixel (100,
  // 50) spans 100 to 101 and 50 to 51, so the .5 keeps the point off a pixel edge.
  PUTGLPOINTLIGHT(GL_LIGHT0, 0.1f, 100.5f, 50.5f, 0, 1);
  glFinish();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
  // Row 0 is the bottom row, as in the projection above, so y needs no flipping. Four bytes per
  // pixel also satisfy GL's default row alignment without padding.
  glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int lit = 0, lit_x = -1, lit_y = -1;
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      if (pixels[(static_cast<std::size_t>(y) * WIDTH + x) * 4] > 0) {
        // The coordinates keep the last lit pixel found, so they identify the marker only together
        // with the count of 1; with nothing lit they stay at -1.
        ++lit;
        lit_x = x;
        lit_y = y;
      }
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(lit_x, 100);
  EXPECT_EQ(lit_y, 50);
}
