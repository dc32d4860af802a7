// SPDX-License-Identifier: MIT
// Sunlight baked into cloud pictures (see cloud_light.hpp).
#include "clouds/cloud_light.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace cloudgen {

namespace {

// Densities sampled toward the sun, besides the texel's own.
constexpr std::int32_t MARCH_SAMPLES = 8;
// How far the march reaches, in texture widths, per unit of the sun's
// cotangent, and at most. A slab a twelfth of its width thick would let a low
// sun's light cross a quarter of the texture; marched that far, other clouds
// blur the difference between a cloud's near and far edges, which is what
// the eye reads as the light's direction, so the march stays nearer.
constexpr float MARCH_PER_COTANGENT = 0.02f;
constexpr float LONGEST_MARCH = 0.08f;
// Light = LEAST + SPAN * exp(-ABSORPTION * mean density on the way): a
// cloud's sunward rim gets a little more than its own colour, a deep core a
// third of it.
constexpr float LEAST_LIGHT = 0.35f;
constexpr float LIGHT_SPAN = 0.95f;
constexpr float ABSORPTION = 3.0f;
constexpr float WARM_BELOW = 30.0f;  // degrees: a sun lower than this is tinted

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

}  // namespace

std::array<float, 3> sun_direction(const SunLight& SUN) {
  const float az = radians(SUN.azimuth), el = radians(std::clamp(SUN.elevation, MIN_SUN_ELEVATION, MAX_SUN_ELEVATION));
  return {std::sin(az) * std::cos(el), std::sin(el), -std::cos(az) * std::cos(el)};
}

std::array<float, 3> sun_colour(const SunLight& SUN) {
  const float warm = std::clamp((WARM_BELOW - SUN.elevation) / WARM_BELOW, 0.0f, 1.0f);
  std::array<float, 3> c{};
  for (std::size_t k = 0; k < 3; ++k) c[k] = 1.0f + warm * (SUN.tint[k] / 255.0f - 1.0f);
  return c;
}

void light_cloud_rows(std::span<std::uint8_t> RGBA, std::int32_t SIZE, const SunLight& SUN, std::int32_t FIRST_ROW,
                      std::int32_t END_ROW) {
  if (SIZE <= 0 || RGBA.size() < static_cast<std::size_t>(SIZE) * static_cast<std::size_t>(SIZE) * 4) return;
  FIRST_ROW = std::clamp(FIRST_ROW, 0, SIZE);
  END_ROW = std::clamp(END_ROW, FIRST_ROW, SIZE);

  // The march's steps in texels: columns follow s (east), rows t (north).
  const float el = radians(std::clamp(SUN.elevation, MIN_SUN_ELEVATION, MAX_SUN_ELEVATION));
  const float reach =
      std::max(1.0f, std::min(LONGEST_MARCH, MARCH_PER_COTANGENT * std::cos(el) / std::sin(el)) * SIZE);
  const float az = radians(SUN.azimuth);
  std::array<std::int32_t, MARCH_SAMPLES> row_step{}, column_step{};
  for (std::int32_t k = 0; k < MARCH_SAMPLES; ++k) {
    // Closer together near the texel, where the cloud's own edge is.
    const float share = static_cast<float>(k + 1) / MARCH_SAMPLES;
    const float d = reach * share * share;
    const auto wrap = [SIZE](float v) {
      const std::int32_t n = static_cast<std::int32_t>(std::lround(v)) % SIZE;
      return n < 0 ? n + SIZE : n;
    };
    column_step[k] = wrap(std::sin(az) * d);
    row_step[k] = wrap(std::cos(az) * d);
  }

  // Each channel's scale, in 1/256, for every sum of densities the march can see.
  const std::array<float, 3> colour = sun_colour(SUN);
  constexpr std::int32_t MOST = 255 * (MARCH_SAMPLES + 1);
  std::vector<std::array<std::uint16_t, 3>> scale(MOST + 1);
  for (std::int32_t s = 0; s <= MOST; ++s) {
    const float light = LEAST_LIGHT + LIGHT_SPAN * std::exp(-ABSORPTION * static_cast<float>(s) / MOST);
    for (std::size_t c = 0; c < 3; ++c)
      scale[s][c] = static_cast<std::uint16_t>(std::lround(light * colour[c] * 256.0f));
  }

  const std::size_t row_bytes = static_cast<std::size_t>(SIZE) * 4;
  std::uint8_t* const picture = RGBA.data();
  for (std::int32_t i = FIRST_ROW; i < END_ROW; ++i) {
    std::array<const std::uint8_t*, MARCH_SAMPLES> rows{};
    for (std::int32_t k = 0; k < MARCH_SAMPLES; ++k) {
      std::int32_t r = i + row_step[k];
      if (r >= SIZE) r -= SIZE;
      rows[k] = picture + static_cast<std::size_t>(r) * row_bytes;
    }
    std::uint8_t* const out = picture + static_cast<std::size_t>(i) * row_bytes;
    for (std::int32_t j = 0; j < SIZE; ++j) {
      std::uint8_t* texel = out + static_cast<std::size_t>(j) * 4;
      std::int32_t sum = texel[3];
      for (std::int32_t k = 0; k < MARCH_SAMPLES; ++k) {
        std::int32_t c = j + column_step[k];
        if (c >= SIZE) c -= SIZE;
        sum += rows[k][static_cast<std::size_t>(c) * 4 + 3];
      }
      const std::array<std::uint16_t, 3>& f = scale[sum];
      for (std::size_t c = 0; c < 3; ++c)
        texel[c] = static_cast<std::uint8_t>(std::min<std::int32_t>(255, (texel[c] * f[c] + 128) >> 8));
    }
  }
}

void light_cloud_pixels(std::span<std::uint8_t> RGBA, std::int32_t SIZE, const SunLight& SUN) {
  light_cloud_rows(RGBA, SIZE, SUN, 0, SIZE);
}

}  // namespace cloudgen
