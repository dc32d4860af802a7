// SPDX-License-Identifier: MIT
// The look options of the cloud generator (CLOUDPARAMS: SCALE, the cover
// curve, the colour, straight alpha) and the seamless sky's density, checked
// on CLOUDPIXELS' bytes. Builds on the generator library only: no GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"

using namespace cloudgen;

namespace {

// Folds a whole picture into one number so that a single changed byte fails an exact comparison.
// The order of the bytes counts, since each is mixed in before the multiplication. The hash tables
// below hold only for this start value, this factor and this order of steps, so changing any of
// them breaks every entry.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    // Unsigned arithmetic wraps modulo 2^64, so the overflow here is well defined and the same on
    // every platform.
    h *= 1099511628211ull;
  }
  return h;
}

// Sets only size, mode and seed. Everything else keeps the CLOUDPARAMS defaults, so a changed
// default reaches nearly every test here, the hash tables included.
CLOUDPARAMS look(std::int32_t size, std::int32_t mode, std::uint32_t seed) {
  CLOUDPARAMS p;
  p.SIZE = size;
  p.MODE = mode;
  p.SEED = seed;
  return p;
}

// Takes the parameters by value and returns the changed copy, so a test can draw the same picture
// with and without the curve from one p. Setting CURVE is what makes the other two values count.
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
  // Row i, column j, four bytes a texel with alpha last: at size 256, at(1, 2) reads byte 4 * 258
  // + 3 = 1035. The cast comes before the multiplication, so the index is computed in size_t.
  // Nothing is wrapped or checked here; callers keep both indices within 0 to size - 1.
  int at(int i, int j) const { return rgba[4 * (static_cast<std::size_t>(i) * size + j) + 3]; }
  // Returned as a double so that the shares and means divided by it are not cut to whole numbers.
  double texels() const { return static_cast<double>(size) * size; }
  double mean() const {
    double sum = 0;
    for (std::size_t t = 3; t < rgba.size(); t += 4) sum += rgba[t];
    return sum / texels();
  }
  // The share of texels whose alpha is exactly 0, from 0 to 1. A texel of density 1 already counts
  // as cloud, which is why the coverage tests can take 1 - clear() as the clouded share.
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
    // Each row has size - 1 neighbouring pairs, so 256 gives 256 * 255 = 65280. The pair across
    // the wrap is left out, which keeps open and seamless pictures comparable. The size must be at
    // least 2, or this divides by zero.
    return sum / (size * (size - 1.0));
  }
  // The share of neighbouring pairs (across and down) more than 48 apart.
  double hard_steps() const {
    double n = 0;
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j) {
        // The comparison adds 1 or 0: a step of 48 is not counted, a step of 49 is. The bounds
        // tests on this line and the next drop the pairs that would cross the picture's border.
        if (j + 1 < size) n += std::abs(at(i, j + 1) - at(i, j)) > 48;
        if (i + 1 < size) n += std::abs(at(i + 1, j) - at(i, j)) > 48;
      }
    // There are size * (size - 1) pairs across and as many down, hence the 2.
    return n / (2.0 * size * (size - 1.0));
  }
  // Mean |step| across the line between columns J - 1 and J (J 0: the last
  // column and the first, across the wrap), and the same down the rows.
  double column_step(int j) const {
    double sum = 0;
    // Adding size before the remainder keeps the left neighbour's index from going negative: at
    // size 256, column 0 is compared with (0 + 255) % 256 = 255, and column 1 with 0.
    for (int i = 0; i < size; ++i) sum += std::abs(at(i, j) - at(i, (j + size - 1) % size));
    return sum / size;
  }
  double row_step(int i) const {
    double sum = 0;
    for (int j = 0; j < size; ++j) sum += std::abs(at(i, j) - at((i + size - 1) % size, j));
    return sum / size;
  }
  // The standard deviation over the whole picture, dividing by the number of texels.
  // half_correlation squares it to get the variance, so both must keep the same divisor.
  double deviation() const {
    const double m = mean();
    double sum = 0;
    for (std::size_t t = 3; t < rgba.size(); t += 4) sum += (rgba[t] - m) * (rgba[t] - m);
    return std::sqrt(sum / texels());
  }
  // The first distance across at which the alpha's autocorrelation falls to
  // one half, from every eighth row (enough texels for a steady figure).
  double half_correlation() const {
    const double m = mean(), variance = deviation() * deviation();
    // Distances stop short of half the width, so each sampled row still gives more than size / 2
    // pairs. Pairs do not wrap, even in a seamless picture.
    for (int d = 1; d < size / 2; ++d) {
      double sum = 0, n = 0;
      for (int i = 0; i < size; i += 8)
        for (int j = 0; j + d < size; ++j, ++n) sum += (at(i, j) - m) * (at(i, j + d) - m);
      // The mean product of deviations at distance d is compared with half the variance, which is
      // what that product averages to at distance 0. The result is a whole number of texels, so
      // small clouds are measured coarsely.
      if (sum / n < variance / 2) return d;
    }
    // Reached when the correlation never falls far enough, and also for a flat picture, where the
    // variance is 0 and the strict comparison cannot hold.
    return size / 2;
  }
  // The edge's hardness: the mean density of cloud texels beside clear ones,
  // i.e. how high the step from clear sky onto the cloud is.
  double edge_step() const {
    double sum = 0, n = 0;
    for (int i = 0; i < size; ++i)
      for (int j = 0; j + 1 < size; ++j) {
        const int a = at(i, j), b = at(i, j + 1);
        // True when exactly one of the two is clear. The clear one adds 0, so a + b is the density
        // of the cloud texel alone: the pair 0 and 37 adds 37.
        if ((a == 0) != (b == 0)) {
          sum += a + b;
          ++n;
        }
      }
    // A picture that is all clear or all cloud has no such pair, and gives 0 instead of dividing
    // by zero.
    return n > 0 ? sum / n : 0;
  }
};

}  // namespace

