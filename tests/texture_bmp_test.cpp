// SPDX-License-Identifier: MIT
// Textures from BMP files, on files the tests write themselves and a real Mesa
// context: the depth probe, the byte swap, and what reaches GL (read back with
// glGetTexImage) for good, unsupported and damaged files.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bmp_writer.hpp"
#include "deadline.hpp"
#include "framework/texture/bmp_texture.hpp"
#include "framework/texture/pixel_texture.hpp"
#include "support/gl_context.hpp"
#include "support/texture_state.hpp"

using namespace framework;
using namespace bmptest;

namespace {

const std::string& dir() {
  static const std::string d = temp_dir("bmptexture");
  return d;
}

std::string write(const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir() + "/" + name;
  write_file(path, bytes);
  return path;
}

BmpPicture palette8() {
  BmpPicture s;
  s.width = 2;
  s.height = 2;
  s.bits = 8;
  s.palette = {0xFF0000, 0x00FF00};
  s.colors_used = 2;
  s.pixels.assign(8, 1);
  return s;
}

BmpPicture of_depth(std::uint16_t bits) {
  if (bits <= 8) {
    BmpPicture s = palette8();
    s.bits = bits;
    s.pixels.assign(8, 0);
    return s;
  }
  BmpPicture s = rgb24(2, 2);
  s.bits = bits;
  s.pixels.assign(stride_of(2, bits) * 2, 0);
  return s;
}

std::vector<std::uint8_t> with_bit_count(std::vector<std::uint8_t> b, std::uint16_t bits) {
  put16(b, 28, bits);
  return b;
}
std::vector<std::uint8_t> with_offset(std::vector<std::uint8_t> b, std::uint32_t offset) {
  put32(b, 10, offset);
  return b;
}
std::vector<std::uint8_t> with_size(std::vector<std::uint8_t> b, std::uint32_t width, std::uint32_t height) {
  put32(b, 18, width);
  put32(b, 22, height);
  return b;
}

}  // namespace

TEST(GetBmpDepth, ReportsTheBitCountOrZeroForFilesItRejects) {
  std::filesystem::create_directories(dir() + "/a_directory.bmp");
  auto wrong_signature = make_bmp(rgb24(2, 2));
  wrong_signature[0] = 'M';
  wrong_signature[1] = 'B';
  BmpPicture core = rgb24(2, 2);
  core.header_size = 12;
  auto short_headers = make_bmp(rgb24(2, 2));
  short_headers.resize(40);
  struct Case {
    const char* name;
    std::string path;
    std::int32_t depth;
  };
  const Case cases[] = {
      {"missing file", dir() + "/missing.bmp", 0},
      {"directory", dir() + "/a_directory.bmp", 0},
      {"wrong signature", write("wrong.bmp", wrong_signature), 0},
      {"12-byte core header", write("core.bmp", make_bmp(core)), 0},
      {"shorter than the file header", write("tiny.bmp", {'B', 'M', 1, 2}), 0},
      {"shorter than both headers", write("short.bmp", short_headers), 0},
      {"1 bit", write("d1.bmp", make_bmp(of_depth(1))), 1},
      {"4 bits", write("d4.bmp", make_bmp(of_depth(4))), 4},
      {"8 bits", write("d8.bmp", make_bmp(of_depth(8))), 8},
      {"16 bits", write("d16.bmp", make_bmp(of_depth(16))), 16},
      {"24 bits", write("d24.bmp", make_bmp(of_depth(24))), 24},
      {"32 bits", write("d32.bmp", make_bmp(of_depth(32))), 32},
      {"any bit count as stored", write("d30000.bmp", with_bit_count(make_bmp(rgb24(2, 2)), 30000)), 30000},
      {"108-byte header", write("v4.bmp", make_bmp([] {
                                  BmpPicture s = rgb24(2, 2);
                                  s.header_size = 108;
                                  return s;
                                }())),
       24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GETBMPDEPTH(c.path.c_str()), c.depth);
  }
}

