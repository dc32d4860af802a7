// SPDX-License-Identifier: MIT
// The high-cloud texture generator and the process-wide random generator.
// GENTEXHIGHCLOUD2D is the library's pixels plus the upload (GENNEWTEXTURE),
// seeded from platform::GetTickCount unless a test fixed the seed; the
// library's exceptions become the framework's run-time errors here.
#include "clouds/high_cloud.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <exception>
#include <vector>

#include "cloudgen/src/pcg32.hpp"
#include "framework/runtime_check.hpp"
#include "framework/texture/pixel_texture.hpp"
#include "platform/win32.hpp"

namespace clouds {

namespace {

cloudgen::detail::Pcg32& generator() {
  static cloudgen::detail::Pcg32 engine;
  return engine;
}

std::optional<std::uint32_t>& fixed_seed() {
  static std::optional<std::uint32_t> seed;
  return seed;
}

}  // namespace

void rand_seed(std::uint32_t SEED) { generator().seed(SEED); }

std::int32_t RANDOM(std::int32_t N) { return cloudgen::detail::below(generator().next(), N); }

float random_float() { return cloudgen::detail::unit_float(generator().next()); }

void fix_cloud_seed(std::optional<std::uint32_t> SEED) { fixed_seed() = SEED; }

std::uint32_t clock_cloud_seed() { return fixed_seed() ? *fixed_seed() : platform::GetTickCount(); }

void make_cloud_texture(const cloudgen::CLOUDPARAMS& PARAMS, std::uint32_t& TEXTURE) {
  std::vector<std::uint8_t> PIXELS;
  try {
    PIXELS = cloudgen::detail::CLASSICPIXELS(PARAMS);
  } catch (const std::exception& e) {
    framework::RUNTIME_ERROR(e.what());
  }
  upload_cloud_texture(PARAMS.SIZE, PIXELS, TEXTURE);
}

void upload_cloud_texture(std::int32_t SIZE, std::span<const std::uint8_t> PIXELS, std::uint32_t& TEXTURE) {
  framework::GENNEWTEXTURE(SIZE, SIZE, GL_REPEAT, 4, GL_RGBA, PIXELS.data(), TEXTURE);
}

void GENTEXHIGHCLOUD2D(std::int32_t QUALITY, float SCALE, std::int32_t R, std::int32_t G, std::int32_t B,
                       std::int32_t MODE, std::uint32_t& TEXTURE) {
  // Any QUALITY above 767 would need a column past the 1024 of the grid this
  // routine has always been sized for; say so before anything is drawn or created.
  if (QUALITY < 0 || QUALITY > 767) {
    char what[96];
    std::snprintf(what, sizeof what, "GENTEXHIGHCLOUD2D: QUALITY %d outside 0..767", QUALITY);
    framework::RUNTIME_ERROR(what);
  }
  cloudgen::CLOUDPARAMS PARAMS;
  PARAMS.SIZE = QUALITY;
  PARAMS.SCALE = SCALE;
  PARAMS.R = R;
  PARAMS.G = G;
  PARAMS.B = B;
  PARAMS.MODE = MODE;
  PARAMS.SEED = clock_cloud_seed();
  make_cloud_texture(PARAMS, TEXTURE);
}

}  // namespace clouds
