// SPDX-License-Identifier: MIT
// Sunlight baked into cloud pictures (clouds/cloud_light), checked on real
// generated clouds: the density untouched byte for byte, the edges toward the
// sun brighter than those away from it, thick cores darker under a high sun,
// bands of rows lit apart the same as the whole, a low sun's warm tint.
// Builds on the generator library and the lighting function only: no GL.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"
#include "clouds/cloud_light.hpp"

using namespace clouds;
using namespace cloudgen;

namespace {

constexpr std::int32_t SIDE = 256;

std::vector<std::uint8_t> cloud(std::int32_t mode, std::uint32_t seed, bool seamless = false) {
  CLOUDPARAMS p;
  p.SEAMLESS = seamless;
  p.SIZE = SIDE;
  p.MODE = mode;
  p.SEED = seed;
  // Brightest grey, so no lit channel reaches 255 and is clipped.
  p.R = p.G = p.B = 180;
  return CLOUDPIXELS(p);
}

std::vector<std::uint8_t> lit(std::vector<std::uint8_t> pixels, const SunLight& sun) {
  light_cloud_pixels(pixels, SIDE, sun);
  return pixels;
}

SunLight sun_at(float azimuth, float elevation) {
  SunLight s;
  s.azimuth = azimuth;
  s.elevation = elevation;
  return s;
}

std::uint8_t alpha(const std::vector<std::uint8_t>& p, std::int32_t row, std::int32_t column) {
  const auto wrap = [](std::int32_t v) { return (v % SIDE + SIDE) % SIDE; };
  return p[(static_cast<std::size_t>(wrap(row)) * SIDE + static_cast<std::size_t>(wrap(column))) * 4 + 3];
}

// The light a texel got: its lit red over its unlit red.
double gain(const std::vector<std::uint8_t>& unlit, const std::vector<std::uint8_t>& lit_pixels,
            std::size_t texel) {
  return static_cast<double>(lit_pixels[texel * 4]) / unlit[texel * 4];
}

}  // namespace

// Whatever the sun, the alpha channel (the density the slab's layers test) is
// the unlit picture's, and only colours change.
TEST(CloudLight, DensityStaysByteForByte) {
  for (const SunLight& sun : {sun_at(270, 5), sun_at(45, 30), sun_at(180, 90), sun_at(-90, 2)}) {
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      const std::vector<std::uint8_t> unlit = cloud(mode, 11u + static_cast<std::uint32_t>(mode));
      const std::vector<std::uint8_t> done = lit(unlit, sun);
      bool colours_changed = false;
      for (std::size_t i = 0; i < unlit.size(); i += 4) {
        ASSERT_EQ(done[i + 3], unlit[i + 3]) << "texel " << i / 4 << " mode " << mode;
        colours_changed |= done[i] != unlit[i];
      }
      EXPECT_TRUE(colours_changed);
    }
  }
}

// A cloud's edge facing the sun has clear sky toward the sun; the far edge
// looks at the sun through the cloud. Over many clouds of every mode and both
// layouts, the first are lit more, for a low sun from each of the four quarters.
TEST(CloudLight, EdgesTowardALowSunAreBrighter) {
  struct Case {
    const char* from;
    float azimuth;
    std::int32_t toward_row, toward_column;  // one texel's step toward the sun
  };
  // Columns run east with s, rows north with t.
  const Case cases[] = {{"west", 270, 0, -1}, {"east", 90, 0, 1}, {"north", 0, 1, 0}, {"south", 180, -1, 0}};
  constexpr std::int32_t REACH = 3;
  for (const Case& c : cases) {
    double sunward = 0, away = 0;
    std::int64_t n_sunward = 0, n_away = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      for (std::int32_t picture = 0; picture <= 5; ++picture) {
        const std::vector<std::uint8_t> unlit = cloud(picture % 3, seed * 7919u, picture >= 3);
        const std::vector<std::uint8_t> done = lit(unlit, sun_at(c.azimuth, 8));
        for (std::int32_t i = 0; i < SIDE; ++i) {
          for (std::int32_t j = 0; j < SIDE; ++j) {
            if (alpha(unlit, i, j) < 128) continue;
            const bool clear_toward = alpha(unlit, i + REACH * c.toward_row, j + REACH * c.toward_column) < 48;
            const bool clear_away = alpha(unlit, i - REACH * c.toward_row, j - REACH * c.toward_column) < 48;
            if (clear_toward == clear_away) continue;
            const double g = gain(unlit, done, static_cast<std::size_t>(i) * SIDE + static_cast<std::size_t>(j));
            (clear_toward ? sunward : away) += g;
            ++(clear_toward ? n_sunward : n_away);
          }
        }
      }
    }
    // Seamless clouds have few hard edges: most edges come from the open ones.
    ASSERT_GT(n_sunward, 50) << c.from;
    ASSERT_GT(n_away, 50) << c.from;
    EXPECT_GT(sunward / n_sunward, 1.25 * (away / n_away))
        << "sun in the " << c.from << ": " << n_sunward << " sunward and " << n_away << " far edges";
  }
}

