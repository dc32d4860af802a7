// SPDX-License-Identifier: MIT
// Texture objects from pixel buffers: the palette ramp, texel placement, new
// texture objects on a real Mesa context, mipmaps and the texture-name table.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <vector>

#include "framework/texture/pixel_texture.hpp"
#include "support/gl_context.hpp"
#include "support/texture_state.hpp"

using namespace framework;

namespace {

std::uint32_t red_of(std::uint32_t w) { return w & 0xFF; }
std::uint32_t green_of(std::uint32_t w) { return (w >> 8) & 0xFF; }
std::uint32_t blue_of(std::uint32_t w) { return (w >> 16) & 0xFF; }

}  // namespace

TEST(GenFade, GreyRampToOneHundredFiftyMatchesItsFigures) {
  std::array<std::uint32_t, 256> pal{};
  GENFADE(0, 0, 0, 150, 150, 150, pal, 0, 255);
  struct {
    int index;
    std::uint32_t value;
  } expected[] = {{0, 0}, {1, 0}, {2, 1}, {128, 75}, {254, 149}, {255, 150}};
  for (auto e : expected) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(red_of(pal[e.index]), e.value);
    EXPECT_EQ(green_of(pal[e.index]), e.value);
    EXPECT_EQ(blue_of(pal[e.index]), e.value);
  }
  for (std::uint32_t w : pal) EXPECT_EQ(w >> 24, 0x02u);
  for (int h = 0; h < 256; ++h) EXPECT_EQ(red_of(pal[h]), static_cast<std::uint32_t>(150 * h / 255)) << h;
}

TEST(GenFade, RoundsTowardTheFirstColourAndTouchesOnlyItsRange) {
  struct Case {
    const char* name;
    int r1, g1, b1, r2, g2, b2, min, max;
    std::array<std::uint32_t, 6> expected;  // whole palette afterwards, 0xDEAD marks untouched
  };
  constexpr std::uint32_t U = 0xDEAD;
  const Case cases[] = {
      {"falling red", 10, 0, 0, 0, 0, 0, 0, 3, {0x0200000A, 0x02000007, 0x02000004, 0x02000000, U, U}},
      {"rising blue within 1..4", 0, 0, 0, 0, 0, 9, 1, 4, {U, 0x02000000, 0x02030000, 0x02060000, 0x02090000, U}},
      {"green falls toward the first colour",
       0,
       200,
       0,
       0,
       10,
       0,
       2,
       5,
       {U, U, 0x0200C800, 0x02008900, 0x02004A00, 0x02000A00}},
      {"MAX below MIN writes nothing", 1, 2, 3, 4, 5, 6, 5, 4, {U, U, U, U, U, U}},
      {"MIN equal to MAX stores the first colour", 1, 2, 3, 200, 200, 200, 3, 3, {U, U, U, 0x02030201, U, U}},
      {"channels cut to 8 bits", 300, -1, 0, 300, -1, 0, 0, 1, {0x0200FF2C, 0x0200FF2C, U, U, U, U}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint32_t, 6> pal;
    pal.fill(U);
    GENFADE(c.r1, c.g1, c.b1, c.r2, c.g2, c.b2, pal, c.min, c.max);
    EXPECT_EQ(pal, c.expected);
  }
}

TEST(GenFadeDeath, AnIndexOutsideThePaletteIsARunTimeError) {
  std::array<std::uint32_t, 4> pal{};
  EXPECT_EXIT(GENFADE(0, 0, 0, 1, 1, 1, pal, 0, 4), testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE),
              "run-time error: index 4 outside");
  EXPECT_EXIT(GENFADE(0, 0, 0, 1, 1, 1, pal, -1, 2), testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE),
              "run-time error");
}

// The products and sums of the ramp and of the texel offset end the program on
// overflow instead of wrapping into a wrong colour or a wrong place.
TEST(PixelArithmeticDeath, OverflowIsARunTimeError) {
  std::array<std::uint32_t, 4> pal{};
  EXPECT_EXIT(GENFADE(0, 0, 0, 1 << 30, 0, 0, pal, 0, 3), testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE),
              "integer overflow");
  EXPECT_EXIT(GENFADE(0, 0, 0, 1, 1, 1, pal, -2147483647, 2147483647),
              testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "integer overflow");
  EXPECT_EXIT(PUTPIXELTEXTURE(nullptr, 69999, 0, 70000, 1, 2, 3, 4),
              testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "integer overflow");
}

