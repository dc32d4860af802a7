// SPDX-License-Identifier: MIT
// Maps from one picture's heights to others, made from how many texels hold
// each height: the match that gives a seamless picture the density and the
// clear share of the open picture of the same seed (as this version makes it
// and as 1.1.0 made it), and the threshold of the cover curve. Standard
// library only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace cloudgen::detail {

inline constexpr std::int32_t HEIGHTS = 256;

// How many texels of a picture have each height.
using HeightCounts = std::array<std::uint64_t, HEIGHTS>;
// A new height for each height.
using HeightMap = std::array<std::uint8_t, HEIGHTS>;

// Each height of a picture counted in FROM to a new one, so that the picture
// takes the clear share (texels at 0) and the mean height of a picture counted
// in TO (both of the same number of texels), as near as whole heights allow:
// the heights below a threshold clear, and the rest rise from 1 along one
// straight line whose slope sets the mean. One slope for all heights keeps
// neighbouring texels as close as the picture had them, where matching the
// whole distribution would pull some neighbours far apart.
HeightMap matched_map(const HeightCounts& from, const HeightCounts& to);

// The match as 1.1.0 made it, kept for the pictures of its recipes: the
// middle rank of the texels at each height of FROM goes to the height that
// holds that rank in TO. Where TO spreads wider than FROM, neighbouring
// heights land far apart, which speckles a smooth picture.
HeightMap rank_map(const HeightCounts& from, const HeightCounts& to);

// The lowest height that clouds, from 0 to HEIGHTS (none), so that the share
// of texels at or above it comes nearest COVERAGE (0..1), as near as texels of
// equal height allow; of two equally near, the lower.
std::int32_t cover_threshold(const HeightCounts& counts, float coverage);

// The same three for the 16-bit heights of the density fields (0..65535),
// where a height's neighbours are 1 / 257 of a byte's step apart: the counts
// and the maps have one entry for each of the WIDE_HEIGHTS heights.
inline constexpr std::int32_t WIDE_HEIGHTS = 65536;
using WideHeightMap = std::vector<std::uint16_t>;
WideHeightMap matched_map(std::span<const std::uint64_t> from, std::span<const std::uint64_t> to);
WideHeightMap rank_map(std::span<const std::uint64_t> from, std::span<const std::uint64_t> to);
std::int32_t cover_threshold(std::span<const std::uint64_t> counts, float coverage);

}  // namespace cloudgen::detail
