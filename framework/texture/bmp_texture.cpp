// SPDX-License-Identifier: MIT
// Textures from BMP files. The depth is read from the file's own headers; the
// pixels come from the platform layer's picture loading (LoadImageA as a DIB
// section, GetObjectA for its size and rows) and go to GL 1.1 as RGB or BGRA.
// A picture that cannot be found, is no regular file, or cannot be read
// completely and safely gives a texture without an image and one line on
// stderr, never a crash or a hang. Picture names are looked up as
// platform/picture_files.hpp describes.
#include "framework/texture/bmp_texture.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "framework/runtime_check.hpp"
#include "framework/texture/pixel_texture.hpp"
#include "platform/picture_files.hpp"
#include "platform/win32.hpp"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace framework {

namespace {

constexpr std::uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"

struct DepthProbe {
  std::int32_t depth = 0;
  std::string problem;  // set only for files that should have been readable
};

// Reads the 14-byte file header and the 40-byte info header. Files that cannot
// be found or opened, other kinds of file and core headers give 0 quietly (the
// loader then says what is wrong); a BMP too short for its headers gives 0 with
// the reason. The file is found and opened as the loader finds it, so a FIFO
// or a device under the name is never opened at all.
DepthProbe probe_depth(const char* path) {
  const platform::PictureFile file = platform::OpenPictureFile(path);
  if (!file.is_open()) return {};
  unsigned char head[54] = {};
  const std::size_t got = file.read_head(head, sizeof head);
  auto u16 = [&](int at) { return static_cast<std::uint32_t>(head[at] | (head[at + 1] << 8)); };
  auto u32 = [&](int at) { return u16(at) | (u16(at + 2) << 16); };
  // A name looked up in other folders says which file it turned out to be.
  const std::string which = file.shown() != path ? file.shown() + ": " : "";
  if (got < 14)
    return {0, which + "the file is " + std::to_string(got) + " bytes, shorter than the 14-byte file header"};
  if (u16(0) != BMP_SIGNATURE) return {};
  if (got >= 18 && u32(14) == 12) return {};
  if (got < 54)
    return {0, which + "the file is " + std::to_string(got) + " bytes, too short for its 54 bytes of headers"};
  return {static_cast<std::int32_t>(u16(28)), {}};
}

}  // namespace

std::int32_t GETBMPDEPTH(const char* BMPFILE) { return probe_depth(BMPFILE).depth; }

void SWAPRGB(std::uint8_t* DATA, std::int32_t SIZE) {
  for (std::int32_t i = 0; i < SIZE; ++i)
    std::swap(DATA[3 * static_cast<std::size_t>(i)], DATA[3 * static_cast<std::size_t>(i) + 2]);
}

void TEXTURELOADID(const char* BMPFILE, std::int32_t NUM) {
  const DepthProbe probe = probe_depth(BMPFILE);
  const std::int32_t FORMAT = probe.depth;
  std::string problem = probe.problem;

  const platform::HANDLE bitmap = platform::LoadImageA(
      platform::GetModuleHandleA(nullptr), BMPFILE, platform::IMAGE_BITMAP, 0, 0,
      platform::LR_CREATEDIBSECTION | platform::LR_LOADTRANSPARENT | platform::LR_LOADFROMFILE);
  platform::BITMAP bm{};
  bool loaded = bitmap != 0 &&
                platform::GetObjectA(bitmap, platform::BITMAP_RECORD_SIZE, &bm) == platform::BITMAP_RECORD_SIZE;
  // Any picture the loader refuses is named: missing (with the folders looked
  // in), not a regular file, not a BMP, or damaged whatever depth its header
  // claims. The surfaces that use it are then drawn without a texture.
  if (!loaded && problem.empty()) problem = platform::LastImageLoadError();
  if (loaded && (FORMAT == 24 || FORMAT == 32) && bm.bmBitsPixel != FORMAT) {
    problem = "the file changed while it was being loaded";
    loaded = false;
  }
  if (!problem.empty())
    std::fprintf(stderr, "clouds: texture picture \"%s\" not loaded: %s\n", BMPFILE ? BMPFILE : "",
                 problem.c_str());

  const bool upload = loaded && (FORMAT == 24 || FORMAT == 32);
  auto* bits = static_cast<std::uint8_t*>(bm.bmBits);
  if (upload && FORMAT == 24) {
    // Row by row, so that the padding at the end of each row is stepped over
    // and every row keeps its true colours, whatever the width.
    checked_mul(bm.bmWidth, bm.bmHeight);
    for (std::int32_t row = 0; row < bm.bmHeight; ++row)
      SWAPRGB(bits + static_cast<std::size_t>(row) * static_cast<std::size_t>(bm.bmWidthBytes), bm.bmWidth);
  }

  glEnable(GL_TEXTURE_2D);
  std::uint32_t& slot = TEXTUREID2[NUM];
  glGenTextures(1, &slot);
  glBindTexture(GL_TEXTURE_2D, slot);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_MIN_FILTER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_MAG_FILTER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (upload) {
    if (FORMAT == 24)
      glTexImage2D(GL_TEXTURE_2D, 0, 3, bm.bmWidth, bm.bmHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, bits);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bm.bmWidth, bm.bmHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bits);
    if (IS_MIPMAP_FILTER(GL_MIN_FILTER)) ADDMIPMAPSTEXTURE(FORMAT, bm.bmWidth, bm.bmHeight, bits);
  }
  // GL holds its own copy of the pixels now.
  if (bitmap != 0) platform::DeleteObject(bitmap);
}

}  // namespace framework
