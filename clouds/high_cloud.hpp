// SPDX-License-Identifier: MIT
// The high-cloud texture generator as the demo calls it: a height field grown
// by midpoint displacement, coloured through a ramp from black to a given
// colour, with the height as alpha, handed to GL as an RGBA texture. Also the
// process-wide random generator. Builds on the cloudgen library's pixels, the
// texture toolkit and the layer's tick counter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "cloudgen/src/cloud_params.hpp"
#include "cloudgen/src/generator.hpp"  // SIZELN2, MAX_VAL

namespace clouds {

// The byte grid the generator was first made for, written MAP[row][column]; the
// pixel generator now sizes its grid to the request, so only the limit on
// QUALITY below still follows from it.
using TMAP = std::array<std::array<std::uint8_t, 1024>, 1024>;

// The process-wide uniform generator: rand_seed restarts it, RANDOM(n) gives an
// integer 0..n - 1 (n > 0), random_float a float in [0, 1).
void rand_seed(std::uint32_t SEED);
std::int32_t RANDOM(std::int32_t N);
float random_float();

// GENTEXHIGHCLOUD2D normally seeds its generator from the millisecond tick
// counter at every call; with a fixed seed set here it uses that instead, so a
// test gets the same texture every time. std::nullopt returns to the clock.
// Its draws come from a generator of the call's own (the same PCG32 sequence
// as rand_seed then RANDOM gives), not from the process-wide one.
void fix_cloud_seed(std::optional<std::uint32_t> SEED);

// The seed GENTEXHIGHCLOUD2D takes when called now: the fixed one, else the tick count.
std::uint32_t clock_cloud_seed();

// The picture of PARAMS handed to GL as a new repeating RGBA texture
// (GENNEWTEXTURE: GL_REPEAT, internal format 4, the framework's filters), left
// bound with GL_TEXTURE_2D enabled. A GL context must be current. Takes what
// the generator has always taken: SIZE 0..MAX_CLOUD_SIZE, any MODE (others
// than 0, 1 and 2 add no detail), R, G and B 0..255; anything else, or a SCALE
// so large that the noise leaves 32 bits, ends the program with a run-time
// error before any texture is made.
void make_cloud_texture(const cloudgen::CLOUDPARAMS& PARAMS, std::uint32_t& TEXTURE);

// The upload make_cloud_texture makes, of SIZE x SIZE texels made earlier (on
// any thread) by CLOUDPIXELS.
void upload_cloud_texture(std::int32_t SIZE, std::span<const std::uint8_t> PIXELS, std::uint32_t& TEXTURE);

// A new QUALITY x QUALITY RGBA texture (QUALITY 0..767; anything else ends the
// program with a run-time error before any texture is made). SCALE is the
// strength of the noise, (R, G, B) the colour of height 255, MODE the
// interpolation rule 0, 1 or 2 (others add no detail). The texture's name goes
// to TEXTURE; it is left bound with GL_TEXTURE_2D enabled. The same as
// make_cloud_texture with SEAMLESS off and the seed from the clock.
void GENTEXHIGHCLOUD2D(std::int32_t QUALITY, float SCALE, std::int32_t R, std::int32_t G, std::int32_t B,
                       std::int32_t MODE, std::uint32_t& TEXTURE);

}  // namespace clouds
