// SPDX-License-Identifier: MIT
// cloudgen: cloud pictures made by midpoint displacement, for C++17 and later.
// One call makes a square RGBA picture whose alpha is the cloud's density,
// ready to upload as a texture or to save. No GL and no state a caller can
// see (only a small, locked cache of height counts that makes a picture made
// again faster), so a program may make pictures without a window, on any
// thread, as often as it likes. cloudgen.h is the same generator for C and other languages. Builds on
// the C++ standard library and cloudgen.h.
//
//   #include <cloudgen/cloudgen.hpp>
//
//   cloudgen::Params p;                    // 256 x 256, roughness 8, grey 150
//   p.size = 1024;
//   p.mode = cloudgen::Mode::soft_haze;    // dense_banks, broken_puffs or soft_haze
//   p.seed = 42;                           // the same seed gives the same bytes
//   p.seamless = true;                     // the picture tiles with no seam
//   p.color = {255, 224, 192};             // the densest cloud's colour
//   std::vector<std::uint8_t> rgba = cloudgen::generate(p);   // size * size * 4
//
//   // Into a buffer of your own, e.g. a mapped texture upload buffer:
//   std::vector<std::uint8_t> mine(cloudgen::bytes_for(p.size));
//   cloudgen::generate(p, mine.data(), mine.size());
//
//   // The density alone at 16 bits (0..65535) or as floats (0..1), finer
//   // than the alpha's 256 steps, e.g. for a height map or a volume:
//   std::vector<std::uint16_t> fine = cloudgen::generate_density16(p);   // size * size
//   std::vector<float> field = cloudgen::generate_density_float(p);
//
//   // Evolving clouds: shape_time on a closed path, 1 the same as 0.
//   p.shape_time = frame / 400.0f;
//   // Its tangent-space normal map, for lighting the clouds in a shader:
//   std::vector<std::uint8_t> normals = cloudgen::normal_map(p);
//
// Bad parameters throw cloudgen::Error (code() says which) before any work;
// cloudgen::check(p) asks without throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloudgen/cloudgen.h"

namespace cloudgen {

inline constexpr int min_size = CLOUDGEN_MIN_SIZE;
inline constexpr int max_size = CLOUDGEN_MAX_SIZE;
inline constexpr float max_roughness = CLOUDGEN_MAX_ROUGHNESS;
inline constexpr float max_cloud_scale = CLOUDGEN_MAX_CLOUD_SCALE;
inline constexpr float min_cloud_scale = CLOUDGEN_MIN_CLOUD_SCALE;
inline constexpr float min_detail = CLOUDGEN_MIN_DETAIL;
inline constexpr float max_detail = CLOUDGEN_MAX_DETAIL;
inline constexpr float max_normal_strength = CLOUDGEN_MAX_NORMAL_STRENGTH;
// Params::rules: this version's, or those of 1.1.0 (its coverage and its
// seamless heights), which programs written then need to make their pictures.
inline constexpr int rules_1_1 = CLOUDGEN_RULES_1_1;
inline constexpr int rules_current = CLOUDGEN_RULES_CURRENT;

// The three kinds of cloud, named by how they look.
enum class Mode : int {
  dense_banks = CLOUDGEN_MODE_DENSE_BANKS,  // dense banks of fine-grained cloud in diagonal drifts
  broken_puffs = CLOUDGEN_MODE_BROKEN_PUFFS,  // broken, lumpy puffs with clear sky between
  soft_haze = CLOUDGEN_MODE_SOFT_HAZE,  // a soft, smooth haze with blurred edges
};

// Red, green and blue, each 0..255.
struct Color {
  int r = 150, g = 150, b = 150;
};

struct Params {
  int size = 256;  // texels along each side, min_size..max_size
  float roughness = 8.0f;  // strength of the noise, at most max_roughness either way
  Color color;  // colour of the densest cloud; density 0 is black
  Mode mode = Mode::dense_banks;
  std::uint32_t seed = 0;  // the same parameters always give the same bytes
  bool seamless = false;  // wrap around: the picture tiles with no seam
  // The cover curve (off by default, which leaves the density as it grows): a
  // height h becomes the density 255 * (1 - sharpness^v), rounded and at least
  // 1, where v = h + 1 - T > 0, and 0 (clear sky) where v <= 0. T is the
  // picture's own threshold, the one that makes the share of texels carrying
  // any cloud come nearest coverage (as near as texels of equal height allow;
  // under rules_1_1, T = 256 * (1 - coverage)). Coverage 0 clears every
  // texel, 1 none; a lower sharpness makes the step from clear sky to cloud
  // harder.
  bool cover_curve = false;
  float coverage = 0.5f;  // 0..1: the share of texels with density > 0
  float sharpness = 0.96f;  // 0..1
  // Every texel's RGB the full colour and only alpha the density, as image
  // programs expect, instead of the colour multiplied by the density as a
  // texture upload takes it.
  bool straight_alpha = false;
  // rules_current, or rules_1_1 for the pictures 1.1.0 made.
  int rules = rules_current;
  // The clouds' size against the picture: 1 as the generator always made
  // them, 2, 4, ... max_cloud_scale make them that many times smaller (more
  // of them across, as contrasty), up to a quarter of size; min_cloud_scale
  // (0.5) twice as large, at sizes 1024, 2048, 4096 and 8192 (where the
  // layout has room for a first cell half the size).
  float cloud_scale = 1.0f;
  // How much the fine levels add against the coarse ones, min_detail..
  // max_detail: the noise falls with the cell edge to the power 2 - detail,
  // so 1 (the generator's own) halves it at each level; less gives soft,
  // smooth clouds, more fine, ragged ones.
  float detail = 1.0f;
  // Where the clouds are on their closed path of shapes: 0 (and every whole
  // number) gives the still picture, and as shape_time runs from 0 to 1 the
  // clouds change shape smoothly and come back to it, so that a program can
  // make looping, evolving clouds. Any finite value.
  float shape_time = 0.0f;
};

// Which parameter was wrong; the values of cloudgen.h's cloudgen_status.
enum class ErrorCode : int {
  ok = CLOUDGEN_OK,
  bad_size = CLOUDGEN_BAD_SIZE,
  bad_mode = CLOUDGEN_BAD_MODE,
  bad_color = CLOUDGEN_BAD_COLOR,
  bad_roughness = CLOUDGEN_BAD_ROUGHNESS,
  bad_buffer = CLOUDGEN_BAD_BUFFER,
  bad_curve = CLOUDGEN_BAD_CURVE,
  no_memory = CLOUDGEN_NO_MEMORY,
  internal_error = CLOUDGEN_INTERNAL_ERROR,
  bad_struct_size = CLOUDGEN_BAD_STRUCT_SIZE,
  bad_rules = CLOUDGEN_BAD_RULES,
  bad_shape = CLOUDGEN_BAD_SHAPE,  // cloud_scale or detail
  bad_time = CLOUDGEN_BAD_TIME,  // shape_time
  bad_strength = CLOUDGEN_BAD_STRENGTH,
};

// A parameter out of its range, or a buffer too small; what() names the value
// and its range.
class CLOUDGEN_API Error : public std::invalid_argument {
 public:
  Error(ErrorCode code, const std::string& what);
  ~Error() override;
  ErrorCode code() const noexcept { return code_; }

