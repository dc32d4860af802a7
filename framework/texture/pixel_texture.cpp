// SPDX-License-Identifier: MIT
// Texture objects from pixel buffers and the framework's texture-name table.
// Builds on GL 1.1 texture objects and GLU's gluBuild2DMipmaps; indices and
// integer arithmetic go through the framework's run-time checks.
#include "framework/texture/pixel_texture.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace framework {

CheckedArray<std::uint32_t, 0, 500> TEXTUREID2{};
std::int32_t GL_MIN_FILTER = GL_LINEAR;
std::int32_t GL_MAG_FILTER = GL_LINEAR;

namespace {

// One channel of step I of SZ from FROM to TO: multiply first, then divide,
// truncating toward zero, i.e. toward FROM. A ramp of zero steps is FROM.
std::int32_t ramp(std::int32_t from, std::int32_t to, std::int32_t i, std::int32_t steps) {
  if (steps == 0) return from;
  return checked_add(checked_mul(checked_sub(to, from), i) / steps, from);
}

}  // namespace

void GENFADE(std::int32_t R1, std::int32_t G1, std::int32_t B1, std::int32_t R2, std::int32_t G2, std::int32_t B2,
             std::span<std::uint32_t> PAL, std::int32_t MIN, std::int32_t MAX) {
  const std::int32_t SZ = checked_sub(MAX, MIN);
  const long long top = static_cast<long long>(PAL.size()) - 1;
  for (std::int32_t I = 0; I <= SZ; ++I) {
    const std::uint32_t red = static_cast<std::uint32_t>(ramp(R1, R2, I, SZ)) & 0xFFu;
    const std::uint32_t green = static_cast<std::uint32_t>(ramp(G1, G2, I, SZ)) & 0xFFu;
    const std::uint32_t blue = static_cast<std::uint32_t>(ramp(B1, B2, I, SZ)) & 0xFFu;
    PAL[checked_index(checked_add(MIN, I), 0, top)] = PALETTE_WORD_FLAG + red + 256u * green + 65536u * blue;
  }
}

void PUTPIXELTEXTURE(std::uint8_t* BIT, std::int32_t PX, std::int32_t PY, std::int32_t SIZE, std::uint8_t R,
                     std::uint8_t G, std::uint8_t B, std::uint8_t A) {
  if (PX < 0 || PX >= SIZE || PY < 0 || PY >= SIZE) return;
  const std::int32_t o = checked_mul(4, checked_add(checked_mul(PX, SIZE), PY));
  BIT[o] = R;
  BIT[o + 1] = G;
  BIT[o + 2] = B;
  BIT[o + 3] = A;
}

void GENNEWTEXTURE(std::int32_t WIDTH, std::int32_t HEIGHT, std::int32_t PARAM, std::int32_t INTERNALFORMAT,
                   std::uint32_t FORMAT, const void* BIT, std::uint32_t& TEXTURE) {
  if (INTERNALFORMAT < 0) RUNTIME_ERROR("GENNEWTEXTURE: negative internal format");
  glEnable(GL_TEXTURE_2D);
  glGenTextures(1, &TEXTURE);
  glBindTexture(GL_TEXTURE_2D, TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_MIN_FILTER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_MAG_FILTER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, PARAM);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, PARAM);
  glTexImage2D(GL_TEXTURE_2D, 0, INTERNALFORMAT, WIDTH, HEIGHT, 0, FORMAT, GL_UNSIGNED_BYTE, BIT);
  glBindTexture(GL_TEXTURE_2D, TEXTURE);
}

void ADDMIPMAPSTEXTURE(std::int32_t FORMAT, std::int32_t WIDTH, std::int32_t HEIGHT, const void* BITS) {
  switch (FORMAT) {
    case 24: gluBuild2DMipmaps(GL_TEXTURE_2D, 3, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, BITS); break;
    case 32: gluBuild2DMipmaps(GL_TEXTURE_2D, 4, WIDTH, HEIGHT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, BITS); break;
    default: break;
  }
}

void TEXTURESELECTID(std::int32_t NUM) { glBindTexture(GL_TEXTURE_2D, TEXTUREID2[NUM]); }

bool IS_MIPMAP_FILTER(std::int32_t FILTER) {
  return FILTER == GL_NEAREST_MIPMAP_NEAREST || FILTER == GL_LINEAR_MIPMAP_NEAREST ||
         FILTER == GL_NEAREST_MIPMAP_LINEAR || FILTER == GL_LINEAR_MIPMAP_LINEAR;
}

}  // namespace framework
