// SPDX-License-Identifier: MIT
// The look options of the cloud generator (CLOUDPARAMS: SCALE, the cover
// curve, the colour, straight alpha) and the seamless sky's density, checked
// on CLOUDPIXELS' bytes. Builds on the generator library only: no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"

using namespace cloudgen;

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

CLOUDPARAMS look(std::int32_t size, std::int32_t mode, std::uint32_t seed) {
  CLOUDPARAMS p;
  p.SIZE = size;
  p.MODE = mode;
  p.SEED = seed;
  return p;
}

CLOUDPARAMS covered(CLOUDPARAMS p, float coverage, float sharpness) {
  p.CURVE = true;
  p.COVERAGE = coverage;
  p.SHARPNESS = sharpness;
  return p;
}

// AlphaFigures figures of one picture.
struct AlphaFigures {
  std::int32_t size;
  std::vector<std::uint8_t> rgba;
  explicit AlphaFigures(const CLOUDPARAMS& p) : size(p.SIZE), rgba(CLOUDPIXELS(p)) {}
  int at(int i, int j) const { return rgba[4 * (static_cast<std::size_t>(i) * size + j) + 3]; }
  double texels() const { return static_cast<double>(size) * size; }
  double mean() const {
    double sum = 0;
    for (std::size_t t = 3; t < rgba.size(); t += 4) sum += rgba[t];
    return sum / texels();
  }
  double clear() const {
    double n = 0;
    for (std::size_t t = 3; t < rgba.size(); t += 4) n += rgba[t] == 0;
    return n / texels();
  }
  // Mean |step| between horizontal neighbours.
  double roughness() const {
    double sum = 0;
    for (int i = 0; i < size; ++i)
      for (int j = 0; j + 1 < size; ++j) sum += std::abs(at(i, j + 1) - at(i, j));
    return sum / (size * (size - 1.0));
  }
  // The edge's hardness: the mean density of cloud texels beside clear ones,
  // i.e. how high the step from clear sky onto the cloud is.
  double edge_step() const {
    double sum = 0, n = 0;
    for (int i = 0; i < size; ++i)
      for (int j = 0; j + 1 < size; ++j) {
        const int a = at(i, j), b = at(i, j + 1);
        if ((a == 0) != (b == 0)) {
          sum += a + b;
          ++n;
        }
      }
    return n > 0 ? sum / n : 0;
  }
};

}  // namespace

TEST(CloudLook, DefaultsGiveTheClassicBytes) {
  // Hashes of the classic pictures, taken before the look options existed;
  // size 200 also takes another noise strength and colour.
  struct Case {
    std::int32_t size, mode;
    bool seamless;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {2, 0, false, 0xe785098e23f3d34full},
      {2, 1, false, 0xaf6331b11c4a6b1aull},
      {2, 2, false, 0x4ce74b5a5d698d1bull},
      {64, 0, false, 0xc1757e8297234d5cull},
      {64, 1, false, 0x3266ab1704f3aa0aull},
      {64, 2, false, 0x1507da8a6c853b87ull},
      {200, 0, false, 0x4252d25a0cb0762bull},
      {200, 1, false, 0x31f2c43d615f7ff0ull},
      {200, 2, false, 0x98003a6d8c4d7a28ull},
      {256, 0, false, 0xcd51dc6068209f94ull},
      {256, 1, false, 0x91cabe6e4563e06cull},
      {256, 2, false, 0x47f4330ffe44c854ull},
      {1024, 0, false, 0x24af3b34aebf32a1ull},
      {1024, 1, false, 0x8d48d2c695023118ull},
      {1024, 2, false, 0x5eab779db0627dcbull},
      {2048, 0, false, 0x12914267bd3c5b45ull},
      {2048, 1, false, 0x332c244031e19d67ull},
      {2048, 2, false, 0xc0eb31080085d5aeull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SIZE " << c.size << " MODE " << c.mode);
    CLOUDPARAMS p = look(c.size, c.mode, 12345u + c.size + c.mode);
    if (c.size == 200) {
      p.SCALE = 3.5f;
      p.R = 200;
      p.G = 100;
      p.B = 50;
    }
    EXPECT_EQ(fnv1a(CLOUDPIXELS(p)), c.hash);
    // The curve's and straight alpha's switches, off, change nothing however set.
    p.COVERAGE = 0.1f;
    p.SHARPNESS = 0.2f;
    EXPECT_EQ(fnv1a(CLOUDPIXELS(p)), c.hash);
  }
}

TEST(CloudLook, EachOptionChangesWhatItShould) {
  const CLOUDPARAMS base = look(256, 1, 99);
  const AlphaFigures plain(base);
  struct Case {
    const char* name;
    CLOUDPARAMS params;
    bool same_alpha;  // only the colour may differ
  };
  CLOUDPARAMS red = base;
  red.R = 255;
  red.G = 0;
  red.B = 40;
  CLOUDPARAMS straight = red;
  straight.STRAIGHT = true;
  const Case cases[] = {{"colour", red, true}, {"straight alpha", straight, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlphaFigures a(c.params);
    for (std::size_t t = 0; t < a.rgba.size(); t += 4) {
      const int alpha = a.rgba[t + 3];
      ASSERT_EQ(alpha, plain.rgba[t + 3]);
      if (c.params.STRAIGHT) {
        ASSERT_EQ(a.rgba[t], 255);
        ASSERT_EQ(a.rgba[t + 1], 0);
        ASSERT_EQ(a.rgba[t + 2], 40);
      } else {
        // The colour multiplied by the density (the ramp may round by one).
        ASSERT_NEAR(a.rgba[t], 255 * alpha / 255.0, 1.0);
        ASSERT_EQ(a.rgba[t + 1], 0);
        ASSERT_NEAR(a.rgba[t + 2], 40 * alpha / 255.0, 1.0);
      }
    }
  }
}

TEST(CloudLook, RoughnessIsTheNoiseStrength) {
  // Means over seeds and modes: a stronger noise makes neighbours differ more.
  double before = -1;
  for (float scale : {0.0f, 1.0f, 4.0f, 16.0f, 64.0f}) {
    double step = 0;
    for (std::int32_t mode = 0; mode <= 2; ++mode)
      for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        CLOUDPARAMS p = look(256, mode, seed);
        p.SCALE = scale;
        step += AlphaFigures(p).roughness();
      }
    SCOPED_TRACE(scale);
    EXPECT_GT(step, before);
    before = step;
  }
}

TEST(CloudLook, CoverageSetsHowMuchSkyIsClear) {
  for (bool seamless : {false, true})
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "MODE " << mode << " SEAMLESS " << seamless);
      CLOUDPARAMS p = look(256, mode, 5);
      p.SEAMLESS = seamless;
      double before = 2;
      for (float coverage : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
        SCOPED_TRACE(coverage);
        const double clear = AlphaFigures(covered(p, coverage, 0.96f)).clear();
        if (coverage == 0.0f) {
          EXPECT_EQ(clear, 1.0);
        }
        if (coverage == 1.0f) {
          EXPECT_EQ(clear, 0.0);
        }
        EXPECT_LT(clear, before);
        before = clear;
      }
    }
}

