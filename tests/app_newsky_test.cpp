// The key R: a held R makes three new cloud textures from a new seed once, on
// its third held frame, and no more until it is let go and pressed again; the
// textures it replaces are deleted. Keys reach the controls as in the program,
// through the framework's window procedure.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/sky/sky.hpp"
#include "app/demo/demo_reset.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32_types.hpp"
#include "support/gl_context.hpp"

namespace {

using Names = std::array<std::uint32_t, 3>;

class NewSkyTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    app::RESETSTATE();
    app::MAKESKY(app::TEXCLOUD);  // the clock-seeded start-up clouds, as without options
  }
  void TearDown() override { key(false); }

  void key(bool down) {
    framework::GLWNDPROC(framework::HWINDOW, down ? platform::WM_KEYDOWN : platform::WM_KEYUP, 'R', 0);
  }
  Names names() const { return {app::TEXCLOUD[0], app::TEXCLOUD[1], app::TEXCLOUD[2]}; }
};

TEST_F(NewSkyTest, RActsOncePerPressOnItsThirdHeldFrame) {
  const Names start = names();
  for (std::uint32_t n : start) EXPECT_TRUE(glIsTexture(n));
  EXPECT_FALSE(app::SKY.SEEDED);

  key(true);
  app::OPENGL_KEYBOARD();
  app::OPENGL_KEYBOARD();
  EXPECT_EQ(names(), start) << "a hold of two frames does nothing";
  app::OPENGL_KEYBOARD();
  const Names first = names();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(glIsTexture(first[i]));
    EXPECT_FALSE(glIsTexture(start[i])) << "the replaced texture is deleted";
  }
  EXPECT_TRUE(app::SKY.SEEDED);
  const std::uint32_t seed = app::SKY.SEED;

  for (int frame = 4; frame <= 40; ++frame) app::OPENGL_KEYBOARD();
  EXPECT_EQ(names(), first) << "held on, R makes no more skies";

  key(false);
  app::OPENGL_KEYBOARD();
  key(true);
  for (int frame = 1; frame <= 3; ++frame) app::OPENGL_KEYBOARD();
  EXPECT_NE(names(), first) << "a new press makes a new sky";
  EXPECT_NE(app::SKY.SEED, seed) << "from a new seed";
}

// The new textures are the generator's clouds of the new seed.
TEST_F(NewSkyTest, TheNewTexturesAreTheCloudsOfTheNewSeed) {
  app::NEWSKY(app::TEXCLOUD);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[i]);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    ASSERT_EQ(w, 256);
    std::vector<std::uint8_t> texels(256 * 256 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, cloudgen::CLOUDPIXELS(app::SKYCLOUD(app::SKY.SEED, i, 256, false)));
  }
}

}  // namespace
