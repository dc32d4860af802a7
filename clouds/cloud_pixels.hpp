// The cloud generator's pixel work on its own: midpoint displacement on a grid
// sized to the request, coloured through a ramp from black to a given colour,
// with the height as alpha. No GL and no shared state, so a program can make
// cloud pictures without a window, on any thread, as often as it likes.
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
};

// SIZE x SIZE texels, 4 bytes each (R, G, B, alpha = height), laid out as the
// texture upload takes them.
std::vector<std::uint8_t> CLOUDPIXELS(const CLOUDPARAMS& PARAMS);

// CLOUDPIXELS handed to GL as a new repeating RGBA texture, left bound.
void MAKECLOUDTEXTURE(const CLOUDPARAMS& PARAMS, std::uint32_t& TEXTURE);

// The seed of start-up texture INDEX (0, 1, 2) made from one seed a user gives,
// so that the three textures differ while one number reproduces them all.
std::uint32_t DERIVEDSEED(std::uint32_t SEED, std::int32_t INDEX);

}  // namespace cloudgen
