// SPDX-License-Identifier: MIT
// The high-cloud texture generator with a fixed seed, read back from a real
// Mesa context: the grid points the displacement never writes, the colour ramp,
// the modes without detail, the size limits, and a plain step-by-step model of
// the displacement that the texture's alpha must match exactly. Then the pixel
// generator on its own (no GL): the same bytes as the texture, sizes past the
// old grid, seeds, and the wrapped pictures that tile without a seam.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"
#include "cloudgen/src/generator.hpp"
#include "clouds/high_cloud.hpp"
#include "framework/runtime_check.hpp"
#include "platform/win32.hpp"
#include "support/gl_context.hpp"

using namespace cloudgen;
using namespace clouds;

namespace {

constexpr std::uint32_t SEED = 12345;

struct Texture {
  std::int32_t size = 0;
  std::uint32_t name = 0;
  std::vector<std::uint8_t> rgba;  // row i, column j at 4 * (i * size + j)
  const std::uint8_t* at(int i, int j) const { return &rgba[4 * (static_cast<std::size_t>(i) * size + j)]; }
  std::uint8_t alpha(int i, int j) const { return at(i, j)[3]; }
};

Texture generate(std::int32_t quality, std::int32_t mode, std::uint32_t seed = SEED, int r = 150, int g = 150,
                 int b = 150, float scale = 8.0f) {
  fix_cloud_seed(seed);
  Texture t;
  t.size = quality;
  GENTEXHIGHCLOUD2D(quality, scale, r, g, b, mode, t.name);
  fix_cloud_seed(std::nullopt);
  t.rgba.assign(static_cast<std::size_t>(quality) * quality * 4, 0xCD);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (quality > 0) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  return t;
}

// The first corner seed that SEED gives.
std::uint8_t first_seed(std::uint32_t seed = SEED) {
  rand_seed(seed);
  return static_cast<std::uint8_t>(RANDOM(256));
}

// The displacement written out step by step, in extended precision with the
// library's rounding, drawing from the same generator. Sizes up to 1024 take
// 8 levels; each doubling past 1024 adds one on top.
std::vector<std::vector<int>> model_heights(int size, int mode, float scale, std::uint32_t seed) {
  int levels = 8;
  while ((4 << levels) < size) ++levels;
  // Rows reach SIZE, columns at most half a size past it.
  const int rows = std::max(1024, size + 1), columns = std::max(1024, size + size / 2 + 1);
  std::vector<std::vector<int>> map(rows, std::vector<int>(columns, 0));
  rand_seed(seed);
  int step = 0;
  auto check = [](int x) { return std::clamp(x, 0, 255); };
  auto rum = [&] {
    const long double u = random_float();
    return static_cast<int>(std::nearbyintl((u - 0.5L) * step / size * 256 * static_cast<long double>(scale)));
  };
  map[0][0] = RANDOM(256);
  map[0][size] = RANDOM(256);
  map[size][size] = RANDOM(256);
  map[size][0] = RANDOM(256);
  for (int level = 0; level < levels; ++level) {
    step = (1 << levels) >> level;
    const int h = step / 2, n = (size - step) / step;
    for (int k = 1; k <= n; ++k)
      for (int m = 0; m <= n + 1; ++m) {
        const int p = k * step, q = m * step;
        const int a = map[p][q], b = map[p + step][q], c = map[p + step][q + step], d = map[p][q + step];
        if (mode == 0) {
          int v = (a + b + c + d) / 4;
          map[p + h][q + h] = check(v + rum());
          v = (a + b) / 2;
          map[p + h][q] = check(v + rum());
          v = (a + d) / 2;
          map[p][q + h] = check(v + rum());
          v = (a + c) / 2;
          map[p][q] = check(v + rum());
        } else if (mode == 1) {
          int v = (a + b + d) / 3;
          map[p + h][q + h] = check(v + rum());
          v = (a + b) / 2;
          map[p + h][q] = check(v + rum());
          v = (a + d) / 2;
          map[p][q + h] = check(v + rum());
        } else if (mode == 2) {
          int e1 = check((a + b + c + d) / 4 + rum());
          int e2 = check((a + b + c) / 3 + rum());
          int e3 = check((a + b + c + d) / 4 + rum());
          map[p + h][q + h] = (e1 + e2 + e3) / 3;
          e1 = check((a + b + c + d) / 4 + rum());
          e2 = check((a + b + d) / 3 + rum());
          e3 = check((a + b) / 2 + rum());
          map[p + h][q] = (e1 + e2 + e3) / 3;
          e1 = check((a + d) / 2 + rum());
          e2 = check((a + b + c + d) / 4 + rum());
          e3 = check((a + d) / 2 + rum());
          map[p][q + h] = (e1 + e2 + e3) / 3;
        }
      }
  }
  return map;
}

class CloudGenerator : public testsupport::GlTest {};

}  // namespace