TEST(SwapRgb, ExchangesFirstAndThirdByteOfContiguousGroups) {
  struct Case {
    std::int32_t size;
    std::vector<std::uint8_t> expected;
  };
  const std::vector<std::uint8_t> input = {1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {-1, {1, 2, 3, 4, 5, 6, 7}},
      {0, {1, 2, 3, 4, 5, 6, 7}},
      {1, {3, 2, 1, 4, 5, 6, 7}},
      {2, {3, 2, 1, 6, 5, 4, 7}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data = input;
    SWAPRGB(data.data(), c.size);
    EXPECT_EQ(data, c.expected) << c.size;
  }
}

class BmpTextureGl : public testsupport::GlTest {
 protected:
  void TearDown() override { GL_MIN_FILTER = GL_LINEAR; }

  // Loads a file into slot 3 and returns what went to stderr.
  std::string load(const std::string& path, std::int32_t slot = 3) {
    testing::internal::CaptureStderr();
    TEXTURELOADID(path.c_str(), slot);
    return testing::internal::GetCapturedStderr();
  }

  static GLint level_width(GLint level) {
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    return width;
  }

  // The slot's texture is bound, texturing is on, and the parameters and
  // pixel-store modes are the loader's.
  static void expect_loader_state(std::int32_t slot) {
    GLint bound = 0, value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(TEXTUREID2[slot], 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), TEXTUREID2[slot]);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
    for (GLenum mode : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS}) {
      glGetIntegerv(mode, &value);
      EXPECT_EQ(value, 0);
    }
    testsupport::expect_texture_parameters(GL_MIN_FILTER, GL_MAG_FILTER, GL_REPEAT);
  }
};

TEST_F(BmpTextureGl, TwentyFourBitPicturesReachGlWithTrueColoursOnEveryRow) {
  for (std::int32_t width : {4, 5}) {
    SCOPED_TRACE(width);
    const std::string path = write("rgb24.bmp", make_bmp(rgb24(width, 3)));
    EXPECT_EQ(load(path), "");
    expect_loader_state(3);
    ASSERT_EQ(level_width(0), width);
    EXPECT_EQ(level_width(1), 0);  // no mipmaps under GL_LINEAR
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * 3 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Texture row 0 is the file's first row, the picture's bottom row.
    for (int row = 0; row < 3; ++row)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* t = &texels[(row * width + x) * 3];
        EXPECT_EQ(t[0], 0xC0 + row) << "red at " << x << "," << row;
        EXPECT_EQ(t[1], 0x80 + x) << "green at " << x << "," << row;
        EXPECT_EQ(t[2], x + 16 * row) << "blue at " << x << "," << row;
      }
  }
}

TEST_F(BmpTextureGl, ThirtyTwoBitPicturesKeepTheirFourthByteAsAlphaEvenWhenZero) {
  BmpPicture s;
  s.width = 2;
  s.height = 2;
  s.bits = 32;
  s.pixels = {0x10, 0x20, 0x30, 0, 0x11, 0x21, 0x31, 0, 0x12, 0x22, 0x32, 0, 0x13, 0x23, 0x33, 0};
  EXPECT_EQ(load(write("bgra.bmp", make_bmp(s))), "");
  expect_loader_state(3);
  std::uint8_t texels[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(texels[4 * i], 0x30 + i);
    EXPECT_EQ(texels[4 * i + 1], 0x20 + i);
    EXPECT_EQ(texels[4 * i + 2], 0x10 + i);
    EXPECT_EQ(texels[4 * i + 3], 0);
  }
}

TEST_F(BmpTextureGl, PicturesWithoutTwentyFourOrThirtyTwoBitsLeaveTheSlotWithoutAnImage) {
  BmpPicture core = rgb24(2, 2);
  core.header_size = 12;
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"8-bit palette picture", write("pal.bmp", make_bmp(palette8()))},
      {"16-bit picture", write("d16.bmp", make_bmp(of_depth(16)))},
      {"core header", write("core.bmp", make_bmp(core))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEXTUREID2[3] = 0;
    EXPECT_EQ(load(c.path), "");  // nothing wrong with the file, nothing said
    expect_loader_state(3);
    EXPECT_EQ(level_width(0), 0);
  }
}

TEST_F(BmpTextureGl, DamagedFilesGiveNoImageAndOneLineNamingTheFileAndTheFault) {
  auto cut = make_bmp(rgb24(5, 4));
  cut.resize(cut.size() - 20);
  auto short_headers = make_bmp(rgb24(2, 2));
  short_headers.resize(30);
  auto offset_past_end = with_offset(make_bmp(rgb24(4, 4)), 100000);
  auto huge = with_size(make_bmp(rgb24(4, 4)), 0x7FFFFFFF, 0x7FFFFFFF);
  BmpPicture core = rgb24(2, 2);
  core.header_size = 12;
  auto core_cut = make_bmp(core);
  core_cut.resize(core_cut.size() - 8);
  struct Case {
    const char* file;
    std::vector<std::uint8_t> bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"truncated.bmp", cut, "pixel data cut short"},
      {"tiny.bmp", {'B', 'M', 0}, "shorter than the 14-byte file header"},
      {"short_headers.bmp", short_headers, "too short for its 54 bytes of headers"},
      {"offset.bmp", offset_past_end, "past the end"},
      {"huge.bmp", huge, "too large"},
      // Headers that claim no depth the texture could use still get named.
      {"depth0.bmp", with_bit_count(make_bmp(rgb24(2, 2)), 0), "bit count 0"},
      {"core_cut.bmp", core_cut, "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = write(c.file, c.bytes);
    TEXTUREID2[3] = 0;
    const std::string said = load(path);
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find(c.fault), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    expect_loader_state(3);
    EXPECT_EQ(level_width(0), 0);
  }
}

