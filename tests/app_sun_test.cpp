// SPDX-License-Identifier: MIT
// The sun on a real Mesa context, with the demo's own pictures and generated
// clouds: the clouds' shadows darken the floor where the cloud above a point
// (along the sun) is dense, and follow the sun round; turning the sun off
// gives back the very pixels of a frame that never had it; a frame's recipe
// and the command line carry it. Builds on the demo's frame, sky, sun,
// recipe and options, and GLU's unprojection.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/recipe.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/sun.hpp"
#include "app/run/entry.hpp"
#include "app/run/options.hpp"
#include "app/sky/sky.hpp"
#include "framework/window/framework_state.hpp"
#include "support/gl_context.hpp"

namespace {

struct Frame {
  std::vector<std::uint8_t> rgb;
  std::vector<float> depth;
};

class SunTest : public testsupport::GlTest {
 protected:
  // A demo started as the entry starts it, with the clouds of SEED.
  void start(std::uint32_t seed) {
    app::reset_state();
    app::set_up_gl();
    app::sky_settings.seeded = true;
    app::sky_settings.seed = seed;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures");
    app::OPENGL_CREATELIST();
    std::filesystem::current_path(old);
  }

  Frame draw() {
    app::OPENGL_DRAW();
    glFinish();
    Frame f;
    f.rgb.resize(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT * 3);
    f.depth.resize(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, framework::WIDTH, framework::HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
    glReadPixels(0, 0, framework::WIDTH, framework::HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, f.depth.data());
    return f;
  }

  // The alpha of the cloud texture on screen, SIDE x SIDE.
  std::vector<std::uint8_t> density(std::int32_t& side) {
    glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[app::SELMODE]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<std::uint8_t> a(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = rgba[i * 4 + 3];
    return a;
  }

  // The frame again at the same cloud clock with the cloud texture on screen
  // emptied (alpha 0 everywhere): the floor as it is with no shadow on it.
  Frame draw_unshadowed() {
    std::int32_t side = 0;
    density(side);
    glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[app::SELMODE]);
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(side) * side * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, kept.data());
    const std::vector<std::uint8_t> clear(kept.size(), 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
    app::hold_clock = true;
    Frame f = draw();
    glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[app::SELMODE]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, kept.data());
    return f;
  }

  // Over the floor's pixels: the correlation of their brightness (as a share
  // of the same pixel's with no shadow, so that the floor's own picture and
  // the light's fall-off do not count) with the
  // density of the cloud met going from each floor point toward a sun at
  // AZIMUTH, ELEVATION (through the slab at height 14, 30 wide, drifted by TIME).
  double shadow_correlation(const Frame& f, const Frame& unshadowed, float azimuth, float elevation) {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::int32_t side = 0;
    const std::vector<std::uint8_t> alpha = density(side);
    clouds::SunLight sun;
    sun.azimuth = azimuth;
    sun.elevation = elevation;
    const auto d = clouds::sun_direction(sun);
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::int32_t y = 0; y < framework::HEIGHT; y += 2) {
      for (std::int32_t x = 0; x < framework::WIDTH; x += 2) {
        const std::size_t at = static_cast<std::size_t>(y) * framework::WIDTH + static_cast<std::size_t>(x);
        if (f.depth[at] >= 1.0f) continue;
        GLdouble px, py, pz;
        gluUnProject(x + 0.5, y + 0.5, f.depth[at], model, projection, viewport, &px, &py, &pz);
        if (std::abs(py) > 0.02 || std::abs(px) > 14.5 || std::abs(pz) > 14.5) continue;  // the floor only
        const double rise = (14.0 - py) / d[1];
        const double s = (px + d[0] * rise) / 30.0 + 0.5, t = 0.5 - (pz + d[2] * rise) / 30.0 + app::TIME;
        const auto texel = [side](double v) {
          const auto i = static_cast<std::int64_t>(std::floor(v * side)) % side;
          return static_cast<std::size_t>(i < 0 ? i + side : i);
        };
        const double cloud = alpha[texel(t) * static_cast<std::size_t>(side) + texel(s)];
        const double plain = unshadowed.rgb[at * 3] + unshadowed.rgb[at * 3 + 1] + unshadowed.rgb[at * 3 + 2];
        if (plain < 30) continue;  // too dark to tell
        const double bright = (f.rgb[at * 3] + f.rgb[at * 3 + 1] + f.rgb[at * 3 + 2]) / plain;
        n += 1;
        sx += cloud;
        sy += bright;
        sxx += cloud * cloud;
        syy += bright * bright;
        sxy += cloud * bright;
      }
    }
    EXPECT_GT(n, 5000) << "too few floor pixels";
    const double cov = sxy / n - sx / n * sy / n;
    return cov / std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
  }
};