TEST_F(CloudGenerator, AlphaFollowsTheDisplacementStepByStep) {
  struct Generation {
    int quality, mode;
    float scale;
  };
  // 256 and 64 take the fast exact path; the others the extended-precision
  // rule, which for 320 and 640 with this seed meets values next to a half.
  const Generation cases[] = {{256, 0, 8.0f}, {256, 1, 8.0f}, {256, 2, 8.0f}, {64, 2, 1.3f}, {200, 0, 8.0f},
                              {200, 2, 0.7f}, {767, 1, 8.0f}, {320, 0, 8.0f}, {640, 2, 6.0f}};
  for (const Generation& c : cases) {
    SCOPED_TRACE(testing::Message() << "QUALITY " << c.quality << " MODE " << c.mode << " SCALE " << c.scale);
    const Texture t = generate(c.quality, c.mode, SEED, 150, 150, 150, c.scale);
    const auto map = model_heights(c.quality, c.mode, c.scale, SEED);
    int mismatches = 0;
    for (int i = 0; i < c.quality; ++i)
      for (int j = 0; j < c.quality; ++j)
        if (t.alpha(i, j) != map[i][j] && ++mismatches < 5)
          ADD_FAILURE() << "texel " << i << "," << j << ": " << int(t.alpha(i, j)) << " vs " << map[i][j];
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(CloudGenerator, RowsZeroAndOneAreTransparentBlackButTheFirstSeed) {
  const std::uint8_t seed = first_seed();
  const std::uint8_t grey = static_cast<std::uint8_t>(150 * seed / 255);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const Texture t = generate(256, mode);
    EXPECT_EQ(t.at(0, 0)[0], grey);
    EXPECT_EQ(t.at(0, 0)[1], grey);
    EXPECT_EQ(t.at(0, 0)[2], grey);
    EXPECT_EQ(t.at(0, 0)[3], seed);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 256; ++j)
        if (i != 0 || j != 0) {
          for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(t.at(i, j)[ch], 0) << i << "," << j;
        }
  }
}

TEST_F(CloudGenerator, ModesOneAndTwoNeverWriteThePowerOfTwoRowPoints) {
  // Row r = 2, 4, ..., 128, columns that are multiples of r: 128 points in row
  // 2, 64 in row 4, ... 2 in row 128.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const Texture t = generate(256, mode);
    for (int r = 2; r <= 128; r *= 2)
      for (int j = 0; j < 256; j += r) EXPECT_EQ(t.alpha(r, j), 0) << r << "," << j;
  }
  // Mode 0's origin-corner rule fills them.
  const Texture t0 = generate(256, 0);
  int filled = 0;
  for (int r = 2; r <= 128; r *= 2)
    for (int j = 0; j < 256; j += r) filled += t0.alpha(r, j) != 0;
  EXPECT_GT(filled, 0);
}

TEST_F(CloudGenerator, ColoursAreTheRampOfTheHeightAndTheHeightIsAlpha) {
  const Texture t = generate(256, 0, SEED, 150, 200, 50);
  int full = 0, empty = 0;
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      const std::uint8_t* p = t.at(i, j);
      const int h = p[3];
      ASSERT_EQ(p[0], 150 * h / 255);
      ASSERT_EQ(p[1], 200 * h / 255);
      ASSERT_EQ(p[2], 50 * h / 255);
      full += h == 255;
      empty += h == 0;
    }
  ASSERT_GT(full, 0);  // height 255 is (150, 200, 50, 255)
  ASSERT_GT(empty, 0);  // height 0 is (0, 0, 0, 0)
}

TEST_F(CloudGenerator, ModesWithoutDetailKeepOnlyTheFirstSeedInTheSquare) {
  const std::uint8_t seed = first_seed();
  for (int mode : {3, -1}) {
    for (int quality : {1, 2, 256}) {
      SCOPED_TRACE(testing::Message() << "MODE " << mode << " QUALITY " << quality);
      const Texture t = generate(quality, mode);
      for (int i = 0; i < quality; ++i)
        for (int j = 0; j < quality; ++j) ASSERT_EQ(t.alpha(i, j), i == 0 && j == 0 ? seed : 0);
    }
  }
  // QUALITY 2 adds no detail in any mode either.
  for (int mode : {0, 1, 2}) {
    const Texture t = generate(2, mode);
    EXPECT_EQ(t.alpha(0, 0), seed);
    EXPECT_EQ(t.alpha(0, 1) + t.alpha(1, 0) + t.alpha(1, 1), 0);
  }
}

