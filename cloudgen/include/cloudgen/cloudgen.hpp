// SPDX-License-Identifier: MIT
// cloudgen: cloud pictures made by midpoint displacement, for C++17 and later.
// One call makes a square RGBA picture whose alpha is the cloud's density,
// ready to upload as a texture or to save. No GL and no shared state, so a
// program may make pictures without a window, on any thread, as often as it
// likes. cloudgen.h is the same generator for C and other languages. Builds on
// the C++ standard library and cloudgen.h.
//
//   #include <cloudgen/cloudgen.hpp>
//
//   cloudgen::Params p;                    // 256 x 256, roughness 8, grey 150
//   p.size = 1024;
//   p.mode = cloudgen::Mode::haze;         // streaks, puffs or haze
//   p.seed = 42;                           // the same seed gives the same bytes
//   p.seamless = true;                     // the picture tiles with no seam
//   p.color = {255, 224, 192};             // the densest cloud's colour
//   std::vector<std::uint8_t> rgba = cloudgen::generate(p);   // size * size * 4
//
//   // Into a buffer of your own, e.g. a mapped texture upload buffer:
//   std::vector<std::uint8_t> mine(cloudgen::bytes_for(p.size));
//   cloudgen::generate(p, mine.data(), mine.size());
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

// The three kinds of cloud, named by how they look.
enum class Mode : int {
  streaks = CLOUDGEN_MODE_STREAKS,  // fine-grained clouds drawn out in diagonal streaks
  puffs = CLOUDGEN_MODE_PUFFS,      // separate, lumpy puffs with clear sky between
  haze = CLOUDGEN_MODE_HAZE,        // soft, smooth haze with blurred edges
};

// Red, green and blue, each 0..255.
struct Color {
  int r = 150, g = 150, b = 150;
};

struct Params {
  int size = 256;           // texels along each side, min_size..max_size
  float roughness = 8.0f;   // strength of the noise, at most max_roughness either way
  Color color;              // colour of the densest cloud; density 0 is black
  Mode mode = Mode::streaks;
  std::uint32_t seed = 0;   // the same parameters always give the same bytes
  bool seamless = false;    // wrap around: the picture tiles with no seam
  // The cover curve (off by default, which leaves the density as it grows): a
  // height h becomes the density 255 * (1 - sharpness^v), rounded and at least
  // 1, where v = h + 1 - 256 * (1 - coverage) > 0, and 0 (clear sky) where
  // v <= 0. Coverage 0 clears every texel, 1 none; a lower sharpness makes the
  // step from clear sky to cloud harder.
  bool cover_curve = false;
  float coverage = 0.5f;    // 0..1
  float sharpness = 0.96f;  // 0..1
  // Every texel's RGB the full colour and only alpha the density, as image
  // programs expect, instead of the colour multiplied by the density as a
  // texture upload takes it.
  bool straight_alpha = false;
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
CLOUDGEN_API void generate_banded(const Params& params, std::uint8_t* out, std::size_t bytes, const BandRunner& run);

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
