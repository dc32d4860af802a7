// The panel's parts that need no display: new skies made on worker threads and
// handed to GL a texture a frame, the names of a save and the save itself, the
// window's messages as the panel shares them with the scene, and the drift
// speed of the cloud clock. On a real Mesa context.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/output/png_file.hpp"
#include "app/panel/view_save.hpp"
#include "app/panel/panel.hpp"
#include "app/demo/scene.hpp"
#include "app/sky/sky.hpp"
#include "app/sky/sky_handover.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32_types.hpp"
#include "support/gl_context.hpp"
#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;

using testsupport::TempDir;

std::vector<std::uint8_t> texture_pixels(std::uint32_t name, GLint& side) {
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return pixels;
}

app::SKYPARAMS sky_of(std::uint32_t seed, std::int32_t size, bool seamless) {
  app::SKYPARAMS p;
  for (std::int32_t i = 0; i <= 2; ++i) p[static_cast<std::size_t>(i)] = app::SKYCLOUD(seed, i, size, seamless);
  return p;
}

class SkyJobTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    app::SKY = app::SKYSETTINGS{};
    app::SKY.SEEDED = true;
    app::SKY.SEED = 3;
    app::MAKESKY(app::TEXCLOUD);
  }
  std::array<std::uint32_t, 3> names() const { return {app::TEXCLOUD[0], app::TEXCLOUD[1], app::TEXCLOUD[2]}; }

  // The textures in use hold exactly the generator's pictures of PARAMS.
  void expect_sky(const app::SKYPARAMS& params) {
    for (std::int32_t i = 0; i <= 2; ++i) {
      GLint side = 0;
      const auto pixels = texture_pixels(app::TEXCLOUD[i], side);
      EXPECT_EQ(side, params[static_cast<std::size_t>(i)].SIZE);
      EXPECT_TRUE(pixels == cloudgen::CLOUDPIXELS(params[static_cast<std::size_t>(i)])) << "texture " << i;
    }
  }
};

TEST_F(SkyJobTest, TheThreeTexturesGoInPlaceTogetherAndTheGlStateStaysAsItWas) {
  const auto before = names();
  app::SKYHANDOVER job{app::TEXCLOUD};
  const app::SKYPARAMS wanted = sky_of(77, 128, true);
  job.START(wanted);
  EXPECT_TRUE(job.BUSY());

  // The frames go on meanwhile: the sky on screen stays whole until the frame
  // that puts all three new textures in place.
  glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[1]);
  glDisable(GL_TEXTURE_2D);
  int frames = 0;
  for (; !job.STEP(); ++frames) {
    ASSERT_LT(frames, 100000) << "no new sky after 100 s";
    ASSERT_EQ(names(), before);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    ASSERT_EQ(static_cast<std::uint32_t>(bound), before[1]) << "an upload leaves the binding as it was";
    ASSERT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "an upload leaves the texture switch as it was";
    usleep(1000);
  }
  EXPECT_GE(frames, 2) << "one texture is handed to GL a frame";
  EXPECT_FALSE(job.BUSY());
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), app::TEXCLOUD[1]) << "the bound texture's successor is bound";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  for (std::uint32_t old : before) EXPECT_FALSE(glIsTexture(old)) << "the replaced textures are deleted";
  expect_sky(wanted);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SkyJobTest, OfSkiesAskedForMeanwhileTheNewestIsMade) {
  app::SKYHANDOVER job{app::TEXCLOUD};
  job.START(sky_of(1, 256, false));
  job.START(sky_of(2, 64, false));
  job.START(sky_of(3, 32, true));
  job.FINISH();
  expect_sky(sky_of(3, 32, true));
}