TEST_F(CloudGenerator, TheLargestQualityCompletesAndLeavesTheTextureBound) {
  const Texture t = generate(767, 2);
  GLint width = 0, bound = 0, value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 767);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), t.name);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
    glGetTexParameteriv(GL_TEXTURE_2D, p, &value);
    EXPECT_EQ(value, GL_REPEAT);
  }
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  int detail = 0;
  for (int i = 2; i < 767; ++i)
    for (int j = 0; j < 767; ++j) detail += t.alpha(i, j) != 0;
  EXPECT_GT(detail, 0);

  const Texture none = generate(0, 0);
  EXPECT_NE(none.name, 0u);
}

TEST_F(CloudGenerator, SeedsDecideTheTexture) {
  const Texture a = generate(256, 1, 1);
  const Texture b = generate(256, 1, 2);
  const Texture a2 = generate(256, 1, 1);
  EXPECT_NE(a.rgba, b.rgba);
  EXPECT_EQ(a.rgba, a2.rgba);
}

TEST_F(CloudGenerator, WithoutAFixedSeedEveryCallDrawsFromTheClock) {
  std::uint32_t first = 0, second = 0;
  GENTEXHIGHCLOUD2D(64, 8.0f, 150, 150, 150, 0, first);
  std::vector<std::uint8_t> one(64 * 64 * 4), two(64 * 64 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, one.data());
  // The second generation must read a later tick.
  for (const auto tick = platform::GetTickCount(); platform::GetTickCount() == tick;) std::this_thread::yield();
  GENTEXHIGHCLOUD2D(64, 8.0f, 150, 150, 150, 0, second);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, two.data());
  EXPECT_NE(first, second);
  EXPECT_NE(one, two);
}

TEST(CloudRandom, IntegersAndFloatsAreUniformInTheirRanges) {
  rand_seed(7);
  std::vector<int> counts(256, 0);
  for (int i = 0; i < 256 * 200; ++i) {
    const int v = RANDOM(256);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 256);
    ++counts[v];
  }
  for (int c : counts) {
    EXPECT_GT(c, 120);
    EXPECT_LT(c, 280);
  }
  double sum = 0;
  for (int i = 0; i < 100000; ++i) {
    const float u = random_float();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    sum += u;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 0.01);
}

TEST(CloudGeneratorDeath, QualityOutsideItsRangeEndsTheProgramBeforeAnyTexture) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int quality : {768, 1023, 1024, -1}) {
    SCOPED_TRACE(quality);
    std::uint32_t texture = 0;
    // No GL context in the child: the error must come before any GL call.
    EXPECT_EXIT(GENTEXHIGHCLOUD2D(quality, 8.0f, 150, 150, 150, 0, texture),
                testing::ExitedWithCode(framework::RUNTIME_ERROR_EXIT_CODE),
                "run-time error: GENTEXHIGHCLOUD2D: QUALITY -?[0-9]+ outside 0..767");
  }
}

TEST(CloudGeneratorDeath, AnAbsurdScaleIsARunTimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::uint32_t texture = 0;
  EXPECT_EXIT(
      {
        fix_cloud_seed(1);
        GENTEXHIGHCLOUD2D(256, 1e30f, 150, 150, 150, 0, texture);
      },
      testing::ExitedWithCode(framework::RUNTIME_ERROR_EXIT_CODE), "noise value outside the 32-bit range");
}

// ---- The pixel generator on its own ---------------------------------------