TEST(CloudLook, LowerSharpnessGivesHarderEdges) {
  for (std::int32_t mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    const CLOUDPARAMS p = look(256, mode, 6);
    double before = -1;
    for (float sharpness : {1.0f, 0.99f, 0.96f, 0.9f, 0.7f, 0.3f, 0.0f}) {
      SCOPED_TRACE(sharpness);
      const AlphaFigures a(covered(p, 0.6f, sharpness));
      const double step = a.edge_step();
      EXPECT_GT(step, before);
      before = step;
      // The sharpness shapes the density only: the clear sky stays where it is.
      EXPECT_EQ(a.clear(), AlphaFigures(covered(p, 0.6f, 0.96f)).clear());
    }
  }
}

TEST(CloudLook, TheCoverCurveFollowsItsFormula) {
  // D(h) = 255 (1 - K^v), v = h + 1 - 256 (1 - C), rounded, at least 1; 0 where v <= 0.
  struct CoverPoint {
    int height;
    float coverage, sharpness;
    int density;
  };
  const CoverPoint points[] = {
      {255, 0.0f, 0.5f, 0},    {0, 1.0f, 0.5f, 128},    {127, 0.5f, 0.96f, 0}, {128, 0.5f, 0.96f, 10},
      {255, 0.5f, 0.96f, 254}, {200, 0.5f, 1.0f, 1},    {128, 0.5f, 0.0f, 255},
  };
  for (const CoverPoint& c : points) {
    SCOPED_TRACE(testing::Message() << "h " << c.height << " C " << c.coverage << " K " << c.sharpness);
    EXPECT_EQ(COVERDENSITY(c.height, c.coverage, c.sharpness), c.density);
  }
}

TEST(CloudLook, SeamlessSkiesAreAsDenseAndAsClearAsTheClassicOnes) {
  for (std::int32_t size : {256, 1024})
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "SIZE " << size << " MODE " << mode);
      double mean[2] = {0, 0}, clear[2] = {0, 0};
      for (std::uint32_t seed = 0; seed < 16; ++seed)
        for (int seamless = 0; seamless <= 1; ++seamless) {
          CLOUDPARAMS p = look(size, mode, DERIVEDSEED(2000 + seed, mode));
          p.SEAMLESS = seamless == 1;
          const AlphaFigures a(p);
          mean[seamless] += a.mean() / 16;
          clear[seamless] += a.clear() / 16;
        }
      EXPECT_NEAR(mean[1] / mean[0], 1.0, 0.10);
      EXPECT_NEAR(clear[1], clear[0], 0.02);
    }
}

TEST(CloudLook, ACurveOutsideItsRangeIsRefused) {
  for (const auto& [coverage, sharpness] : {std::pair{1.5f, 0.5f}, {0.5f, -0.1f}, {-0.01f, 0.5f}, {0.5f, 1.01f}}) {
    SCOPED_TRACE(testing::Message() << "COVERAGE " << coverage << " SHARPNESS " << sharpness);
    const CLOUDPARAMS p = covered(look(16, 0, 1), coverage, sharpness);
    EXPECT_EQ(CHECKCLOUDPARAMS(p), CLOUDGEN_BAD_CURVE);
    EXPECT_THROW(CLOUDPIXELS(p), CLOUDERROR);
  }
  // Without the curve the two values are not looked at.
  EXPECT_EQ(CHECKCLOUDPARAMS(look(16, 0, 1)), CLOUDGEN_OK);
}