TEST(PutPixelTexture, WritesOneTexelInsideTheSquareAndNothingOutside) {
  struct Case {
    int px, py, size;
    int first_byte;  // -1: nothing written
  };
  const Case cases[] = {
      {1, 2, 4, 24}, {0, 0, 4, 0},   {3, 3, 4, 60},  {2, 1, 3, 28}, {4, 0, 4, -1},
      {0, 4, 4, -1}, {-1, 0, 4, -1}, {0, -1, 4, -1}, {0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " in " << c.size);
    std::vector<std::uint8_t> buffer(64, 0xAA);
    PUTPIXELTEXTURE(buffer.data(), c.px, c.py, c.size, 1, 2, 3, 4);
    for (int i = 0; i < 64; ++i) {
      const bool inside = c.first_byte >= 0 && i >= c.first_byte && i < c.first_byte + 4;
      EXPECT_EQ(buffer[i], inside ? i - c.first_byte + 1 : 0xAA) << "byte " << i;
    }
  }
}

class PixelTextureGl : public testsupport::GlTest {
 protected:
  void TearDown() override {
    GL_MIN_FILTER = GL_LINEAR;
    GL_MAG_FILTER = GL_LINEAR;
  }
};

TEST_F(PixelTextureGl, GenNewTextureUploadsTheBufferWithTheFrameworkFilters) {
  std::vector<std::uint8_t> buffer(4 * 4 * 4, 0);
  for (int px = 0; px < 4; ++px)
    for (int py = 0; py < 4; ++py)
      PUTPIXELTEXTURE(buffer.data(), px, py, 4, static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(py), 7,
                      static_cast<std::uint8_t>(16 * px + py));
  GL_MIN_FILTER = GL_NEAREST;
  GL_MAG_FILTER = GL_LINEAR;
  std::uint32_t name = 0;
  GENNEWTEXTURE(4, 4, GL_REPEAT, 4, GL_RGBA, buffer.data(), name);
  EXPECT_NE(name, 0u);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), name);
  testsupport::expect_texture_parameters(GL_NEAREST, GL_LINEAR, GL_REPEAT);
  std::vector<std::uint8_t> back(buffer.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, buffer);  // the first buffer row is texture row 0

  std::uint32_t second = 0;
  GENNEWTEXTURE(4, 4, GL_CLAMP, 4, GL_RGBA, buffer.data(), second);
  EXPECT_NE(second, name);
  EXPECT_TRUE(glIsTexture(name));
  testsupport::expect_texture_parameters(GL_NEAREST, GL_LINEAR, GL_CLAMP);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelTextureGl, MipmapsOnlyForTwentyFourAndThirtyTwoBits) {
  // A 4 x 2 picture of BGRA pixels, all (blue 10, green 20, red 30, alpha 40).
  std::vector<std::uint8_t> bgra(4 * 2 * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = 10;
    bgra[i + 1] = 20;
    bgra[i + 2] = 30;
    bgra[i + 3] = 40;
  }
  for (int format : {8, 16, 32}) {
    SCOPED_TRACE(format);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    ADDMIPMAPSTEXTURE(format, 4, 2, bgra.data());
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
    if (format != 32) {
      EXPECT_EQ(width, 0);
      continue;
    }
    EXPECT_EQ(width, 1);  // 4x2, 2x1, 1x1
    std::uint8_t texel[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[0], 30);
    EXPECT_EQ(texel[1], 20);
    EXPECT_EQ(texel[2], 10);
    EXPECT_EQ(texel[3], 40);
  }
  GLuint rgb = 0;
  glGenTextures(1, &rgb);
  glBindTexture(GL_TEXTURE_2D, rgb);
  const std::uint8_t pixels[4 * 3] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};  // 4 x 1, rows of 12 bytes
  ADDMIPMAPSTEXTURE(24, 4, 1, pixels);
  std::uint8_t texel[3] = {};
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGB, GL_UNSIGNED_BYTE, texel);
  EXPECT_EQ(texel[0], 1);
  EXPECT_EQ(texel[1], 2);
  EXPECT_EQ(texel[2], 3);
}

TEST_F(PixelTextureGl, TextureSelectBindsTheSlotWithoutEnablingTexturing) {
  EXPECT_EQ(GL_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(GL_MAG_FILTER, GL_LINEAR);
  GLuint name = 0;
  glGenTextures(1, &name);
  TEXTUREID2[7] = name;
  TEXTURESELECTID(7);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), name);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  TEXTURESELECTID(500);  // never loaded: GL's default texture
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  TEXTUREID2[7] = 0;
}

TEST(TextureSelectDeath, ASlotOutsideTheTableIsARunTimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // GL's worker threads may be running
  EXPECT_EXIT(TEXTURESELECTID(501), testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "index 501 outside");
  EXPECT_EXIT(TEXTURESELECTID(-1), testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "index -1 outside");
}

TEST(GenNewTextureDeath, ANegativeInternalFormatIsARunTimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::uint32_t name = 0;
  const std::uint8_t texel[4] = {};
  EXPECT_EXIT(GENNEWTEXTURE(1, 1, GL_REPEAT, -1, GL_RGBA, texel, name),
              testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "negative internal format");
}