namespace {

CLOUDPARAMS params(std::int32_t size, std::int32_t mode, std::uint32_t seed, bool seamless, float scale = 8.0f) {
  CLOUDPARAMS p;
  p.SIZE = size;
  p.MODE = mode;
  p.SEED = seed;
  p.SEAMLESS = seamless;
  p.SCALE = scale;
  return p;
}

struct Picture {
  int size = 0;
  std::vector<std::uint8_t> rgba;
  explicit Picture(const CLOUDPARAMS& p) : size(p.SIZE), rgba(CLOUDPIXELS(p)) {}
  int alpha(int i, int j) const { return rgba[4 * (static_cast<std::size_t>(i) * size + j) + 3]; }
  // Mean |alpha difference| between row i and row i + 1 (the last with the
  // first), and likewise between columns.
  double rows_apart(int i) const {
    double sum = 0;
    for (int j = 0; j < size; ++j) sum += std::abs(alpha((i + 1) % size, j) - alpha(i, j));
    return sum / size;
  }
  double columns_apart(int j) const {
    double sum = 0;
    for (int i = 0; i < size; ++i) sum += std::abs(alpha(i, (j + 1) % size) - alpha(i, j));
    return sum / size;
  }
  int empty_rows_and_columns() const {
    int empty = 0;
    std::vector<long> columns(size, 0);
    for (int i = 0; i < size; ++i) {
      long row = 0;
      for (int j = 0; j < size; ++j) {
        row += alpha(i, j);
        columns[j] += alpha(i, j);
      }
      empty += row == 0;
    }
    for (long column : columns) empty += column == 0;
    return empty;
  }
};

}  // namespace

TEST_F(CloudGenerator, TheTextureHoldsExactlyThePixelFunctionsBytes) {
  struct Generation {
    int size, mode;
    float scale;
  };
  const Generation cases[] = {{256, 0, 8.0f}, {256, 1, 8.0f}, {256, 2, 8.0f}, {200, 2, 0.7f},
                              {767, 1, 8.0f}, {64, 3, 8.0f},  {2, 0, 8.0f},   {1, 1, 8.0f}};
  for (const Generation& c : cases) {
    SCOPED_TRACE(testing::Message() << "SIZE " << c.size << " MODE " << c.mode << " SCALE " << c.scale);
    const Texture t = generate(c.size, c.mode, SEED, 150, 120, 90, c.scale);
    CLOUDPARAMS p = params(c.size, c.mode, SEED, false, c.scale);
    p.G = 120;
    p.B = 90;
    EXPECT_TRUE(t.rgba == detail::CLASSICPIXELS(p));
    // Where the library's own interface takes the values, it gives the same bytes.
    if (CHECKCLOUDPARAMS(p) == CLOUDGEN_OK) {
      EXPECT_TRUE(t.rgba == CLOUDPIXELS(p));
    }
  }
  // The wrapped picture goes up the same way.
  const CLOUDPARAMS wrapped = params(128, 2, SEED, true);
  std::uint32_t name = 0;
  make_cloud_texture(wrapped, name);
  std::vector<std::uint8_t> read(128 * 128 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  EXPECT_NE(name, 0u);
  EXPECT_TRUE(read == CLOUDPIXELS(wrapped));
}

TEST(CloudPixels, SizesPastTheOldGridFollowTheModelWithMoreLevels) {
  struct SizeAndMode {
    int size, mode;
  };
  for (const SizeAndMode c : {SizeAndMode{1025, 1}, SizeAndMode{2048, 0}}) {
    SCOPED_TRACE(testing::Message() << "SIZE " << c.size << " MODE " << c.mode);
    const Picture picture(params(c.size, c.mode, SEED, false));
    const auto map = model_heights(c.size, c.mode, 8.0f, SEED);
    int mismatches = 0;
    for (int i = 0; i < c.size; ++i)
      for (int j = 0; j < c.size; ++j)
        if (picture.alpha(i, j) != map[i][j] && ++mismatches < 5)
          ADD_FAILURE() << "texel " << i << "," << j << ": " << picture.alpha(i, j) << " vs " << map[i][j];
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(CloudPixels, EverySizeGivesAWholePictureThatItsSeedDecides) {
  for (bool seamless : {false, true})
    for (int size : {2, 3, 5, 17, 100, 255, 257, 1000, 1025})
      for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "SIZE " << size << " MODE " << mode << " SEAMLESS " << seamless);
        const std::vector<std::uint8_t> once = CLOUDPIXELS(params(size, mode, 77, seamless));
        ASSERT_EQ(once.size(), static_cast<std::size_t>(size) * size * 4);
        EXPECT_TRUE(once == CLOUDPIXELS(params(size, mode, 77, seamless)));
        // Tiny open pictures hold little more than one seed, which two seeds may share.
        if (size >= 5 || seamless) {
          EXPECT_FALSE(once == CLOUDPIXELS(params(size, mode, 78, seamless)));
        }
      }
}

TEST(CloudPixels, TheLargestSizeCompletesWithDetailInEveryRow) {
  const Picture open(params(MAX_CLOUD_SIZE, 0, SEED, false));
  ASSERT_EQ(open.rgba.size(), std::size_t{8192} * 8192 * 4);
  // Rows 0 and 1 are empty by design, and at this size the finest levels' noise
  // rounds to nothing, so the rows just below them fade in from those; from a
  // few rows down every row has detail.
  int bare = 0;
  for (int i = 16; i < open.size; ++i) {
    int sum = 0;
    for (int j = 0; j < open.size; ++j) sum += open.alpha(i, j);
    bare += sum == 0;
  }
  EXPECT_EQ(bare, 0);
  const Picture wrapped(params(MAX_CLOUD_SIZE, 1, SEED, true));
  EXPECT_EQ(wrapped.empty_rows_and_columns(), 0);
}

TEST(CloudPixels, WrappedPicturesTileWithoutASeamInEveryMode) {
  // Means over several seeds: one pair of rows varies a lot from picture to picture.
  struct Sums {
    double edge = 0, inside = 0;
  };
  auto measure = [](int size, int mode, bool seamless, Sums& rows, Sums& columns) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      const Picture p(params(size, mode, seed, seamless));
      rows.edge += p.rows_apart(size - 1);
      columns.edge += p.columns_apart(size - 1);
      for (int k = 0; k + 1 < size; ++k) {
        rows.inside += p.rows_apart(k) / (size - 1);
        columns.inside += p.columns_apart(k) / (size - 1);
      }
      if (seamless) {
        EXPECT_EQ(p.empty_rows_and_columns(), 0) << "seed " << seed;
      }
    }
  };
  for (int size : {256, 200})
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "SIZE " << size << " MODE " << mode);
      Sums rows, columns;
      measure(size, mode, true, rows, columns);
      EXPECT_LE(rows.edge, 1.2 * rows.inside);
      EXPECT_LE(columns.edge, 1.2 * columns.inside);
      // The same measure sees the open picture's seam: its first rows are empty.
      Sums open_rows, open_columns;
      measure(size, mode, false, open_rows, open_columns);
      EXPECT_GT(open_columns.edge, 2 * open_columns.inside);
    }
}

