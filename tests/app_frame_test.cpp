// SPDX-License-Identifier: MIT
// One demo frame on a real Mesa context: the sky colour of the first and of
// every later frame, the camera with the mouse view in its place, the light
// fixed in the scene, the controls read inside the frame, the cloud clock and
// the cloud texture chosen by S.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "app/run/entry.hpp"
#include "framework/window/framework_state.hpp"
#include "support/gl_context.hpp"

namespace {

using Rgb = std::array<unsigned char, 3>;

class FrameTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    app::reset_state();
    // The entry's start-up, with three stand-in cloud textures.
    app::set_up_gl();
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i <= 2; ++i) {
      GLuint t = 0;
      glGenTextures(1, &t);
      app::TEXCLOUD[i] = t;
    }
  }

  // The picture's colour at a point above the scene and below the clouds
  // (row 245 from the top, where the fixed camera shows only sky).
  Rgb sky_pixel() {
    glFinish();
    std::array<unsigned char, 4> rgba{};
    glReadPixels(40, framework::HEIGHT - 245, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2]};
  }

  std::array<GLfloat, 16> modelview() {
    std::array<GLfloat, 16> m{};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
  }
};

TEST_F(FrameTest, FirstFrameClearsWithStartUpBlueThenTheSkyColour) {
  glClear(GL_COLOR_BUFFER_BIT);
  app::OPENGL_DRAW();
  EXPECT_EQ(sky_pixel(), (Rgb{119, 187, 255}));
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 7.0f / 15);
  EXPECT_FLOAT_EQ(clear[1], 11.0f / 15);
  EXPECT_FLOAT_EQ(clear[2], 16.0f / 17);
  EXPECT_FLOAT_EQ(clear[3], 0.0f);

  glClear(GL_COLOR_BUFFER_BIT);
  app::OPENGL_DRAW();
  EXPECT_EQ(sky_pixel(), (Rgb{119, 187, 240}));
}

// The camera is the fixed placement, then the mouse view, then the quarter
// turn; the clouds and the scene leave it in place for the next frame.
TEST_F(FrameTest, CameraTakesTheMouseViewBetweenPlacementAndTurn) {
  framework::DEPTH = 5.0f;
  framework::XROT = 10.0f;
  framework::YROT = 20.0f;
  app::OPENGL_DRAW();
  const auto after = modelview();

  glLoadIdentity();
  glTranslatef(0, -7, -30);
  glTranslatef(0, 0, -5);
  glRotatef(10, 1, 0, 0);
  glRotatef(20, 0, 1, 0);
  glRotatef(45, 0, -1, 0);
  const auto expected = modelview();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(after[i], expected[i], 1e-5) << "element " << i;
  EXPECT_EQ(framework::MSPEED, 2);
  GLint mode = 0, depth = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

// The light is given in the camera's space, so it sits at (0, 100, 0) of the
// scene: in eye space (0, 9.3, -3, 0.1) with the mouse untouched.
TEST_F(FrameTest, LightStaysAboveTheScene) {
  app::OPENGL_DRAW();
  GLfloat eye[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, eye);
  EXPECT_NEAR(eye[0], 0.0f, 1e-5);
  EXPECT_NEAR(eye[1], 9.3f, 1e-5);
  EXPECT_NEAR(eye[2], -3.0f, 1e-5);
  EXPECT_FLOAT_EQ(eye[3], 0.1f);
  EXPECT_EQ(framework::LIGHTPOSITION[1], 10.0f);
  EXPECT_EQ(framework::LIGHTPOSITION[3], 0.1f);
}

// A held key is read inside the frame, and the new selection reaches the
// clouds of the same frame.
TEST_F(FrameTest, HeldSSelectsTheCloudTextureInTheSameFrame) {
  framework::SETKEY['S'] = -1;
  for (int frame = 1; frame <= 3; ++frame) {
    app::OPENGL_DRAW();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const int mode = frame < 3 ? 1 : 2;
    EXPECT_EQ(app::SELMODE, mode) << "frame " << frame;
    EXPECT_EQ(static_cast<GLuint>(bound), app::TEXCLOUD[mode]) << "frame " << frame;
  }
  EXPECT_EQ(app::TIMER[2], 3);
}

TEST_F(FrameTest, EveryFrameAdvancesTheCloudClock) {
  app::OPENGL_DRAW();
  EXPECT_EQ(app::TIME, static_cast<float>(-0.0025L));
  app::OPENGL_DRAW();
  EXPECT_EQ(app::TIME, static_cast<float>(static_cast<float>(-0.0025L) - 0.0025L));
  app::TIME = -0.999f;
  app::OPENGL_DRAW();
  EXPECT_GT(app::TIME, -0.01f);  // one whole period back
  EXPECT_LE(app::TIME, 0.0f);
}

// The frame leaves the state the next frame's start expects: culling on,
// two-sided lighting, blending and the alpha test off, depth writes on.
TEST_F(FrameTest, LeavesTheStateForTheNextFrame) {
  app::OPENGL_DRAW();
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  GLboolean depth_writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  EXPECT_EQ(depth_writes, GL_TRUE);
  GLint two_side = -1;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
  EXPECT_EQ(two_side, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
