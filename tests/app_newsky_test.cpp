// The key R: a press asks for three new cloud textures from a new seed once,
// on its first held frame, and no more until it is let go and pressed again.
// The sky is made on the workers while the frames go on, through the same
// history as the panel's New seed: the sky on screen stays until the new one
// is in place, quick taps each count, and Back returns to the sky before.
// Keys reach the controls as in the program, through the framework's window
// procedure.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/sky_history.hpp"
#include "app/demo/sun.hpp"
#include "app/sky/sky.hpp"
#include "clouds/cloud_light.hpp"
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
    app::reset_state();
    app::drop_skies();
    app::make_sky(app::TEXCLOUD);  // the clock-seeded start-up clouds, as without options
  }
  void TearDown() override {
    key(false);
    app::loop_frame = -1;
    app::drop_skies();
  }

  void key(bool down) {
    framework::GLWNDPROC(framework::HWINDOW, down ? platform::WM_KEYDOWN : platform::WM_KEYUP, 'R', 0);
  }
  Names names() const { return {app::TEXCLOUD[0], app::TEXCLOUD[1], app::TEXCLOUD[2]}; }
};

// The texels of texture NAME, which is SIDE x SIDE.
std::vector<std::uint8_t> texels_of(std::uint32_t name, GLint side) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  if (w != side) return {};
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

// Frames of the sky's job (the panel's step, with no panel drawn) until WHAT
// holds, EACH checked after every frame; false after two minutes.
template <class WHAT, class EACH>
bool sky_frames_until(WHAT what, EACH each) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!what()) {
    if (std::chrono::steady_clock::now() > end) return false;
    app::step_sky();
    each();
    usleep(1000);
  }
  return true;
}

TEST_F(NewSkyTest, RAsksOncePerPressOnItsFirstHeldFrameAndTheFramesGoOnMeanwhile) {
  const Names start = names();
  for (std::uint32_t n : start) EXPECT_TRUE(glIsTexture(n));
  EXPECT_FALSE(app::sky_settings.seeded);
  const std::uint64_t asks = app::sky_asks();

  key(true);
  app::OPENGL_KEYBOARD();
  ASSERT_EQ(app::sky_asks(), asks + 1) << "the first held frame asks for a new sky";
  // The frame that asked did not make it: the sky on screen is whole and
  // untouched, and the new one is in the making on the workers.
  EXPECT_EQ(names(), start);
  for (std::uint32_t n : start) EXPECT_TRUE(glIsTexture(n));
  EXPECT_FALSE(app::sky_settings.seeded);
  EXPECT_TRUE(app::sky_busy());
  const app::SkySettings asked = app::wanted_sky();
  EXPECT_TRUE(asked.seeded);

  for (int frame = 2; frame <= 40; ++frame) app::OPENGL_KEYBOARD();
  EXPECT_EQ(app::sky_asks(), asks + 1) << "held on, R asks for no more skies";

  app::finish_sky();
  const Names first = names();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(glIsTexture(first[i]));
    EXPECT_FALSE(glIsTexture(start[i])) << "the replaced texture is deleted";
  }
  EXPECT_TRUE(app::sky_settings.seeded);
  EXPECT_EQ(app::sky_settings.seed, asked.seed);
  EXPECT_TRUE(app::can_go_back()) << "the sky before is remembered, as for New seed";

  key(false);
  app::OPENGL_KEYBOARD();
  key(true);
  app::OPENGL_KEYBOARD();
  EXPECT_EQ(app::sky_asks(), asks + 2) << "a new press asks for a new sky";
  app::finish_sky();
  EXPECT_NE(names(), first);
  EXPECT_NE(app::sky_settings.seed, asked.seed) << "from a new seed";
}