TEST(CloudPixels, TheWrappedGridTakesItsNeighboursAcrossTheEdge) {
  // The picture starts at the grid's line 1, so the grid's line 0 (its first,
  // coarsest cut, met by cells from both sides only if the grid wraps) is the
  // picture's last row and column. Across it the texels differ no more than
  // across the cut at half the size, the next coarsest: both are the same kind
  // of line of the same wrap-around grid.
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    double across_zero = 0, across_half = 0;
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
      const Picture p(params(256, mode, seed, true));
      across_zero += p.rows_apart(254) + p.columns_apart(254);
      across_half += p.rows_apart(126) + p.columns_apart(126);
    }
    EXPECT_LE(across_zero, 1.25 * across_half);
    EXPECT_LE(across_half, 1.25 * across_zero);
  }
}

TEST(CloudPixels, WithoutNoiseEveryWrappedTexelTakesTheSeed) {
  // With SCALE 0 every value is a mean of values already there, so a point
  // that the displacement skipped would show as 0 among the seed's value.
  // From SIZE 32 on, that one height is mapped onto the open picture's
  // distribution: still one value everywhere.
  const std::uint8_t seed = first_seed();
  ASSERT_NE(seed, 0);
  for (int size : {2, 3, 4, 5, 6, 7, 31, 64, 100, 257})
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "SIZE " << size << " MODE " << mode);
      const Picture p(params(size, mode, SEED, true, 0.0f));
      const int value = size < 32 ? seed : p.alpha(0, 0);
      int other = 0;
      for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) other += p.alpha(i, j) != value;
      EXPECT_EQ(other, 0);
      // The open layout leaves its first rows empty.
      if (size >= 3) {
        EXPECT_EQ(Picture(params(size, mode, SEED, false, 0.0f)).alpha(1, 1), 0);
      }
    }
}

