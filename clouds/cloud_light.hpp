// SPDX-License-Identifier: MIT
// Sunlight baked into a cloud picture's colour: each texel darkened by the
// cloud that lies between it and the sun (a short march over the density, the
// alpha channel, toward the sun), so sunward edges come out brightest and
// thick cores darker, and tinted warm when the sun is low. The density itself
// is never touched. Also the sun's direction and colour as the slab, the sky
// and the shadows take them. No GL: a pure function of the bytes, usable on
// any thread and on any band of rows. Builds on the C++ standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace clouds {

// Where the sun stands: AZIMUTH degrees round the scene from north (-z)
// toward east (+x), so 90 is east, 180 south, 270 west; ELEVATION degrees
// above the horizon. TINT is the light's colour when the sun is on the
// horizon; it fades to white as the sun climbs to 30 degrees.
struct SunLight {
  float azimuth = 225.0f;
  float elevation = 40.0f;
  std::array<std::uint8_t, 3> tint{255, 176, 110};
  bool operator==(const SunLight&) const = default;
};

inline constexpr float MIN_SUN_ELEVATION = 2.0f;
inline constexpr float MAX_SUN_ELEVATION = 90.0f;

// The unit vector toward the sun in scene space (x east, y up, z south).
std::array<float, 3> sun_direction(const SunLight& SUN);

// The light's colour, 0..1 a channel: TINT on the horizon, white from 30 degrees up.
std::array<float, 3> sun_colour(const SunLight& SUN);

// Lights rows FIRST_ROW .. END_ROW - 1 of a SIZE x SIZE RGBA picture (row by
// row, no padding; rows follow the texture's t, columns its s, and the picture
// repeats both ways, as a drawn texture does) in place: each texel's R, G and B
// scaled by the sunlight reaching it, alpha left byte for byte. Only alpha is
// read outside a row, so bands of rows may be lit at once on several threads.
void light_cloud_rows(std::span<std::uint8_t> RGBA, std::int32_t SIZE, const SunLight& SUN, std::int32_t FIRST_ROW,
                      std::int32_t END_ROW);

// The whole picture.
void light_cloud_pixels(std::span<std::uint8_t> RGBA, std::int32_t SIZE, const SunLight& SUN);

}  // namespace clouds