// Taps of one frame each, faster than a sky is made: every tap takes a new
// seed, the last of them is the sky made, and Back goes to the sky that was
// on screen before them.
TEST_F(NewSkyTest, EachQuickTapCountsAndTheLastWins) {
  const app::SkySettings start = app::sky_settings;
  const std::uint64_t asks = app::sky_asks();
  std::set<std::uint32_t> seeds;
  for (int tap = 0; tap < 20; ++tap) {
    key(true);
    app::OPENGL_KEYBOARD();
    key(false);
    app::OPENGL_KEYBOARD();
    seeds.insert(app::wanted_sky().seed);
  }
  EXPECT_EQ(app::sky_asks(), asks + 20) << "each tap asks";
  EXPECT_EQ(seeds.size(), 20u) << "each from a seed of its own";
  const std::uint32_t last = app::wanted_sky().seed;
  app::finish_sky();
  EXPECT_EQ(app::sky_settings.seed, last);
  ASSERT_TRUE(app::can_go_back());
  app::go_back();
  app::finish_sky();
  EXPECT_EQ(app::sky_settings.seeds, start.seeds) << "Back returns to the sky on screen before the taps";
  EXPECT_FALSE(app::sky_settings.seeded);
  EXPECT_FALSE(app::can_go_back());
}

// The new textures are the generator's clouds of the new seed.
TEST_F(NewSkyTest, TheNewTexturesAreTheCloudsOfTheNewSeed) {
  app::ask_new_seed("key R");
  app::finish_sky();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texels_of(app::TEXCLOUD[i], 256),
              cloudgen::CLOUDPIXELS(app::sky_cloud(app::sky_settings.seed, i, 256, false)));
  }
}

// Evolving shapes make anew only the texture in view: the other two keep
// their textures (no new name, so nothing was made for them), while evolving
// and after a switch. A texture that comes into view is made at the shapes'
// time then, and holds the generator's picture of that time.
TEST_F(NewSkyTest, EvolvingRemakesOnlyTheTextureInViewAndOneComingIntoViewTakesTheShapesTime) {
  app::start_skies();
  app::SELMODE = 1;
  const Names start = names();
  const auto picture_at = [](std::int32_t i, float time) {
    app::CloudLook look = app::sky_settings.look;
    look.shape_time = time;
    return cloudgen::CLOUDPIXELS(
        app::cloud_params_of(app::sky_settings.seeds[static_cast<std::size_t>(i)], i, look));
  };
  // Frames until the texture in view has been made anew COUNT times, the
  // others keeping the names of KEPT all along.
  const auto remade = [this](std::int32_t count, const Names& kept) {
    const auto in_view = static_cast<std::size_t>(app::SELMODE);
    std::int32_t made = 0;
    Names last = names();
    return sky_frames_until([&] { return made >= count || testing::Test::HasFatalFailure(); },
                            [&] {
                              const Names now = names();
                              for (std::size_t i = 0; i < 3; ++i) {
                                if (i == in_view) continue;
                                ASSERT_EQ(now[i], kept[i]) << "texture " << i << " made anew";
                              }
                              if (now[in_view] != last[in_view]) ++made;
                              last = now;
                            }) &&
           !testing::Test::HasFatalFailure();
  };

  // Still shapes: nothing is made.
  for (int frame = 0; frame < 10; ++frame) app::step_sky();
  EXPECT_FALSE(app::sky_busy());
  EXPECT_EQ(names(), start);

  app::evolve_rate = 8.0f;
  ASSERT_TRUE(remade(3, start));

  // Switched to texture 0 while evolving: the work in hand for texture 1 is
  // replaced (or finished, if it is being handed over), and then only
  // texture 0 is made anew.
  app::SELMODE = 0;
  const Names left = names();
  ASSERT_TRUE(sky_frames_until([&] { return app::TEXCLOUD[0] != left[0]; }, [] {}));
  EXPECT_EQ(app::TEXCLOUD[2], start[2]);
  ASSERT_TRUE(remade(2, names()));

  // Still shapes again: the texture in view holds the picture of the sky's time.
  app::evolve_rate = 0.0f;
  app::finish_sky();
  const float time = app::sky_settings.look.shape_time;
  ASSERT_NE(time, 0.0f) << "the shapes have moved on";
  EXPECT_EQ(texels_of(app::TEXCLOUD[0], 256), picture_at(0, time));
  EXPECT_NE(texels_of(app::TEXCLOUD[0], 256), picture_at(0, 0.0f));

  // Texture 2, made at time 0, comes into view: it is made at the sky's time
  // and put in place, and the other two stay as they are.
  const Names before = names();
  app::SELMODE = 2;
  app::step_sky();
  EXPECT_TRUE(app::sky_busy()) << "the texture coming into view is asked for at once";
  ASSERT_TRUE(sky_frames_until([] { return !app::sky_busy(); }, [] {}));
  const Names after = names();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_NE(after[2], before[2]);
  EXPECT_EQ(app::sky_settings.look.shape_time, time);
  EXPECT_EQ(texels_of(app::TEXCLOUD[2], 256), picture_at(2, time));
  // Once it is there, nothing more is made.
  for (int frame = 0; frame < 10; ++frame) app::step_sky();
  EXPECT_FALSE(app::sky_busy());
  EXPECT_EQ(names(), after);
}

