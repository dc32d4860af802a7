// SPDX-License-Identifier: MIT
// GL set-up and render-state switches, read back from a real Mesa context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <numbers>

#include "framework/render/gl_setup.hpp"
#include "framework/window/framework_state.hpp"
#include "support/gl_context.hpp"

using namespace framework;

namespace {

using Mat = std::array<double, 16>;

// OpenGL returns matrices column by column, so element [4 * column + row] holds an entry and a
// translation sits in [12] to [14]. The expected matrices below use the same layout.
Mat get_matrix(GLenum which) {
  Mat m{};
  glGetDoublev(which, m.data());
  return m;
}

Mat identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Dividing by 360 turns degrees into radians and halves the angle in one step. For 45 degrees f is
// 1 / tan(22.5 degrees), about 2.4142, and an aspect of 4/3 makes m[0] about 1.8107. Element [15]
// stays 0, because m[11] makes w equal to -z.
Mat perspective(double fovy_deg, double aspect, double znear, double zfar) {
  const double f = 1.0 / std::tan(fovy_deg * std::numbers::pi / 360.0);
  Mat m{};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zfar + znear) / (znear - zfar);
  m[11] = -1;
  m[14] = 2 * zfar * znear / (znear - zfar);
  return m;
}

// For the box -2..2 by -1.5..1.5 by -2..2 this gives 0.5, 0.6667 and -0.5 on the diagonal, and no
// translation since the box is centred.
Mat ortho(double l, double r, double b, double t, double n, double f) {
  Mat m{};
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1;
  return m;
}

// The tolerance grows with the expected value: 1e-6 where a zero is wanted, about 3.4e-6 for
// 2.4142.
void expect_matrix(const Mat& got, const Mat& want, const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-6 * (1 + std::abs(want[i]))) << what << " [" << i << "]";
}

std::array<float, 4> get4f(GLenum what) {
  std::array<float, 4> v{};
  glGetFloatv(what, v.data());
  return v;
}
GLint geti(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}
// Starts at -1, which is outside the 0..1 range of a clear depth, so a query that wrote nothing
// could not pass for a real value.
GLdouble getd(GLenum what) {
  GLdouble value = -1;
  glGetDoublev(what, &value);
  return value;
}
std::array<GLint, 4> viewport() {
  std::array<GLint, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// The framework's window size, put back after a test that changes it.
class RenderSetup : public testsupport::GlTest {
 protected:
  // The set-up functions take the window size from these globals and not from arguments, so a size
  // left behind would change the viewport and aspect in later tests.
  void SetUp() override {
    GlTest::SetUp();
    saved_w = WIDTH;
    saved_h = HEIGHT;
  }
  void TearDown() override {
    WIDTH = saved_w;
    HEIGHT = saved_h;
  }
  std::int32_t saved_w = 0, saved_h = 0;
};

// The per-frame sky: R, G, B = 0.4666…, 0.7333…, 0.9411…, alpha 0.
constexpr double kSkyR = 0.4666666666666667, kSkyG = 0.7333333333333333, kSkyB = 0.9411764705882353;

}  // namespace