// Each texture goes to GL in as many frames as it has bands (large ones in
// bands of rows), the sky on screen stays whole until the last of them, and
// every texture then holds the generator's bytes on its one level.
TEST_F(SkyJobTest, ALargeTextureGoesToGlInBandsOneAFrame) {
  struct Case {
    std::int32_t size;
    std::int32_t bands;
  };
  for (const Case c : {Case{64, 1}, Case{512, 1}, Case{1024, 4}, Case{2048, 4}}) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(app::UPLOADBANDS(c.size), c.bands);
    const auto before = names();
    app::SKYHANDOVER job{app::TEXCLOUD};
    const app::SKYPARAMS wanted = sky_of(900 + static_cast<std::uint32_t>(c.size), c.size, false);
    job.START(wanted);
    int handing_frames = 0;
    for (int frames = 0;; ++frames) {
      ASSERT_LT(frames, 1000000) << "no new sky";
      const bool was = job.HANDINGOVER();
      const bool done = job.STEP();
      if (was || job.HANDINGOVER() || done) ++handing_frames;
      if (done) break;
      ASSERT_EQ(names(), before);
      if (!job.HANDINGOVER()) usleep(1000);
    }
    EXPECT_EQ(handing_frames, 3 * c.bands);
    expect_sky(wanted);
    for (std::int32_t i = 0; i <= 2; ++i) {
      glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[i]);
      GLint next_level = -1;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &next_level);
      EXPECT_EQ(next_level, 0) << "texture " << i << " has one level, as at start-up";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The names of a save: the next free number shared by all four files.
TEST(KeepNames, TakeTheFirstNumberWhoseFourNamesAreAllFree) {
  struct Case {
    std::vector<std::string> existing;
    std::string frame;  // the frame's name SAVENAMES gives
  };
  const std::vector<Case> cases = {
      {{}, "clouds-9-frame.png"},
      {{"clouds-9-frame.png"}, "clouds-9-2-frame.png"},
      {{"clouds-9-cloud-1.png"}, "clouds-9-2-frame.png"},
      {{"clouds-9-frame.png", "clouds-9-2-cloud-2.png"}, "clouds-9-3-frame.png"},
      {{"clouds-8-frame.png", "clouds-9-2-frame.png"}, "clouds-9-frame.png"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.existing) std::ofstream(fs::path(dir.path()) / name) << "x";
    const auto names = app::SAVENAMES(dir.path(), "9");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(fs::path(names[0]).filename(), c.frame);
    const std::string tag = c.frame.substr(0, c.frame.size() - std::string("frame.png").size());
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fs::path(names[static_cast<std::size_t>(i) + 1]).filename(), tag + "cloud-" + std::to_string(i) + ".png");
  }
  // A link to nothing is taken as well: writing there would follow it.
  TempDir dir;
  fs::create_symlink(fs::path(dir.path()) / "nowhere", fs::path(dir.path()) / "clouds-9-cloud-0.png");
  EXPECT_EQ(fs::path(app::SAVENAMES(dir.path(), "9")[0]).filename(), "clouds-9-2-frame.png");
}

// P while the panel is hidden, through the window's messages: the frame drawn
// and the three textures in use, as PNG files in the save folder.
class PanelTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    for (auto& k : framework::SETKEY) k = 0;
    app::SKY = app::SKYSETTINGS{};
    app::SKY.SEEDED = true;
    app::SKY.SEED = 42;
    app::SKY.LOOK.SIZE = 64;
    app::MAKESKY(app::TEXCLOUD);
  }
  void TearDown() override { app::PANELSTOP(); }
  void message(platform::UINT m, platform::WPARAM w, platform::LPARAM l = 0) {
    framework::GLWNDPROC(framework::HWINDOW, m, w, l);
  }
};