// Pins the generator's output byte for byte. Any change to the noise, the colour ramp or a default
// that alters one byte fails here, so a deliberate change of the pictures has to leave these
// defaults drawing as before.
TEST(CloudLook, DefaultsGiveTheClassicBytes) {
  // Hashes of the classic pictures, taken before the look options existed;
  // size 200 also takes another noise strength and colour.
  struct Case {
    std::int32_t size, mode;
    bool seamless;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {2, 0, false, 0xe785098e23f3d34full},    {2, 1, false, 0xaf6331b11c4a6b1aull},
      {2, 2, false, 0x4ce74b5a5d698d1bull},    {64, 0, false, 0xc1757e8297234d5cull},
      {64, 1, false, 0x3266ab1704f3aa0aull},   {64, 2, false, 0x1507da8a6c853b87ull},
      {200, 0, false, 0x4252d25a0cb0762bull},  {200, 1, false, 0x31f2c43d615f7ff0ull},
      {200, 2, false, 0x98003a6d8c4d7a28ull},  {256, 0, false, 0xcd51dc6068209f94ull},
      {256, 1, false, 0x91cabe6e4563e06cull},  {256, 2, false, 0x47f4330ffe44c854ull},
      {1024, 0, false, 0x24af3b34aebf32a1ull}, {1024, 1, false, 0x8d48d2c695023118ull},
      {1024, 2, false, 0x5eab779db0627dcbull}, {2048, 0, false, 0x12914267bd3c5b45ull},
      {2048, 1, false, 0x332c244031e19d67ull}, {2048, 2, false, 0xc0eb31080085d5aeull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SIZE " << c.size << " MODE " << c.mode);
    // The seed depends on size and mode, so each case draws from its own: size 64 in mode 1 uses
    // 12345 + 64 + 1 = 12410. The hashes belong to these seeds.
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
    // CURVE is still off here, so the same hash must come out although both curve values have been
    // set.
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
  // Copied from red after its colour is set, so the two cases differ only in how colour and alpha
  // are stored.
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
        // With straight alpha the full colour stands in every texel, even where the density is 0.
        ASSERT_EQ(a.rgba[t], 255);
        ASSERT_EQ(a.rgba[t + 1], 0);
        ASSERT_EQ(a.rgba[t + 2], 40);
      } else {
        // The colour multiplied by the density (the ramp may round by one).
        ASSERT_NEAR(a.rgba[t], 255 * alpha / 255.0, 1.0);
        // A channel of 0 stays 0 at any density, so it is compared exactly. The others may be off
        // by one: at alpha 100, blue is 40 * 100 / 255 = 15.7, and both 15 and 16 pass.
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
        // The same twelve pictures, three modes by four seeds, are drawn for each strength, so
        // only SCALE differs between the sums. As the count is constant, the sums can be compared
        // without dividing.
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
      // Above the largest possible share, because coverage 0 gives exactly 1 and must still pass
      // the strict comparison below.
      double before = 2;
      for (float coverage : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
        SCOPED_TRACE(coverage);
        const double clear = AlphaFigures(covered(p, coverage, 0.96f)).clear();
        if (coverage == 0.0f) {
          // Exact equality is sound here: the count of clear texels then equals the number of
          // texels, and the quotient is exactly 1.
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
      // The sharpness values run downward, so the step must grow strictly each time. Two
      // neighbouring values that round to the same edge density would fail.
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
  // Worked from the formula: height 128 at C 0.5 has v = 129 - 128 = 1, so K 0.96 gives 255 * 0.04
  // = 10.2, rounded to 10, and K 0 gives 255. Height 127 has v = 0 and stays clear. Height 200 at
  // K 1 comes to 0 and is raised to 1, so it still counts as cloud.
  const CoverPoint points[] = {
      {255, 0.0f, 0.5f, 0},    {0, 1.0f, 0.5f, 128}, {127, 0.5f, 0.96f, 0},  {128, 0.5f, 0.96f, 10},
      {255, 0.5f, 0.96f, 254}, {200, 0.5f, 1.0f, 1}, {128, 0.5f, 0.0f, 255},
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
          // Both layouts get the same sixteen seeds, so the averages differ by layout and not by
          // the choice of seeds. Index 0 holds the open pictures, index 1 the seamless ones.
          CLOUDPARAMS p = look(size, mode, DERIVEDSEED(2000 + seed, mode));
          p.SEAMLESS = seamless == 1;
          const AlphaFigures a(p);
          mean[seamless] += a.mean() / 16;
          clear[seamless] += a.clear() / 16;
        }
      // The density is held to 10 percent of the open one, the clear share to 0.02 in absolute
      // terms, which also works when the clear share is close to 0.
      EXPECT_NEAR(mean[1] / mean[0], 1.0, 0.10);
      EXPECT_NEAR(clear[1], clear[0], 0.02);
    }
}

TEST(CloudLook, ACurveOutsideItsRangeIsRefused) {
  // Each pair breaks one limit and keeps the other value valid, so each of the four bounds is
  // tested alone. The ends 0 and 1 themselves are allowed, and other tests here use them.
  for (const auto& [coverage, sharpness] : {std::pair{1.5f, 0.5f}, {0.5f, -0.1f}, {-0.01f, 0.5f}, {0.5f, 1.01f}}) {
    SCOPED_TRACE(testing::Message() << "COVERAGE " << coverage << " SHARPNESS " << sharpness);
    const CLOUDPARAMS p = covered(look(16, 0, 1), coverage, sharpness);
    // The check reports the error as a code, while drawing the picture throws; both ways must
    // refuse the same parameters.
    EXPECT_EQ(CHECKCLOUDPARAMS(p), CLOUDGEN_BAD_CURVE);
    EXPECT_THROW(CLOUDPIXELS(p), CLOUDERROR);
  }
  // Without the curve the two values are not looked at.
  EXPECT_EQ(CHECKCLOUDPARAMS(look(16, 0, 1)), CLOUDGEN_OK);
}

TEST(CloudLook, SeamlessSkiesAreAsSmoothAsTheOthersAndStillTile) {
  // Seamless skies once took the open picture's whole height distribution by
  // rank, which pulled neighbours far apart: bright speckled streaks, 30 times
  // the open picture's hard steps in mode 1.
  for (std::int32_t size : {256, 1024})
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "SIZE " << size << " MODE " << mode);
      double hard[2] = {0, 0}, mean[2] = {0, 0}, clear[2] = {0, 0};
      for (std::uint32_t seed = 0; seed < 8; ++seed)
        for (int seamless = 0; seamless <= 1; ++seamless) {
          CLOUDPARAMS p = look(size, mode, DERIVEDSEED(3000 + seed, mode));
          p.SEAMLESS = seamless == 1;
          const AlphaFigures a(p);
          hard[seamless] += a.hard_steps() / 8;
          mean[seamless] += a.mean() / 8;
          clear[seamless] += a.clear() / 8;
          // Open pictures have no wrap to check, so they only add to the averages above.
          if (seamless == 0) continue;
          // The step across the wrap is like that across an interior line:
          // within the range of the interior lines' steps.
          double lo = 1e9, hi = 0;
          for (int k = 1; k < size; ++k) {
            lo = std::min({lo, a.column_step(k), a.row_step(k)});
            hi = std::max({hi, a.column_step(k), a.row_step(k)});
          }
          EXPECT_GE(a.column_step(0), lo);
          EXPECT_LE(a.column_step(0), hi);
          EXPECT_GE(a.row_step(0), lo);
          EXPECT_LE(a.row_step(0), hi);
        }
      // A ratio to the open pictures, so if those had no hard steps at all the seamless ones could
      // have none either.
      EXPECT_LE(hard[1], 2 * hard[0]);
      EXPECT_NEAR(mean[1], mean[0], 0.01 * mean[0]);
      EXPECT_NEAR(clear[1], clear[0], 0.005);
    }
}

TEST(CloudLook, CoverageIsTheShareOfTexelsWithAnyCloud) {
  for (std::int32_t size : {256, 1024})
    for (bool seamless : {false, true})
      for (std::int32_t mode = 0; mode <= 2; ++mode)
        for (float coverage : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
          SCOPED_TRACE(testing::Message() << "SIZE " << size << " SEAMLESS " << seamless << " MODE " << mode
                                          << " COVERAGE " << coverage);
          double mean = 0;
          for (std::uint32_t seed = 0; seed < 16; ++seed) {
            CLOUDPARAMS p = look(size, mode, DERIVEDSEED(4000 + seed, mode));
            p.SEAMLESS = seamless;
            const AlphaFigures plain(p);
            // The nearest share a threshold between whole heights can give.
            std::vector<double> at_or_above(257, 0);
            // First a histogram: each texel adds its share of the picture to the slot of its own
            // alpha.
            for (std::size_t t = 3; t < plain.rgba.size(); t += 4) at_or_above[plain.rgba[t]] += 1 / plain.texels();
            // Summing from the top turns slot h into the share of texels with alpha h or more.
            // Slot 255 is already complete, and slot 256 stays 0, standing for a threshold above
            // every texel.
            for (int h = 254; h >= 0; --h) at_or_above[h] += at_or_above[h + 1];
            double nearest = 1;
            for (double share : at_or_above) nearest = std::min(nearest, std::fabs(share - coverage));
            const double clouded = 1 - AlphaFigures(covered(p, coverage, 0.96f)).clear();
            // Many texels can share one height, so the requested share may not be reachable. If
            // the thresholds around 0.5 give 0.42 and 0.58, the nearest miss is 0.08, and that is
            // allowed in place of 0.05. The 1e-9 absorbs rounding in the running sum.
            EXPECT_LE(std::fabs(clouded - coverage), std::max(0.05, nearest + 1e-9)) << "seed " << seed;
            mean += clouded / 16;
          }
          // Single pictures may miss by more, but over the sixteen seeds the misses must nearly
          // cancel out.
          EXPECT_NEAR(mean, coverage, 0.02);
        }
}

// Old recipes must keep drawing the same bytes when RULES asks for RULES_1_1. The cases are all
// seamless, curved or both, and the table at the top covers open pictures without the curve.
TEST(CloudLook, TheRulesOfOneOneMakeItsPicturesAgain) {
  // Hashes of pictures that 1.1.0 made, whose recipes name those rules.
  struct Case {
    std::int32_t size, mode;
    bool seamless, curve;
    float coverage, sharpness;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {256, 0, true, false, 0.0f, 0.00f, 0x2ba97630683d76aeull},
      {256, 1, true, false, 0.0f, 0.00f, 0x952f2397998729edull},
      {256, 2, true, false, 0.0f, 0.00f, 0x33a87b99b2a106ddull},
      {1024, 1, true, false, 0.0f, 0.00f, 0xa6817f78aa417807ull},
      {200, 2, true, false, 0.0f, 0.00f, 0x842b80758fd3731cull},
      {256, 0, false, true, 0.3f, 0.96f, 0xb63b6a0984d048b2ull},
      {256, 1, false, true, 0.7f, 0.50f, 0x761b0ba356013594ull},
      {1024, 2, false, true, 0.5f, 0.90f, 0x2bd5eb2079af2f07ull},
      {256, 1, true, true, 0.4f, 0.90f, 0x609a6f090cccb755ull},
      {512, 0, true, true, 0.6f, 0.96f, 0xe869a1fb616da852ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SIZE " << c.size << " MODE " << c.mode << " SEAMLESS " << c.seamless
                                    << " CURVE " << c.curve);
    CLOUDPARAMS p = look(c.size, c.mode, 777u + c.size + c.mode);
    p.SEAMLESS = c.seamless;
    p.CURVE = c.curve;
    p.COVERAGE = c.coverage;
    p.SHARPNESS = c.sharpness;
    p.RULES = RULES_1_1;
    EXPECT_EQ(fnv1a(CLOUDPIXELS(p)), c.hash);
    // This version's rules make these pictures anew.
    p.RULES = RULES_CURRENT;
    // Each case must differ under the current rules, so a picture that both sets of rules draw
    // alike has no place in this table.
    EXPECT_NE(fnv1a(CLOUDPIXELS(p)), c.hash);
  }
}

TEST(CloudLook, CloudScaleMakesTheCloudsSmallerAsContrasty) {
  for (bool seamless : {false, true})
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "SEAMLESS " << seamless << " MODE " << mode);
      double half_at_one = 0, deviation_at_one = 0;
      // Scale 1 has to come first: it sets the two reference values that the other scales are
      // divided by.
      for (float scale : {1.0f, 0.5f, 2.0f, 4.0f, 8.0f}) {
        SCOPED_TRACE(scale);
        double half = 0, deviation = 0;
        for (std::uint32_t seed = 0; seed < 8; ++seed) {
          CLOUDPARAMS p = look(1024, mode, DERIVEDSEED(5000 + seed, mode));
          p.SEAMLESS = seamless;
          p.CLOUD_SCALE = scale;
          const AlphaFigures a(p);
          half += a.half_correlation() / 8;
          deviation += a.deviation() / 8;
          // Comparing the wrap with every interior line is slow at this size, so it is done for
          // one seed at the smallest and largest scale.
          if (seamless && (scale == 8.0f || scale == 0.5f) && seed == 0) {
            // Still tiles: the step across the wrap is an interior line's.
            double hi = 0;
            for (int k = 1; k < p.SIZE; ++k) hi = std::max({hi, a.column_step(k), a.row_step(k)});
            EXPECT_LE(std::max(a.column_step(0), a.row_step(0)), hi);
          }
        }
        if (scale == 1.0f) {
          half_at_one = half;
          deviation_at_one = deviation;
          continue;
        }
        // The tolerance shrinks with the expected value, so it is always 25 percent of it: scale 4
        // expects 0.25 and accepts 0.1875 to 0.3125, scale 0.5 expects 2 and accepts 1.5 to 2.5.
        EXPECT_NEAR(half / half_at_one, 1 / scale, 0.25 / scale);
        EXPECT_NEAR(deviation / deviation_at_one, 1.0, 0.20);
      }
    }
}