TEST_F(RenderSetup, InitSetsTheWholeThreeDimensionalState) {
  WIDTH = 800;
  HEIGHT = 600;
  glMatrixMode(GL_TEXTURE);  // whatever mode the caller left, MODELVIEW comes back
  // The arguments are depth, alpha, red, green, blue. The depth of 100 serves as the far plane and
  // also as the clear depth, which GL limits to 1.
  OPENGL_INIT(100.0, 0.0, kSkyR, kSkyG, kSkyB);

  EXPECT_EQ(get4f(GL_COLOR_CLEAR_VALUE), (std::array<float, 4>{static_cast<float>(kSkyR), static_cast<float>(kSkyG),
                                                               static_cast<float>(kSkyB), 0.0f}));
  EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
  // Aspect 4/3 as a floating-point quotient (an integer one would give 1).
  expect_matrix(get_matrix(GL_PROJECTION_MATRIX), perspective(45.0, 800.0 / 600.0, 0.1, 100.0), "projection");
  expect_matrix(get_matrix(GL_MODELVIEW_MATRIX), identity(), "modelview");
  EXPECT_EQ(geti(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(getd(GL_DEPTH_CLEAR_VALUE), 1.0);  // 100, clamped
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(geti(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(get4f(GL_CURRENT_COLOR), (std::array<float, 4>{1, 1, 1, 0.5f}));
  // The blend function is set even though GL_BLEND itself is left as it was found. SETGLSPRITE
  // without light depends on this, since it enables blending but picks no function.
  EXPECT_EQ(geti(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(geti(GL_BLEND_DST), GL_ONE);
  EXPECT_EQ(geti(GL_LIGHT_MODEL_LOCAL_VIEWER), 1);
  EXPECT_EQ(geti(GL_LINE_SMOOTH_HINT), GL_NICEST);
  EXPECT_EQ(geti(GL_POLYGON_SMOOTH_HINT), GL_NICEST);
  EXPECT_EQ(geti(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
  EXPECT_TRUE(glIsEnabled(GL_AUTO_NORMAL));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderSetup, InitTakesAlphaFirstAndUsesDepthForBothFarPlaneAndClearDepth) {
  // All five values differ and are exact in binary, so any swapped pair shows in an exact
  // comparison. A depth of 0.5 escapes the clamp to 1 and still lies beyond the near plane at 0.1.
  OPENGL_INIT(0.5, 0.25, 0.125, 0.75, 1.0);
  EXPECT_EQ(get4f(GL_COLOR_CLEAR_VALUE), (std::array<float, 4>{0.125f, 0.75f, 1.0f, 0.25f}));
  EXPECT_EQ(getd(GL_DEPTH_CLEAR_VALUE), 0.5);
  expect_matrix(get_matrix(GL_PROJECTION_MATRIX), perspective(45.0, static_cast<double>(WIDTH) / HEIGHT, 0.1, 0.5),
                "projection");
}

TEST_F(RenderSetup, InitLeavesLightingBlendingCullingAndTexturingAlone) {
  const GLenum caps[] = {GL_LIGHTING, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D};
  // Both starting states are needed: a set-up that switched these off would pass the first round,
  // and one that switched them on the second.
  for (const bool on : {false, true}) {
    for (GLenum cap : caps) on ? glEnable(cap) : glDisable(cap);
    OPENGL_INIT(100.0, 0.0, kSkyR, kSkyG, 1.0);
    for (GLenum cap : caps) EXPECT_EQ(glIsEnabled(cap), on ? GL_TRUE : GL_FALSE) << std::hex << cap;
  }
}

TEST_F(RenderSetup, TwoDimensionalBoxFollowsTheWindowAspect) {
  struct WindowAspect {
    std::int32_t w, h;
    double half_height;
  };
  // The box is always 4 units wide, and its half height is 2 * h / w: 800 x 600 gives 1.5, 600 x
  // 800 gives 8/3 and 1920 x 1080 gives 1.125.
  const WindowAspect cases[] = {{800, 600, 1.5}, {600, 600, 2.0}, {600, 800, 8.0 / 3.0}, {1920, 1080, 1.125}};
  for (const WindowAspect& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    WIDTH = c.w;
    HEIGHT = c.h;
    glMatrixMode(GL_PROJECTION);
    // Alpha comes first here as well but there is no depth argument, so (0.5, 0.25, 0.125, 1.0)
    // reads back as the clear colour (0.25, 0.125, 1, 0.5). The projection mode chosen just before
    // must not survive the call.
    OPENGL_I2D(0.5, 0.25, 0.125, 1.0);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, c.w, c.h}));
    expect_matrix(get_matrix(GL_PROJECTION_MATRIX), ortho(-2, 2, -c.half_height, c.half_height, -2, 2), "ortho");
    expect_matrix(get_matrix(GL_MODELVIEW_MATRIX), identity(), "modelview");
    EXPECT_EQ(geti(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(get4f(GL_COLOR_CLEAR_VALUE), (std::array<float, 4>{0.25f, 0.125f, 1.0f, 0.5f}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(geti(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  }
}

TEST_F(RenderSetup, TwoDimensionalSetUpKeepsWhatInitSet) {
  OPENGL_INIT(100.0, 0.0, kSkyR, kSkyG, kSkyB);
  // The 2D set-up replaces the projection, modelview and clear colour. The checks that follow
  // cover what it must not touch, including the clear depth.
  OPENGL_I2D(0, 0, 0, 0);
  EXPECT_EQ(get4f(GL_CURRENT_COLOR), (std::array<float, 4>{1, 1, 1, 0.5f}));
  EXPECT_EQ(geti(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(geti(GL_BLEND_DST), GL_ONE);
  EXPECT_EQ(geti(GL_LIGHT_MODEL_LOCAL_VIEWER), 1);
  EXPECT_EQ(geti(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
  EXPECT_EQ(getd(GL_DEPTH_CLEAR_VALUE), 1.0);

  // The frame's order: the 2D set-up, then the 3D one restores the perspective.
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glBlendFunc(GL_ONE, GL_ONE);
  glTranslatef(1, 2, 3);
  OPENGL_INIT(100.0, 0.0, kSkyR, kSkyG, kSkyB);
  expect_matrix(get_matrix(GL_PROJECTION_MATRIX),
                perspective(45.0, static_cast<double>(WIDTH) / HEIGHT, 0.1, 100.0), "projection");
  expect_matrix(get_matrix(GL_MODELVIEW_MATRIX), identity(), "modelview");
  EXPECT_EQ(get4f(GL_CURRENT_COLOR), (std::array<float, 4>{1, 1, 1, 0.5f}));
  EXPECT_EQ(geti(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(geti(GL_BLEND_DST), GL_ONE);
}

TEST_F(RenderSetup, RefractiveCullsBackFacesWithCounterClockwiseFronts) {
  // Culling, cull face and winding start at values other than the expected ones, so none of those
  // checks can pass on leftover state.
  glDisable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
  glFrontFace(GL_CW);
  SETGLREFRACTIVE();
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(geti(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(geti(GL_FRONT_FACE), GL_CCW);
  EXPECT_EQ(geti(GL_SHADE_MODEL), GL_SMOOTH);
}

TEST_F(RenderSetup, TwoSidedLightingSwitches) {
  // On comes before off because off is GL's default; checked alone, the second call would pass
  // without doing anything.
  TWOSIDEON();
  EXPECT_EQ(geti(GL_LIGHT_MODEL_TWO_SIDE), 1);
  TWOSIDEOFF();
  EXPECT_EQ(geti(GL_LIGHT_MODEL_TWO_SIDE), 0);
}

TEST_F(RenderSetup, SpriteStateAndBack) {
  struct SpriteBlend {
    bool light;
    GLint src, dst;  // in force during and after the sprite state
  };
  const SpriteBlend cases[] = {{false, GL_SRC_ALPHA, GL_ONE}, {true, GL_ONE, GL_ONE}};
  for (const SpriteBlend& c : cases) {
    SCOPED_TRACE(c.light ? "with light" : "without light");
    // Needed in every round: the sprite state does not put the blend function back, so the row
    // without light relies on this call for GL_SRC_ALPHA and GL_ONE.
    OPENGL_INIT(100.0, 0.0, kSkyR, kSkyG, kSkyB);
    glEnable(GL_ALPHA_TEST);  // as the cloud layer does
    SETGLSPRITE(c.light);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // With depth writes off but the test still on, sprites are hidden by nearer solid geometry
    // without hiding one another.
    EXPECT_EQ(geti(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(geti(GL_BLEND_SRC), c.src);
    EXPECT_EQ(geti(GL_BLEND_DST), c.dst);

    SETGLSPRITEOFF();
    // Depth writes must come back on, because glClear obeys the depth mask too and would otherwise
    // leave the old depths in place.
    EXPECT_EQ(geti(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // SETGLSPRITE does not turn the alpha test on here; it was enabled by hand above so that this
    // shows SETGLSPRITEOFF clearing it.
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    // The blend function is not restored.
    EXPECT_EQ(geti(GL_BLEND_SRC), c.src);
    EXPECT_EQ(geti(GL_BLEND_DST), c.dst);
  }
  // Without LIGHT, whatever function is in force stays.
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  SETGLSPRITE(false);
  EXPECT_EQ(geti(GL_BLEND_SRC), GL_DST_COLOR);
  EXPECT_EQ(geti(GL_BLEND_DST), GL_ZERO);
  SETGLSPRITEOFF();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
