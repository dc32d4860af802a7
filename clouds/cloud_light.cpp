// SPDX-License-Identifier: MIT
// Sunlight baked into cloud pictures (see cloud_light.hpp).
#include "clouds/cloud_light.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clouds {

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

// A channel's factor of 1, in the 1/128 steps that keep a byte times the
// largest factor (1.3) within 16 bits.
constexpr std::uint32_t UNIT = 128;

// Each of COUNT texels' bytes times its factors (FACTORS[SUMS[j]]), rounded
// and at most 255; alpha's factor is 1, so it stays as it is.
void scale_texels(std::uint8_t* texels, const std::uint16_t* sums, std::size_t count,
                  const std::uint64_t* factors) {
  std::size_t j = 0;
#if defined(__SSE2__)
  // Four texels at a time: bytes widened to 16 bits, times the factors, back
  // to bytes with saturation (the same sums as the plain loop below).
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(UNIT / 2);
  for (; j + 4 <= count; j += 4) {
    std::uint8_t* at = texels + j * 4;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i f01 =
        _mm_set_epi64x(static_cast<long long>(factors[sums[j + 1]]), static_cast<long long>(factors[sums[j]]));
    const __m128i f23 =
        _mm_set_epi64x(static_cast<long long>(factors[sums[j + 3]]), static_cast<long long>(factors[sums[j + 2]]));
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), f01), half), 7);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), f23), half), 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; j < count; ++j) {
    const std::uint64_t f = factors[sums[j]];
    std::uint8_t* at = texels + j * 4;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t m = static_cast<std::uint32_t>((f >> (16 * c)) & 0xFFFF);
      at[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (at[c] * m + UNIT / 2) >> 7));
    }
  }
}

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

}  // namespace

std::array<float, 3> sun_direction(const SunLight& SUN) {
  const float az = radians(SUN.azimuth),
              el = radians(std::clamp(SUN.elevation, MIN_SUN_ELEVATION, MAX_SUN_ELEVATION));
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

  // For every sum of densities the march can see, each channel's factor
  // (the light times the sun's colour) in 1/128 and alpha's 1 (128), four
  // 16-bit lanes as one texel's bytes lie: red, green, blue, alpha.
  constexpr std::int32_t MOST = 255 * (MARCH_SAMPLES + 1);
  const std::array<float, 3> colour = sun_colour(SUN);
  std::vector<std::uint64_t> factors(MOST + 1);
  for (std::int32_t s = 0; s <= MOST; ++s) {
    const float light = LEAST_LIGHT + LIGHT_SPAN * std::exp(-ABSORPTION * static_cast<float>(s) / MOST);
    std::uint64_t lanes = std::uint64_t{UNIT} << 48;
    for (std::size_t c = 0; c < 3; ++c)
      lanes |= static_cast<std::uint64_t>(std::lround(light * colour[c] * UNIT)) << (16 * c);
    factors[static_cast<std::size_t>(s)] = lanes;
  }

  // The densities of the rows the band reads, from its first row on (wrapping
  // round), one byte a texel, so that the sums below run over plain rows.
  std::int32_t furthest = 0;
  for (std::int32_t k = 0; k < MARCH_SAMPLES; ++k) furthest = std::max(furthest, row_step[k]);
  const std::int32_t rows = std::min(SIZE, END_ROW - FIRST_ROW + furthest);
  const std::size_t side = static_cast<std::size_t>(SIZE);
  std::vector<std::uint8_t> density(static_cast<std::size_t>(rows) * side);
  std::uint8_t* const picture = RGBA.data();
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = picture + static_cast<std::size_t>((FIRST_ROW + r) % SIZE) * side * 4;
    std::uint8_t* to = density.data() + static_cast<std::size_t>(r) * side;
    for (std::size_t j = 0; j < side; ++j) to[j] = from[j * 4 + 3];
  }
  const auto density_row = [&](std::int32_t row) {
    return density.data() + static_cast<std::size_t>((row - FIRST_ROW + SIZE) % SIZE) * side;
  };

  std::vector<std::uint16_t> sum(side);
  for (std::int32_t i = FIRST_ROW; i < END_ROW; ++i) {
    const std::uint8_t* own = density_row(i);
    for (std::size_t j = 0; j < side; ++j) sum[j] = own[j];
    for (std::int32_t k = 0; k < MARCH_SAMPLES; ++k) {
      const std::uint8_t* along = density_row((i + row_step[k]) % SIZE);
      const std::size_t shift = static_cast<std::size_t>(column_step[k]);
      for (std::size_t j = 0; j < side - shift; ++j) sum[j] = static_cast<std::uint16_t>(sum[j] + along[j + shift]);
      for (std::size_t j = side - shift; j < side; ++j)
        sum[j] = static_cast<std::uint16_t>(sum[j] + along[j + shift - side]);
    }
    std::uint8_t* const texels = picture + static_cast<std::size_t>(i) * side * 4;
    scale_texels(texels, sum.data(), side, factors.data());
  }
}

void light_cloud_pixels(std::span<std::uint8_t> RGBA, std::int32_t SIZE, const SunLight& SUN) {
  light_cloud_rows(RGBA, SIZE, SUN, 0, SIZE);
}

}  // namespace clouds