// A seamless or detailed picture takes its density from an open twin, whose
// counts the generator keeps for the pictures after it: a picture made right
// after one with a twin of its own, or one that differs from its own twin in
// one value only, must hold the bytes it has when made with no twin kept.
TEST(CloudPixels, APictureAfterAnotherHoldsTheBytesItHasAlone) {
  cloudgen::CLOUDPARAMS base;
  base.SIZE = 64;
  base.SEAMLESS = true;
  base.SEED = 41;
  base.CLOUD_SCALE = 2.0f;
  struct Case {
    const char* what;
    void (*change)(cloudgen::CLOUDPARAMS&);
  };
  const std::vector<Case> cases = {
      {"the same twin, another colour", [](cloudgen::CLOUDPARAMS& p) { p.R = 10; }},
      {"another seed", [](cloudgen::CLOUDPARAMS& p) { ++p.SEED; }},
      {"another noise", [](cloudgen::CLOUDPARAMS& p) { p.SCALE = 7.5f; }},
      {"another mode", [](cloudgen::CLOUDPARAMS& p) { p.MODE = 2; }},
      {"another size", [](cloudgen::CLOUDPARAMS& p) { p.SIZE = 65; }},
      // An open picture's twin keeps its cloud scale: the one made before
      // has another.
      {"open, moving shapes", [](cloudgen::CLOUDPARAMS& p) { p.SEAMLESS = false, p.SHAPE_TIME = 0.25f; }},
      {"open, another detail", [](cloudgen::CLOUDPARAMS& p) { p.SEAMLESS = false, p.DETAIL = 0.5f; }},
  };
  // Pictures enough to leave none of the twins above kept.
  auto make_others = [] {
    cloudgen::CLOUDPARAMS other;
    other.SIZE = 32;
    other.SEAMLESS = true;
    for (std::uint32_t seed = 1000; seed < 1016; ++seed) {
      other.SEED = seed;
      cloudgen::CLOUDPIXELS(other);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cloudgen::CLOUDPARAMS p = base;
    c.change(p);
    make_others();
    const std::vector<std::uint8_t> alone = cloudgen::CLOUDPIXELS(p);
    make_others();
    cloudgen::CLOUDPARAMS before = base;
    before.SEAMLESS = p.SEAMLESS;
    before.DETAIL = p.DETAIL == 1.0f ? 1.0f : 0.75f;
    before.SHAPE_TIME = p.SHAPE_TIME == 0.0f ? 0.0f : 0.5f;
    before.CLOUD_SCALE = p.SEAMLESS ? base.CLOUD_SCALE : 4.0f;
    cloudgen::CLOUDPIXELS(before);
    EXPECT_TRUE(cloudgen::CLOUDPIXELS(p) == alone);
  }
}

TEST(CloudPixels, DerivedSeedsAreDistinctAndRepeatable) {
  std::vector<std::uint32_t> seeds = {0u, 1u, 2u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  std::uint32_t x = 99;
  for (int k = 0; k < 1000; ++k) seeds.push_back(x = x * 1664525u + 1013904223u);
  for (std::uint32_t s : seeds) {
    const std::set<std::uint32_t> three = {DERIVEDSEED(s, 0), DERIVEDSEED(s, 1), DERIVEDSEED(s, 2)};
    ASSERT_EQ(three.size(), 3u) << s;
    ASSERT_EQ(DERIVEDSEED(s, 1), DERIVEDSEED(s, 1));
  }
  // Neighbouring user seeds do not share textures either.
  EXPECT_NE(DERIVEDSEED(1, 1), DERIVEDSEED(2, 0));
  const std::vector<std::uint8_t> a = CLOUDPIXELS(params(64, 0, DERIVEDSEED(5, 0), false));
  const std::vector<std::uint8_t> b = CLOUDPIXELS(params(64, 0, DERIVEDSEED(5, 1), false));
  const std::vector<std::uint8_t> c = CLOUDPIXELS(params(64, 0, DERIVEDSEED(5, 2), false));
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(b == c);
  EXPECT_FALSE(a == c);
}

TEST(CloudGeneratorDeath, TheTextureEndsTheProgramOnValuesTheGeneratorNeverTook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::uint32_t texture = 0;
  CLOUDPARAMS big = params(MAX_CLOUD_SIZE + 1, 0, 1, false);
  EXPECT_EXIT(make_cloud_texture(big, texture), testing::ExitedWithCode(framework::RUNTIME_ERROR_EXIT_CODE),
              "run-time error: CLOUDPIXELS: SIZE 8193 outside 0..8192");
  CLOUDPARAMS red = params(64, 0, 1, false);
  red.R = 256;
  EXPECT_EXIT(make_cloud_texture(red, texture), testing::ExitedWithCode(framework::RUNTIME_ERROR_EXIT_CODE),
              "run-time error: CLOUDPIXELS: colour \\(256, 150, 150\\) outside 0..255");
}