TEST(CloudLook, MoreDetailGivesRaggederCloudsOfTheSameDensity) {
  for (bool seamless : {false, true})
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "SEAMLESS " << seamless << " MODE " << mode);
      double step_before = 0, mean_at_one = 0;
      // Detail 1 is the reference but comes fourth in the list, so the means are kept and compared
      // after the loop.
      std::vector<std::pair<float, double>> means;
      for (float detail : {0.0f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f}) {
        SCOPED_TRACE(detail);
        double step = 0, mean = 0;
        for (std::uint32_t seed = 0; seed < 8; ++seed) {
          CLOUDPARAMS p = look(256, mode, DERIVEDSEED(6000 + seed, mode));
          p.SEAMLESS = seamless;
          p.DETAIL = detail;
          const AlphaFigures a(p);
          step += a.roughness() / 8;
          mean += a.mean() / 8;
        }
        // The start value is 0 and the comparison strict, so even detail 0 must leave some
        // difference between neighbours.
        EXPECT_GT(step, step_before);
        step_before = step;
        if (detail == 1.0f) mean_at_one = mean;
        means.emplace_back(detail, mean);
      }
      for (const auto& [detail, mean] : means) EXPECT_NEAR(mean, mean_at_one, 0.10 * mean_at_one) << detail;
    }
}