// A picture that cannot be found or read at all leaves its surfaces untextured
// and is named in one line that says where it was looked for or what is there
// instead; a FIFO, a device or a directory is never opened, so nothing hangs.
TEST_F(BmpTextureGl, PicturesThatCannotBeFoundOrReadAreNamedInOneLineWithWhereTheyWereLookedFor) {
  const std::string fifo = dir() + "/fifo.bmp", folder = dir() + "/folder.bmp", zero = dir() + "/zero.bmp";
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(folder);
  std::filesystem::remove(zero);
  std::filesystem::create_symlink("/dev/zero", zero);
  std::vector<std::uint8_t> noise(4096);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  noise[0] = 'X';
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  // Started elsewhere than beside the program, as a user would.
  struct InTestFolder {
    std::filesystem::path old = std::filesystem::current_path();
    InTestFolder() { std::filesystem::current_path(dir()); }
    ~InTestFolder() { std::filesystem::current_path(old); }
  } in_test_folder;
  struct Case {
    std::string path;
    std::string said;  // the line after the file's name
  };
  const Case cases[] = {
      {dir() + "/none.bmp", "no such file"},
      {"none-anywhere.bmp", "no such file in " + std::filesystem::current_path().string() + ", " + exe + " or " +
                                (std::filesystem::path(exe) / "../share/clouds").lexically_normal().string()},
      {fifo, fifo + " is a FIFO, not a regular file"},
      {folder, folder + " is a directory, not a regular file"},
      {zero, zero + " is a character device, not a regular file"},
      {write("noise.bmp", noise), "not a BMP file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TEXTUREID2[3] = 0;
    std::string said;
    testdeadline::finishes_within(std::chrono::seconds(60), c.path.c_str(), [&] { said = load(c.path); });
    EXPECT_EQ(said.rfind("clouds: texture picture \"" + c.path + "\" not loaded: " + c.said, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    expect_loader_state(3);
    EXPECT_EQ(level_width(0), 0);
  }
}

TEST_F(BmpTextureGl, MipmappingFilterBuildsTheWholeChain) {
  for (std::uint16_t bits : {24, 32}) {
    SCOPED_TRACE(bits);
    BmpPicture s;
    s.width = 4;
    s.height = 2;
    s.bits = bits;
    const int bytes = bits / 8;
    s.pixels.assign(4 * 2 * bytes, 0);
    for (std::size_t i = 0; i < s.pixels.size(); i += bytes) {
      s.pixels[i] = 0x40;  // blue
      s.pixels[i + 1] = 0x80;  // green
      s.pixels[i + 2] = 0xC0;  // red
      if (bytes == 4) s.pixels[i + 3] = 0x60;
    }
    GL_MIN_FILTER = GL_LINEAR_MIPMAP_LINEAR;
    EXPECT_EQ(load(write("mip.bmp", make_bmp(s))), "");
    expect_loader_state(3);
    EXPECT_EQ(level_width(1), 2);
    EXPECT_EQ(level_width(2), 1);
    std::uint8_t texel[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[0], 0xC0);
    EXPECT_EQ(texel[1], 0x80);
    EXPECT_EQ(texel[2], 0x40);
    EXPECT_EQ(texel[3], bytes == 4 ? 0x60 : 0xFF);
  }
}

TEST_F(BmpTextureGl, LoadingTwiceIntoASlotKeepsTheFirstTextureAlive) {
  const std::string path = write("twice.bmp", make_bmp(rgb24(4, 4)));
  load(path, 0);
  const std::uint32_t first = TEXTUREID2[0];
  load(path, 0);
  EXPECT_NE(TEXTUREID2[0], first);
  EXPECT_TRUE(glIsTexture(first));
}

TEST_F(BmpTextureGl, TheScenePicturesLoad) {
  for (const char* name : {"Floor04.bmp", "rock.bmp", "stoneblocks.bmp", "marmorizato.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(CLOUDS_SOURCE_DIR) + "/app/demo/pictures/" + name;
    EXPECT_EQ(GETBMPDEPTH(path.c_str()), 24);
    EXPECT_EQ(load(path), "");
    EXPECT_EQ(level_width(0), 256);
  }
}

TEST(TextureLoadDeath, ASlotOutsideTheTableIsARunTimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = write("slot.bmp", make_bmp(rgb24(4, 4)));
  EXPECT_EXIT(
      {
        testsupport::ensure_gl_context();
        TEXTURELOADID(path.c_str(), 501);
      },
      testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "index 501 outside");
}
