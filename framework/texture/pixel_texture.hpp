// SPDX-License-Identifier: MIT
// Texture objects from pixel buffers: colour ramps for palettes (GENFADE), RGBA
// texels into a square buffer (PUTPIXELTEXTURE), a buffer into a new GL texture
// (GENNEWTEXTURE), mipmap chains through GLU (ADDMIPMAPSTEXTURE), and the
// framework's table of texture names with its selector (TEXTUREID2,
// TEXTURESELECTID). Builds on a current GL context (the framework's window).
#pragma once

#include <cstdint>
#include <span>

#include "framework/runtime_check.hpp"

namespace framework {

// GL names of the textures loaded from BMP files, by slot; 0 = GL's default texture.
extern CheckedArray<std::uint32_t, 0, 500> TEXTUREID2;

// Minification and magnification filters for every texture the framework
// creates. Framework variables, not GL enumerants: GL's parameter names are
// GL_TEXTURE_MIN_FILTER and GL_TEXTURE_MAG_FILTER, and GL defines no macro of
// these names. Both start as GL_LINEAR (0x2601).
extern std::int32_t GL_MIN_FILTER;
extern std::int32_t GL_MAG_FILTER;

// A palette colour word: red in bits 0-7, green 8-15, blue 16-23, 0x02 on top.
inline constexpr std::uint32_t PALETTE_WORD_FLAG = 0x02000000;

// Fills PAL[MIN..MAX] with a linear ramp from (R1, G1, B1) to (R2, G2, B2), each
// step rounded toward the first colour; MAX < MIN writes nothing, MAX = MIN
// stores the first colour. An index outside PAL ends the program.
void GENFADE(std::int32_t R1, std::int32_t G1, std::int32_t B1, std::int32_t R2, std::int32_t G2, std::int32_t B2,
             std::span<std::uint32_t> PAL, std::int32_t MIN, std::int32_t MAX);

// Stores texel (PX = row, PY = column) of a SIZE x SIZE RGBA buffer at byte
// 4 * (PX * SIZE + PY); a texel outside the square is ignored.
void PUTPIXELTEXTURE(std::uint8_t* BIT, std::int32_t PX, std::int32_t PY, std::int32_t SIZE, std::uint8_t R,
                     std::uint8_t G, std::uint8_t B, std::uint8_t A);

// A new texture from WIDTH x HEIGHT pixels of FORMAT (unsigned bytes), wrapped
// with PARAM, filtered with GL_MIN_FILTER / GL_MAG_FILTER, level 0 only. Leaves
// GL_TEXTURE_2D enabled and the texture, whose name lands in TEXTURE, bound.
void GENNEWTEXTURE(std::int32_t WIDTH, std::int32_t HEIGHT, std::int32_t PARAM, std::int32_t INTERNALFORMAT,
                   std::uint32_t FORMAT, const void* BIT, std::uint32_t& TEXTURE);

// The mipmap chain of the bound texture from a 24-bit (red, green, blue) or a
// 32-bit (blue, green, red, alpha) picture; other depths do nothing.
void ADDMIPMAPSTEXTURE(std::int32_t FORMAT, std::int32_t WIDTH, std::int32_t HEIGHT, const void* BITS);

// Binds TEXTUREID2[NUM]; does not enable texturing.
void TEXTURESELECTID(std::int32_t NUM);

// True for the four minification filters that read mipmaps.
bool IS_MIPMAP_FILTER(std::int32_t FILTER);

}  // namespace framework
