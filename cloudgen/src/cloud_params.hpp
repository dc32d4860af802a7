// SPDX-License-Identifier: MIT
// The generator's own parameter record and entries, in the names the demo has
// always used: the demo and the library's sources build on these, and the
// public interface (cloudgen/cloudgen.hpp, cloudgen/cloudgen.h) converts to
// them. Not installed. Builds on the C++ standard library and cloudgen.h.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloudgen/cloudgen.h"

// The generator's own names for a limit and two codes that cloudgen.h calls
// by their public names (roughness, color).
inline constexpr float CLOUDGEN_MAX_SCALE = CLOUDGEN_MAX_ROUGHNESS;
inline constexpr int CLOUDGEN_BAD_SCALE = CLOUDGEN_BAD_ROUGHNESS;
inline constexpr int CLOUDGEN_BAD_COLOUR = CLOUDGEN_BAD_COLOR;

namespace cloudgen {

inline constexpr std::int32_t MIN_CLOUD_SIZE = CLOUDGEN_MIN_SIZE;
inline constexpr std::int32_t MAX_CLOUD_SIZE = CLOUDGEN_MAX_SIZE;
// The largest strength of the noise taken; far past any useful picture, and
// low enough that no noise value ever leaves 32 bits.
inline constexpr float MAX_CLOUD_SCALE = CLOUDGEN_MAX_SCALE;
// The rules a picture is made by: this version's, or those of 1.1.0, which
// recipes and programs written then need to make their pictures again.
// The largest CLOUD_SCALE, and DETAIL's range.
inline constexpr float MAX_CLOUD_SCALE_FACTOR = CLOUDGEN_MAX_CLOUD_SCALE;
inline constexpr float MIN_CLOUD_SCALE_FACTOR = CLOUDGEN_MIN_CLOUD_SCALE;
inline constexpr float MIN_CLOUD_DETAIL = CLOUDGEN_MIN_DETAIL;
inline constexpr float MAX_CLOUD_DETAIL = CLOUDGEN_MAX_DETAIL;
// The three modes, named by how their clouds look (see cloudgen.h).
inline constexpr std::int32_t MODE_DENSE_BANKS = CLOUDGEN_MODE_DENSE_BANKS;
inline constexpr std::int32_t MODE_BROKEN_PUFFS = CLOUDGEN_MODE_BROKEN_PUFFS;
inline constexpr std::int32_t MODE_SOFT_HAZE = CLOUDGEN_MODE_SOFT_HAZE;
inline constexpr float MAX_NORMAL_STRENGTH = CLOUDGEN_MAX_NORMAL_STRENGTH;
inline constexpr std::int32_t RULES_1_1 = CLOUDGEN_RULES_1_1;
inline constexpr std::int32_t RULES_CURRENT = CLOUDGEN_RULES_CURRENT;

struct CLOUDPARAMS {
  std::int32_t SIZE = 256;  // texels along each side
  float SCALE = 8.0f;  // strength of the noise
  std::int32_t R = 150, G = 150, B = 150;  // colour of height 255
  std::int32_t MODE = 0;  // MODE_DENSE_BANKS, MODE_BROKEN_PUFFS or MODE_SOFT_HAZE
  std::uint32_t SEED = 0;  // the random generator's seed
  bool SEAMLESS = false;  // wrap-around: the picture tiles with no seam
  // The cover curve (off by default, which leaves the heights as they grow):
  // a height h becomes the density D(h) = 255 * (1 - SHARPNESS^v), rounded and
  // at least 1, where v = h + 1 - T > 0, and 0 (clear sky) where v <= 0. T is
  // the picture's own threshold: the lowest height that clouds such that the
  // share of texels carrying any cloud comes nearest COVERAGE (as near as
  // texels of equal height allow). COVERAGE 0 clears every texel, 1 clears
  // none; a lower SHARPNESS makes the step from clear sky to cloud harder.
  // Under RULES_1_1, T is 256 * (1 - COVERAGE) whatever the picture, as
  // COVERDENSITY gives it.
  bool CURVE = false;
  float COVERAGE = 0.5f;  // 0..1: the share of texels with density > 0
  float SHARPNESS = 0.96f;  // 0..1
  // Straight alpha: every texel's RGB is the full colour and only alpha
  // carries the density, as image programs expect, instead of the colour
  // already multiplied by the density as a texture upload takes it.
  bool STRAIGHT = false;
  // RULES_CURRENT, or RULES_1_1 for the pictures 1.1.0 made: its coverage
  // (above) and its match of seamless heights, which speckles (see CLOUDPIXELS).
  std::int32_t RULES = RULES_CURRENT;
  // The clouds' size against the picture: 1 as the generator always made
  // them, 2, 4, ... MAX_CLOUD_SCALE_FACTOR make them that many times smaller
  // (more of them across, as contrasty), up to a quarter of SIZE; 0.5
  // (MIN_CLOUD_SCALE_FACTOR) twice as large, at SIZE 1024, 2048, 4096 and 8192.
  float CLOUD_SCALE = 1.0f;
  // How much the fine levels add against the coarse ones: the noise falls
  // with the cell edge to the power 2 - DETAIL, so 1 (the generator's own) halves
  // it at each level; less gives soft, smooth clouds, more fine, ragged ones.
  // MIN_CLOUD_DETAIL..MAX_CLOUD_DETAIL.
  float DETAIL = 1.0f;
  // Where the clouds are on their closed path of shapes: 0 (and every whole
  // number) gives the still picture of these parameters, and as SHAPE_TIME runs
  // from 0 to 1 the clouds change shape smoothly and come back to it, so a
  // program can make looping, evolving clouds (0.5 lies half way round).
  // Any finite value.
  float SHAPE_TIME = 0.0f;
};

// The cover curve's density for height H (0..255) under RULES_1_1, where the
// threshold follows COVERAGE alone.
CLOUDGEN_API std::uint8_t COVERDENSITY(std::int32_t H, float COVERAGE, float SHARPNESS);

// What a caller gave wrong: CODE is one of the CLOUDGEN_BAD_... codes of
// cloudgen.h, what() says which value and the range it must lie in.
class CLOUDGEN_API CLOUDERROR : public std::invalid_argument {
 public:
  CLOUDERROR(int code, const std::string& what);
  ~CLOUDERROR() override;
  int CODE() const noexcept { return code_; }

