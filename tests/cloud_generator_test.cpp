// The high-cloud texture generator with a fixed seed, read back from a real
// Mesa context: the grid points the displacement never writes, the colour ramp,
// the modes without detail, the size limits, and a plain step-by-step model of
// the displacement that the texture's alpha must match exactly.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <thread>
#include <vector>

#include "clouds/high_cloud.hpp"
#include "framework/runtime_check.hpp"
#include "platform/win32.hpp"
#include "support/gl_context.hpp"

using namespace cloudgen;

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
  FIXCLOUDSEED(seed);
  Texture t;
  t.size = quality;
  GENTEXHIGHCLOUD2D(quality, scale, r, g, b, mode, t.name);
  FIXCLOUDSEED(std::nullopt);
  t.rgba.assign(static_cast<std::size_t>(quality) * quality * 4, 0xCD);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (quality > 0) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  return t;
}

// The first corner seed that SEED gives.
std::uint8_t first_seed(std::uint32_t seed = SEED) {
  RANDSEED(seed);
  return static_cast<std::uint8_t>(RANDOM(256));
}

// The displacement written out step by step, in extended precision with the
// library's rounding, drawing from the same generator.
std::vector<std::vector<int>> model_heights(int size, int mode, float scale, std::uint32_t seed) {
  std::vector<std::vector<int>> map(1024, std::vector<int>(1024, 0));
  RANDSEED(seed);
  int step = 0;
  auto check = [](int x) { return std::clamp(x, 0, 255); };
  auto rum = [&] {
    const long double u = RANDOMFLOAT();
    return static_cast<int>(std::nearbyintl((u - 0.5L) * step / size * 256 * static_cast<long double>(scale)));
  };
  map[0][0] = RANDOM(256);
  map[0][size] = RANDOM(256);
  map[size][size] = RANDOM(256);
  map[size][0] = RANDOM(256);
  for (int level = 0; level < 8; ++level) {
    step = 256 >> level;
    const int h = step / 2, n = (size - step) / step;
    for (int k = 1; k <= n; ++k)
      for (int m = 0; m <= n + 1; ++m) {
        const int p = k * step, q = m * step;
        const int a = map[p][q], b = map[p + step][q], c = map[p + step][q + step], d = map[p][q + step];
        if (mode == 0) {
          int v = (a + b + c + d) / 4; map[p + h][q + h] = check(v + rum());
          v = (a + b) / 2; map[p + h][q] = check(v + rum());
          v = (a + d) / 2; map[p][q + h] = check(v + rum());
          v = (a + c) / 2; map[p][q] = check(v + rum());
        } else if (mode == 1) {
          int v = (a + b + d) / 3; map[p + h][q + h] = check(v + rum());
          v = (a + b) / 2; map[p + h][q] = check(v + rum());
          v = (a + d) / 2; map[p][q + h] = check(v + rum());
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
  struct Case {
    int quality, mode;
    float scale;
  };
  // 256 and 64 take the fast exact path; 200 and 767 the extended-precision one.
  const Case cases[] = {{256, 0, 8.0f}, {256, 1, 8.0f}, {256, 2, 8.0f}, {64, 2, 1.3f},
                        {200, 0, 8.0f}, {200, 2, 0.7f}, {767, 1, 8.0f}};
  for (const Case& c : cases) {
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
    for (int r = 2; r <= 128; r *= 2) {
      int count = 0;
      for (int j = 0; j < 256; j += r) {
        EXPECT_EQ(t.alpha(r, j), 0) << r << "," << j;
        ++count;
      }
      EXPECT_EQ(count, 256 / r);
    }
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
  ASSERT_GT(full, 0);   // height 255 is (150, 200, 50, 255)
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
  RANDSEED(7);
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
    const float u = RANDOMFLOAT();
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
        FIXCLOUDSEED(1);
        GENTEXHIGHCLOUD2D(256, 1e30f, 150, 150, 150, 0, texture);
      },
      testing::ExitedWithCode(framework::RUNTIME_ERROR_EXIT_CODE), "noise value outside the 32-bit range");
}