 private:
  ErrorCode code_;
};

// ErrorCode::ok for parameters generate takes, else the first one out of range.
CLOUDGEN_API ErrorCode check(const Params& params) noexcept;

// The bytes of a size x size picture (size * size * 4), 0 for a size out of range.
CLOUDGEN_API std::size_t bytes_for(int size) noexcept;

// size x size texels, 4 bytes each (red, green, blue, alpha = density), row by
// row with no padding: texel (row i, column j) starts at byte 4 * (i * size + j).
// Without seamless the picture is the generator's classic one: rows 0 and 1
// stay empty apart from texel (0, 0).
CLOUDGEN_API std::vector<std::uint8_t> generate(const Params& params);
// The same bytes into out, which holds `bytes` bytes, at least bytes_for(size)
// (else Error with bad_buffer). Bytes past the picture are left alone.
CLOUDGEN_API void generate(const Params& params, std::uint8_t* out, std::size_t bytes);

// Runs band(0) .. band(count - 1), each once, on any threads and in any
// order, and returns when all have returned, throwing again what a band threw
// (a thread pool's parallel-for).
using BandRunner = std::function<void(int count, const std::function<void(int)>& band)>;

// generate with the work cut into bands that `run` may do at once: exactly
// the same bytes, whatever order or threads run takes the bands in.
CLOUDGEN_API std::vector<std::uint8_t> generate_banded(const Params& params, const BandRunner& run);
CLOUDGEN_API void generate_banded(const Params& params, std::uint8_t* out, std::size_t bytes,
                                  const BandRunner& run);

// The tangent-space normal map of generate(params)'s density, laid out as the
// picture (size * size texels of 4 bytes): the density (0..1) times strength
// taken as a height in texels, its slopes by central differences, wrapping
// around the edges when seamless and held at them otherwise. Each texel is
// (x, y, z, 255), every axis from -1..1 to 0..255, x along the columns, y
// along the rows, z out of the picture: flat sky is (128, 128, 255). Throws
// Error as generate does, and with bad_strength for a strength not finite or
// past max_normal_strength either way.
CLOUDGEN_API std::vector<std::uint8_t> normal_map(const Params& params, float strength = 8.0f);
// The same bytes into out, which holds `bytes` bytes, at least bytes_for(size).
CLOUDGEN_API void normal_map(const Params& params, float strength, std::uint8_t* out, std::size_t bytes);

// The density alone at higher precision: size * size values, row by row
// with no padding (value (row i, column j) at index i * size + j). The same
// field as generate()'s alpha, grown in 16-bit heights so that the fine
// levels' steps are not rounded to whole bytes: 0..65535, where a value v
// lies where the alpha v / 257 does (within a few steps of it; the two are
// not the same numbers, since the bytes round at every level). color and
// straight_alpha play no part. Throws Error as generate does.
CLOUDGEN_API std::vector<std::uint16_t> generate_density16(const Params& params);
// The same values with the work cut into bands that `run` may do at once.
CLOUDGEN_API std::vector<std::uint16_t> generate_density16(const Params& params, const BandRunner& run);
// generate_density16's values / 65535 as floats 0..1: 16 bits of precision.
CLOUDGEN_API std::vector<float> generate_density_float(const Params& params);
CLOUDGEN_API std::vector<float> generate_density_float(const Params& params, const BandRunner& run);

// A seed for picture `index` made from one seed a user gives, so that several
// pictures differ while one number reproduces them all. Distinct indices
// always give distinct seeds.
CLOUDGEN_API std::uint32_t derived_seed(std::uint32_t seed, int index) noexcept;

// The library's version as it runs, e.g. "2.0.0" (CLOUDGEN_VERSION_STRING is
// the one a program was built with), and its parts.
CLOUDGEN_API const char* version() noexcept;
CLOUDGEN_API int version_major() noexcept;
CLOUDGEN_API int version_minor() noexcept;
CLOUDGEN_API int version_patch() noexcept;

}  // namespace cloudgen