 private:
  int code_;
};

// CLOUDGEN_OK for parameters CLOUDPIXELS takes, else the code of the first
// one out of range: SIZE MIN_CLOUD_SIZE..MAX_CLOUD_SIZE, MODE 0..2, R, G and B
// 0..255, SCALE finite and at most MAX_CLOUD_SCALE either way, and with
// CURVE, COVERAGE and SHARPNESS 0..1, RULES RULES_1_1 or RULES_CURRENT,
// CLOUD_SCALE and DETAIL as CLOUDPARAMS says.
CLOUDGEN_API int CHECKCLOUDPARAMS(const CLOUDPARAMS& PARAMS) noexcept;

// SIZE x SIZE texels, 4 bytes each (R, G, B, alpha = height), row by row with
// no padding (texel at row i, column j starts at byte 4 * (i * SIZE + j)), laid
// out as a texture upload takes them. The same parameters always give the
// same bytes. Parameters that CHECKCLOUDPARAMS refuses throw CLOUDERROR before
// any work.
//
// Without SEAMLESS the picture is the generator's classic one: rows 0 and 1
// stay empty apart from texel (0, 0), and modes 1 and 2 leave some grid points
// unset; sizes past 1024 take one more displacement level on top for each
// doubling. With SEAMLESS the grid wraps around: every texel gets a value in
// every mode and the picture tiles with no seam, for every size (the grid's
// first line, where its one seed lies, is the picture's last row and column).
// From SIZE 32 on, the wrapped heights are then mapped, keeping their order,
// so that the picture takes the clear share and the mean height of the open
// picture of the same size, mode and seed: the lowest heights clear, the rest
// on one straight line, so that neighbouring texels stay as close as they grew
// and a seamless sky is as dense, as clear and as smooth as the classic one.
// (Under RULES_1_1 the heights take the open picture's whole distribution by
// rank instead, as 1.1.0 did, which pulls some neighbours far apart.)
CLOUDGEN_API std::vector<std::uint8_t> CLOUDPIXELS(const CLOUDPARAMS& PARAMS);

// The same bytes into a caller's buffer of at least SIZE * SIZE * 4 bytes
// (CLOUDBYTES); a smaller one throws CLOUDERROR with CLOUDGEN_BAD_BUFFER.
// Bytes past the picture are left alone.
CLOUDGEN_API void CLOUDPIXELS(const CLOUDPARAMS& PARAMS, std::span<std::uint8_t> RGBA);

// Runs BAND(0) .. BAND(COUNT - 1), each once, on any threads and in any
// order, and returns when all have returned, throwing again what a band threw.
using BANDRUNNER = std::function<void(std::int32_t COUNT, const std::function<void(std::int32_t)>& BAND)>;

// CLOUDPIXELS with the rows of each displacement level cut into bands that
// RUN may make at once (each band's draws start where the bands before it
// leave the random sequence): exactly the same bytes, whatever order RUN
// takes the bands in. In the wrapped layout a level's first row of cells is
// made before its bands, as the last row reads what it wrote.
CLOUDGEN_API std::vector<std::uint8_t> CLOUDPIXELSBANDED(const CLOUDPARAMS& PARAMS, const BANDRUNNER& RUN);
// The same into a caller's buffer, as CLOUDPIXELS(PARAMS, RGBA) does, whatever
// the buffer held: the part of it that the heights are grown in is cleared in
// bands through RUN too, and the rest is written in bands by the colouring,
// so that a fresh buffer's first touch (its page faults) is shared out like
// the rest.
CLOUDGEN_API void CLOUDPIXELSBANDED(const CLOUDPARAMS& PARAMS, std::span<std::uint8_t> RGBA, const BANDRUNNER& RUN);

// The tangent-space normal map of the picture's density, laid out as the
// picture (SIZE * SIZE texels of 4 bytes): the density (0..1) times STRENGTH
// taken as a height in texels, its slopes by central differences, wrapping
// around the edges when SEAMLESS and held at them otherwise. Each texel is
// (x, y, z, 255), every axis from -1..1 to 0..255, x along the columns, y
// along the rows, z out of the picture: flat sky is (128, 128, 255). Throws
// CLOUDERROR as CLOUDPIXELS does, and with CLOUDGEN_BAD_STRENGTH for a
// STRENGTH not finite or past MAX_NORMAL_STRENGTH either way.
CLOUDGEN_API std::vector<std::uint8_t> CLOUDNORMALS(const CLOUDPARAMS& PARAMS, float STRENGTH = 8.0f);

// The picture's density as 16-bit values, SIZE * SIZE of them row by row
// (0..65535): the same field as the alpha of CLOUDPIXELS grown in 16-bit
// heights, so that the fine levels' steps are not rounded to whole bytes;
// the value / 257 stays within a few steps of the alpha. The colour and
// STRAIGHT play no part. Throws CLOUDERROR as CLOUDPIXELS does.
CLOUDGEN_API std::vector<std::uint16_t> CLOUDDENSITY16(const CLOUDPARAMS& PARAMS);
// The same values with the open layout's levels cut into bands that RUN may
// make at once, as CLOUDPIXELSBANDED does.
CLOUDGEN_API std::vector<std::uint16_t> CLOUDDENSITY16BANDED(const CLOUDPARAMS& PARAMS, const BANDRUNNER& RUN);

// Whether CLOUD_SCALE is one a picture of SIZE texels takes (the check of
// CHECKCLOUDPARAMS), so that a program can offer only those.
CLOUDGEN_API bool CLOUDSCALEFITS(std::int32_t SIZE, float CLOUD_SCALE) noexcept;

// The bytes of a SIZE x SIZE picture, 0 for a size outside the limits.
CLOUDGEN_API std::size_t CLOUDBYTES(std::int32_t SIZE) noexcept;

// A seed for picture INDEX made from one seed a user gives, so that several
// pictures differ while one number reproduces them all (the demo's three
// start-up textures are indices 0, 1, 2). Distinct indices always give
// distinct seeds.
CLOUDGEN_API std::uint32_t DERIVEDSEED(std::uint32_t SEED, std::int32_t INDEX) noexcept;

}  // namespace cloudgen