// A high sun: over several seeds and frames the floor is darker where the
// cloud above it is denser (as a share of the floor's unshadowed brightness;
// taken raw, the floor's two-coloured tiles hide most of it). Its shadows follow the sun: measured along another
// azimuth than the sun's, the floor's brightness hardly follows the cloud.
TEST_F(SunTest, ShadowsDarkenTheFloorUnderDenseCloudAndFollowTheSun) {
  for (const std::uint32_t seed : {3u, 77u, 2024u}) {
    for (const float azimuth : {30.0f, 200.0f}) {
      start(seed);
      app::sun_settings.on = true;
      app::sun_settings.light.azimuth = azimuth;
      app::sun_settings.light.elevation = 60;
      for (int frame = 0; frame < 3; ++frame) {
        const Frame f = draw();
        const Frame unshadowed = draw_unshadowed();
        const double along = shadow_correlation(f, unshadowed, azimuth, 60);
        const double across = shadow_correlation(f, unshadowed, azimuth + 90, 60);
        EXPECT_LE(along, -0.6) << "seed " << seed << " azimuth " << azimuth << " frame " << frame;
        EXPECT_GT(across, along + 0.3) << "seed " << seed << " azimuth " << azimuth << " frame " << frame;
      }
    }
  }
}

// The sun turned on and off again (as L does) leaves nothing behind: the
// clouds' textures and the GL state are those of a run that never had it.
TEST_F(SunTest, TurnedOffAgainTheFrameIsThatOfARunWithoutIt) {
  start(5);
  draw();  // the first frame clears with the start-up colour
  app::hold_clock = true;
  const Frame before = draw();
  app::toggle_sun();
  app::hold_clock = true;
  const Frame lit = draw();
  app::toggle_sun();
  app::hold_clock = true;
  const Frame after = draw();
  EXPECT_NE(lit.rgb, before.rgb);
  EXPECT_EQ(after.rgb, before.rgb);
  EXPECT_EQ(after.depth, before.depth);
}

// A frame drawn with the sun names it in its recipe, and the recipe's options
// set the same sun again; the command line's own values are checked.
TEST_F(SunTest, RecipeAndCommandLineCarryTheSun) {
  start(9);
  app::sun_settings.on = true;
  app::sun_settings.light.azimuth = -75.5f;
  app::sun_settings.light.elevation = 7.25f;
  app::sun_settings.light.tint = {255, 0x90, 0x40};
  draw();
  const std::string recipe = app::frame_recipe();
  EXPECT_NE(recipe.find(" --sun=-75.5,7.25 --sun-color FF9040"), std::string::npos) << recipe;
  std::istringstream words(recipe);
  std::vector<std::string> args{"clouds"};
  std::string word;
  words >> word >> word;  // name and version
  while (words >> word) args.push_back(word);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const app::ParsedOptions p = app::parse_options(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(p.exit_code, -1) << p.err;
  EXPECT_TRUE(p.options.sun);
  EXPECT_EQ(p.options.sun_light, app::sun_settings.light);

  app::sun_settings.on = false;
  EXPECT_EQ(app::frame_recipe().find("--sun"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    bool good;
  };
  const Case cases[] = {{{"--sun", "90,45"}, true},
                        {{"--sun=-360,2"}, true},
                        {{"--sun", "360,90"}, true},
                        {{"--sun", "90,1"}, false},
                        {{"--sun", "90,91"}, false},
                        {{"--sun", "400,10"}, false},
                        {{"--sun", "90"}, false},
                        {{"--sun", "a,b"}, false},
                        {{"--sun-color", "FFEEDD"}, true},
                        {{"--sun-color", "FFEED"}, false},
                        {{"--export-clouds", "d", "--sun", "270,10"}, true}};
  for (const Case& c : cases) {
    std::vector<const char*> v{"clouds"};
    for (const auto& a : c.args) v.push_back(a.c_str());
    const app::ParsedOptions q = app::parse_options(static_cast<int>(v.size()), v.data());
    EXPECT_EQ(q.exit_code, c.good ? -1 : app::BAD_OPTION_EXIT_CODE) << c.args.back() << ": " << q.err;
  }
  EXPECT_FALSE(app::parse_options(1, std::vector<const char*>{"clouds"}.data()).options.sun);
}

}  // namespace
