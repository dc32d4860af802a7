// The cloud generator's pixel work on its own: midpoint displacement on a grid
// sized to the request, coloured through a ramp from black to a given colour,
// with the height as alpha. No GL and no shared state, so a program can make
// cloud pictures without a window, on any thread, as often as it likes.
// Builds on the texture toolkit (GENFADE; GENNEWTEXTURE for MAKECLOUDTEXTURE).
#pragma once

#include <cstdint>
#include <vector>

namespace cloudgen {

inline constexpr std::int32_t MIN_CLOUD_SIZE = 2;
inline constexpr std::int32_t MAX_CLOUD_SIZE = 8192;

struct CLOUDPARAMS {
  std::int32_t SIZE = 256;  // texels along each side
  float SCALE = 8.0f;       // strength of the noise
  std::int32_t R = 150, G = 150, B = 150;  // colour of height 255
  std::int32_t MODE = 0;    // interpolation rule 0, 1 or 2
  std::uint32_t SEED = 0;   // the random generator's seed
  bool SEAMLESS = false;    // wrap-around: the picture tiles with no seam
  // The cover curve (off by default, which leaves the heights as they grow):
  // a height h becomes the density D(h) = 255 * (1 - SHARPNESS^v), rounded and
  // at least 1, where v = h + 1 - 256 * (1 - COVERAGE) > 0, and 0 (clear sky)
  // where v <= 0. COVERAGE 0 clears every texel, 1 clears none; a lower
  // SHARPNESS makes the step from clear sky to cloud harder.
  bool CURVE = false;
  float COVERAGE = 0.5f;    // 0..1
  float SHARPNESS = 0.96f;  // 0..1
  // Straight alpha: every texel's RGB is the full colour and only alpha
  // carries the density, as image programs expect, instead of the colour
  // already multiplied by the density as the texture upload takes it.
  bool STRAIGHT = false;
};

// The cover curve's density for height H (0..255) as CLOUDPARAMS describes it.
std::uint8_t COVERDENSITY(std::int32_t H, float COVERAGE, float SHARPNESS);

// SIZE x SIZE texels, 4 bytes each (R, G, B, alpha = height), row by row with
// no padding (texel at row i, column j starts at byte 4 * (i * SIZE + j)), laid
// out as the texture upload takes them. The same parameters always give the
// same bytes. SIZE 0 and 1 are taken too (an empty picture, one texel), as
// GENTEXHIGHCLOUD2D has always taken them. A SIZE outside 0..MAX_CLOUD_SIZE, a
// colour whose ramp overflows, or a SCALE so large that the noise leaves 32 bits
// ends the program with a run-time error, as every range fault here does, so a
// caller that takes these values from a user checks them first.
//
// Without SEAMLESS the picture is the generator's classic one: rows 0 and 1
// stay empty apart from texel (0, 0), and modes 1 and 2 leave some grid points
// unset; sizes past 1024 take one more displacement level on top for each
// doubling. With SEAMLESS the grid wraps around: every texel gets a value in
// modes 0..2 and the picture tiles with no seam, for every size (the grid's
// first line, where its one seed lies, is the picture's last row and column).
// Other modes add no detail in either layout. From SIZE 32 on, the wrapped heights are
// then mapped, keeping their order, onto the height distribution of the open
// picture of the same size, mode and seed, so that a seamless sky is as dense
// and as clear as the classic one and differs only in having no seam.
// COVERAGE or SHARPNESS outside 0..1 is a run-time error too.
std::vector<std::uint8_t> CLOUDPIXELS(const CLOUDPARAMS& PARAMS);

// CLOUDPIXELS handed to GL as a new repeating RGBA texture (GENNEWTEXTURE:
// GL_REPEAT, internal format 4, the framework's filters), left bound with
// GL_TEXTURE_2D enabled. A GL context must be current.
void MAKECLOUDTEXTURE(const CLOUDPARAMS& PARAMS, std::uint32_t& TEXTURE);

// The upload MAKECLOUDTEXTURE makes, of SIZE x SIZE texels made earlier
// (on any thread) by CLOUDPIXELS.
void UPLOADCLOUDTEXTURE(std::int32_t SIZE, const std::vector<std::uint8_t>& PIXELS, std::uint32_t& TEXTURE);

// The seed of start-up texture INDEX (0, 1, 2) made from one seed a user gives,
// so that the three textures differ while one number reproduces them all.
// Distinct indices always give distinct seeds.
std::uint32_t DERIVEDSEED(std::uint32_t SEED, std::int32_t INDEX);

}  // namespace cloudgen
