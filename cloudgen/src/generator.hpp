// SPDX-License-Identifier: MIT
// The generator's own constants and its classic entry, which the demo's
// texture generator builds on: the same pixels as CLOUDPIXELS with the ranges
// the generator has always taken. Not installed. Builds on cloudgen.hpp.
#pragma once

#include <cstdint>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"

namespace cloudgen {

// Displacement levels of sizes up to 1024; the first level's cell edge is 2^SIZELN2.
inline constexpr std::int32_t SIZELN2 = 8;
// Number of height values: heights are 0..MAX_VAL - 1.
inline constexpr std::int32_t MAX_VAL = 256;

namespace detail {

// CLOUDPIXELS with SIZE 0..MAX_CLOUD_SIZE (0 gives no bytes, 1 one texel) and
// any MODE (modes other than 0, 1 and 2 add no detail: the picture keeps only
// its seeds); the colour and the size must still lie in their ranges. A value
// out of range, or a SCALE so large that the noise leaves 32 bits, throws
// CLOUDERROR.
std::vector<std::uint8_t> CLASSICPIXELS(const CLOUDPARAMS& PARAMS);

}  // namespace detail
}  // namespace cloudgen