// With the sun overhead the march stays at the texel: the denser the cloud,
// the less light it keeps.
TEST(CloudLight, ThickCoresAreDarkerUnderAHighSun) {
  const std::vector<std::uint8_t> unlit = cloud(1, 4242);
  const std::vector<std::uint8_t> done = lit(unlit, sun_at(0, 90));
  double thin = 0, thick = 0;
  std::int64_t n_thin = 0, n_thick = 0;
  for (std::size_t t = 0; t < unlit.size() / 4; ++t) {
    const std::uint8_t a = unlit[t * 4 + 3];
    if (a >= 60 && a < 110) {
      thin += gain(unlit, done, t);
      ++n_thin;
    } else if (a >= 220) {
      thick += gain(unlit, done, t);
      ++n_thick;
    }
  }
  ASSERT_GT(n_thin, 100);
  ASSERT_GT(n_thick, 100);
  EXPECT_GT(thin / n_thin, 1.2 * (thick / n_thick));
}

// Lit in bands of rows, in any order, the picture is the one lit whole: each
// row reads only the density of the others.
TEST(CloudLight, BandsOfRowsLightAsTheWhole) {
  const std::vector<std::uint8_t> unlit = cloud(2, 99);
  const SunLight sun = sun_at(300, 12);
  const std::vector<std::uint8_t> whole = lit(unlit, sun);
  std::vector<std::uint8_t> banded = unlit;
  for (const auto& [first, end] : {std::pair{200, 256}, std::pair{0, 7}, std::pair{7, 200}})
    light_cloud_rows(banded, SIDE, sun, first, end);
  EXPECT_EQ(banded, whole);
}

// Low, the light takes the sun's tint; from 30 degrees up it is white.
TEST(CloudLight, ALowSunIsTintedAndAHighOneWhite) {
  SunLight low = sun_at(200, 2);
  low.tint = {255, 128, 64};
  const auto warm = sun_colour(low);
  EXPECT_NEAR(warm[0], 1.0f, 0.01f);
  EXPECT_LT(warm[2], 0.35f);
  SunLight high = low;
  high.elevation = 45;
  for (float channel : sun_colour(high)) EXPECT_FLOAT_EQ(channel, 1.0f);
  const auto d = sun_direction(sun_at(270, 0.0f));  // clamped to the lowest elevation
  EXPECT_LT(d[0], -0.99f);
  EXPECT_GT(d[1], 0.0f);
}

// An even cloud gets one light everywhere, at any size: the texels taken four
// at a time and those left over at a row's end are lit alike.
TEST(CloudLight, AnEvenCloudIsLitAlikeEverywhere) {
  for (const std::int32_t side : {1, 7, 13, 64}) {
    for (const std::uint8_t density : {std::uint8_t{0}, std::uint8_t{90}, std::uint8_t{255}}) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
      for (std::size_t t = 0; t < pixels.size(); t += 4) {
        pixels[t] = pixels[t + 1] = pixels[t + 2] = 200;
        pixels[t + 3] = density;
      }
      light_cloud_pixels(pixels, side, sun_at(250, 5));
      for (std::size_t t = 4; t < pixels.size(); t += 4)
        for (std::size_t c = 0; c < 4; ++c) ASSERT_EQ(pixels[t + c], pixels[c]) << side << " texel " << t / 4;
      EXPECT_EQ(pixels[3], density);
    }
  }
}