// Evolving shapes under the sun: the texture in view goes over lit on its
// way, and each texture holds the generator's picture of its own shapes'
// time lit from the sun, the ones out of view left as they were (nothing
// writes them again while only the shapes' time moves). A change of the sun
// relights all three from their unlit pictures, and turning it off gives
// those back.
TEST_F(NewSkyTest, EvolvingUnderTheSunKeepsEachTextureLitAtItsOwnShapesTime) {
  app::sun_settings.on = true;
  app::sun_settings.light.azimuth = 40;
  app::sun_settings.light.elevation = 30;
  app::start_skies();
  app::show_sun_on_clouds();  // the start-up clouds were made with the sun off
  std::array<float, 3> times{};
  times.fill(app::sky_settings.look.shape_time);
  // The generator's picture I at TIME, lit from LIGHT if there is one.
  const auto picture = [](std::int32_t i, float time, const std::optional<clouds::SunLight>& light) {
    app::CloudLook look = app::sky_settings.look;
    look.shape_time = time;
    std::vector<std::uint8_t> pixels =
        cloudgen::CLOUDPIXELS(app::cloud_params_of(app::sky_settings.seeds[static_cast<std::size_t>(i)], i, look));
    if (light) clouds::light_cloud_pixels(pixels, 256, *light);
    return pixels;
  };
  const auto check = [&](const std::optional<clouds::SunLight>& light) {
    for (std::int32_t i = 0; i <= 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(texels_of(app::TEXCLOUD[i], 256), picture(i, times[static_cast<std::size_t>(i)], light));
    }
  };
  check(app::sun_settings.light);

  app::evolve_rate = 8.0f;
  // Texture 0 out of view, marked: what writes it again while texture 1
  // evolves would wipe the mark out.
  const std::vector<std::uint8_t> mark(256 * 256 * 4, 7);
  for (const std::int32_t in_view : {1, 1, 1, 0, 2, 2}) {
    SCOPED_TRACE(in_view);
    const bool marked = in_view == 1;
    if (marked) {
      glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[0]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, mark.data());
    }
    app::SELMODE = in_view;
    const Names before = names();
    app::step_sky();
    app::finish_sky();
    app::show_sun_on_clouds();
    ASSERT_NE(app::TEXCLOUD[in_view], before[in_view]) << "made anew";
    times[static_cast<std::size_t>(in_view)] = app::sky_settings.look.shape_time;
    if (marked) {
      EXPECT_EQ(texels_of(app::TEXCLOUD[0], 256), mark) << "texture 0 written again";
      // Back to its own lit picture for the checks below.
      const std::vector<std::uint8_t> own = picture(0, times[0], app::sun_settings.light);
      glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[0]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, own.data());
    }
    check(app::sun_settings.light);
  }
  EXPECT_NE(times[1], times[2]) << "the textures show different times";

  // Frame by frame, as the loop goes (the sky's step, then the sun's): the
  // frame that puts a texture in place already draws it lit. Its time is the
  // sky's from the next frame's step on.
  std::int32_t landed = 0;
  std::vector<std::uint8_t> drawn;
  std::uint32_t last = app::TEXCLOUD[app::SELMODE];
  ASSERT_TRUE(sky_frames_until([&] { return landed >= 3; },
                               [&] {
                                 if (!drawn.empty()) {
                                   times[2] = app::sky_settings.look.shape_time;
                                   const std::vector<std::uint8_t> want =
                                       picture(2, times[2], app::sun_settings.light);
                                   EXPECT_EQ(drawn, want) << "landing " << landed;
                                   drawn.clear();
                                 }
                                 app::show_sun_on_clouds();
                                 if (app::TEXCLOUD[2] == last) return;
                                 last = app::TEXCLOUD[2];
                                 drawn = texels_of(last, 256);
                                 ++landed;
                               }));
  app::finish_sky();
  app::show_sun_on_clouds();
  times[2] = app::sky_settings.look.shape_time;
  check(app::sun_settings.light);

  app::evolve_rate = 0.0f;
  const Names kept = names();
  app::sun_settings.light.azimuth = 200;
  app::show_sun_on_clouds();
  EXPECT_EQ(names(), kept);
  check(app::sun_settings.light);
  app::sun_settings.on = false;
  app::show_sun_on_clouds();
  EXPECT_EQ(names(), kept);
  check(std::nullopt);
}