TEST_F(PanelTest, HiddenItTakesOnlyF1AndPAndEveryOtherKeyReachesTheScene) {
  TempDir dir;
  app::PANELSTART(app::PANELSETTINGS{false, dir.path()});
  EXPECT_FALSE(app::PANELSHOWN());
  message(platform::WM_KEYDOWN, 'A');
  EXPECT_NE(framework::SETKEY['A'], 0) << "a scene key reaches the scene";
  message(platform::WM_KEYUP, 'A');
  EXPECT_EQ(framework::SETKEY['A'], 0);

  message(platform::WM_KEYDOWN, platform::VK_F1);
  EXPECT_TRUE(app::PANELSHOWN());
  message(platform::WM_KEYDOWN, platform::VK_F1, 1 << 30);
  EXPECT_TRUE(app::PANELSHOWN()) << "a held F1's repeats do not toggle it";
  message(platform::WM_KEYUP, platform::VK_F1);
  message(platform::WM_KEYDOWN, platform::VK_F1);
  EXPECT_FALSE(app::PANELSHOWN());
  EXPECT_EQ(framework::SETKEY[platform::VK_F1], 0) << "F1 is the panel's, not the scene's";

  message(platform::WM_KEYDOWN, 'P');
  EXPECT_EQ(framework::SETKEY['P'], 0);
  message(platform::WM_KEYUP, 'P');
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  app::PANELFRAME();
  ASSERT_TRUE(app::LASTSAVE().WHY.empty()) << app::LASTSAVE().WHY;
  EXPECT_EQ(fs::path(app::LASTSAVE().PATH).filename(), "clouds-42-frame.png");
  for (const char* name : {"clouds-42-frame.png", "clouds-42-cloud-0.png", "clouds-42-cloud-1.png",
                           "clouds-42-cloud-2.png"})
    EXPECT_GT(fs::file_size(fs::path(dir.path()) / name), 0u) << name;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The clouds a save writes: straight alpha by default, white unless a colour
// was asked for, alpha the texture's density; as uploaded, the texture's own
// bytes. Each with the recipe that exports the same pictures.
TEST_F(PanelTest, ASaveWritesTheCloudsStraightOrAsUploaded) {
  struct Case {
    const char* what;
    bool as_uploaded, colour_given;
    std::array<std::int32_t, 3> colour;  // the look's
    std::array<std::int32_t, 3> straight;  // straight alpha's RGB
    const char* recipe_end;
  };
  const Case cases[] = {
      {"straight white", false, false, {150, 150, 150}, {255, 255, 255}, "--cloud-size 64 --export-format rgba"},
      {"straight in the grey asked for", false, true, {150, 150, 150}, {150, 150, 150},
       "--cloud-color 969696 --export-format rgba"},
      {"straight in the panel's colour", false, false, {10, 200, 30}, {10, 200, 30},
       "--cloud-color 0AC81E --export-format rgba"},
      {"as uploaded", true, false, {150, 150, 150}, {}, "--cloud-size 64 --as-uploaded --export-format rgba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::SKY.LOOK.R = c.colour[0];
    app::SKY.LOOK.G = c.colour[1];
    app::SKY.LOOK.B = c.colour[2];
    app::SKY.COLOURGIVEN = c.colour_given;
    app::MAKESKY(app::TEXCLOUD);
    TempDir dir;
    std::string why;
    ASSERT_NE(app::SAVEVIEW(dir.path(), "42", c.as_uploaded, why), "") << why;
    for (std::int32_t i = 0; i <= 2; ++i) {
      const std::string name = dir / ("clouds-42-cloud-" + std::to_string(i) + ".png");
      const auto saved = testsupport::read_png(name, 4);
      ASSERT_TRUE(saved) << name;
      const std::vector<std::uint8_t> texture = cloudgen::CLOUDPIXELS(app::SKYCLOUD(42, i, app::SKY.LOOK));
      ASSERT_EQ(saved->pixels.size(), texture.size());
      if (c.as_uploaded) {
        EXPECT_TRUE(saved->pixels == texture) << name;
      } else {
        bool right = true;
        for (std::size_t t = 0; t < texture.size(); t += 4)
          right = right && saved->pixels[t] == c.straight[0] && saved->pixels[t + 1] == c.straight[1] &&
                  saved->pixels[t + 2] == c.straight[2] && saved->pixels[t + 3] == texture[t + 3];
        EXPECT_TRUE(right) << name;
      }
      std::string recipe;
      EXPECT_EQ(app::READPNGTEXT(name, app::RECIPEKEY, recipe), "");
      EXPECT_EQ(recipe.substr(recipe.size() - std::string(c.recipe_end).size()), c.recipe_end) << recipe;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DriftSpeed, TheUsualSpeedStepsAsAlwaysAndZeroStandsStill) {
  for (float t : {0.0f, -0.0025f, -0.5f, -0.9990f, -0.99999f}) {
    EXPECT_EQ(app::NEXTTIME(t, 1.0f), app::NEXTTIME(t));
    EXPECT_EQ(app::NEXTTIME(t, 0.0f), t);
    const float twice = app::NEXTTIME(t, 2.0f);
    EXPECT_GT(twice, -1.0f);
    EXPECT_NEAR(twice <= t ? t - twice : t - twice + 1.0f, 0.005f, 1e-6f);
  }
}

}  // namespace