TEST(CloudLook, TimeGoesRoundAClosedPathOfShapesSmoothly) {
  constexpr int FRAMES = 400;
  for (bool seamless : {false, true})
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "SEAMLESS " << seamless << " MODE " << mode);
      CLOUDPARAMS p = look(256, mode, DERIVEDSEED(7000, mode));
      p.SEAMLESS = seamless;
      const std::vector<std::uint8_t> still = CLOUDPIXELS(p);
      // Whole numbers of laps, backward ones too, must land on the still picture byte for byte.
      for (float whole : {1.0f, -1.0f, 3.0f}) {
        p.SHAPE_TIME = whole;
        EXPECT_EQ(CLOUDPIXELS(p), still) << whole;
      }
      // All frames are held at once so that each can be compared with the next: 400 pictures of
      // 262144 bytes, about 105 MB for each layout and mode.
      std::vector<std::vector<std::uint8_t>> frames;
      for (int k = 0; k < FRAMES; ++k) {
        // The times run from 0 to 399 / 400 = 0.9975. Time 1 is left out because it would repeat
        // frame 0 and add a step with no change.
        p.SHAPE_TIME = static_cast<float>(k) / FRAMES;
        frames.push_back(CLOUDPIXELS(p));
      }
      EXPECT_EQ(frames[0], still);
      std::vector<double> changes;
      for (int k = 0; k < FRAMES; ++k) {
        const std::vector<std::uint8_t>& a = frames[k];
        const std::vector<std::uint8_t>& b = frames[(k + 1) % FRAMES];  // the last to the first too
        double sum = 0;
        // The bytes are promoted to int before the subtraction, so a falling alpha gives a
        // negative number and not a wrapped one.
        for (std::size_t t = 3; t < a.size(); t += 4) sum += std::abs(a[t] - b[t]);
        changes.push_back(sum / (a.size() / 4));
      }
      std::vector<double> sorted = changes;
      std::sort(sorted.begin(), sorted.end());
      const double median = sorted[FRAMES / 2];
      EXPECT_GT(median, 0.0);
      // The largest step is held to three times the median one, so a jump anywhere on the path
      // fails, the return from the last frame to the first included.
      EXPECT_LE(sorted.back(), 3 * median);
      // The density and, through the cover curve, the cloud share stay.
      p.SHAPE_TIME = 0;
      const double mean0 = AlphaFigures(p).mean();
      const double share0 = 1 - AlphaFigures(covered(p, 0.5f, 0.96f)).clear();
      // Every twentieth frame is enough for these slow figures: twenty times, from 0 to 0.95.
      for (int k = 0; k < FRAMES; k += 20) {
        SCOPED_TRACE(k);
        p.SHAPE_TIME = static_cast<float>(k) / FRAMES;
        EXPECT_NEAR(AlphaFigures(p).mean(), mean0, 0.10 * mean0);
        EXPECT_NEAR(1 - AlphaFigures(covered(p, 0.5f, 0.96f)).clear(), share0, 0.10 * share0);
      }
    }
}