// Evolving shapes stopped: the texture in view is made at most once more
// (the one in the making, then the sky's time if it is another) and then
// stays, its shapes still.
TEST_F(NewSkyTest, StoppedEvolvingSettlesOnOneShape) {
  app::start_skies();
  app::evolve_rate = 8.0f;
  std::int32_t made = 0;
  std::uint32_t last = app::TEXCLOUD[app::SELMODE];
  const auto count = [&] {
    if (app::TEXCLOUD[app::SELMODE] != last) ++made;
    last = app::TEXCLOUD[app::SELMODE];
  };
  ASSERT_TRUE(sky_frames_until([&] { return made >= 3; }, count));
  app::evolve_rate = 0.0f;
  made = 0;
  ASSERT_TRUE(sky_frames_until([&] { return !app::sky_busy() || made > 2; }, count));
  EXPECT_LE(made, 2) << "the texture in view goes on being made";
  const Names settled = names();
  for (int frame = 0; frame < 10; ++frame) app::step_sky();
  EXPECT_FALSE(app::sky_busy());
  EXPECT_EQ(names(), settled);
}

// A loop evolving two rounds of shapes: the texture in view is made for
// each frame, the others never, and after the loop's last frame the one in
// view holds its first frame's picture again, byte for byte.
TEST_F(NewSkyTest, ALoopsTextureInViewComesBackToItsFirstShapes) {
  app::sky_settings.look.size = 64;
  app::make_sky(app::TEXCLOUD);
  app::start_skies();
  const std::vector<std::uint8_t> first = texels_of(app::TEXCLOUD[app::SELMODE], 64);
  ASSERT_FALSE(first.empty());
  const Names start = names();
  app::evolve_rate = 2.0f;
  std::int64_t made = 0;
  Names last = start;
  for (std::int64_t k = 0; k < app::LOOP_LENGTH; ++k) {
    app::loop_frame = k;
    app::step_sky();
    ASSERT_FALSE(app::sky_busy()) << "frame " << k << ": the next frame's texture is in place";
    const Names now = names();
    ASSERT_EQ(now[0], start[0]);
    ASSERT_EQ(now[2], start[2]);
    if (now[1] != last[1]) ++made;
    last = now;
    if (k == app::LOOP_LENGTH / 4 - 1) {
      EXPECT_NE(texels_of(app::TEXCLOUD[app::SELMODE], 64), first) << "half a round on";
    }
  }
  EXPECT_EQ(made, app::LOOP_LENGTH) << "a texture for every frame";
  EXPECT_EQ(texels_of(app::TEXCLOUD[app::SELMODE], 64), first);
}

}  // namespace
