// SPDX-License-Identifier: MIT
// Maps from one picture's heights to others (see height_maps.hpp). All in whole
// numbers, so that every machine gives the same bytes.
#include "cloudgen/src/height_maps.hpp"

#include <algorithm>
#include <cmath>

namespace cloudgen::detail {

namespace {

// The slope in steps of 1 / SLOPE_ONE.
constexpr std::int64_t SLOPE_ONE = 4096;

// Height H at or above THRESHOLD on the line of slope SLOPE / SLOPE_ONE from 1.
std::uint8_t on_line(std::int32_t h, std::int32_t threshold, std::int64_t slope) {
  const std::int64_t v = 1 + ((h - threshold) * slope + SLOPE_ONE / 2) / SLOPE_ONE;
  return static_cast<std::uint8_t>(std::min<std::int64_t>(v, HEIGHTS - 1));
}

std::uint64_t height_sum(const HeightCounts& counts, std::int32_t threshold, std::int64_t slope) {
  std::uint64_t sum = 0;
  for (std::int32_t h = threshold; h < HEIGHTS; ++h) sum += counts[h] * on_line(h, threshold, slope);
  return sum;
}

}  // namespace

HeightMap matched_map(const HeightCounts& from, const HeightCounts& to) {
  // The threshold whose clear share lies nearest the one wanted.
  const std::uint64_t clear = to[0];
  std::int32_t threshold = 0;
  std::uint64_t below = 0, best = clear;  // |texels below threshold 0 - clear|
  for (std::int32_t t = 1; t < HEIGHTS; ++t) {
    below += from[t - 1];
    const std::uint64_t off = below > clear ? below - clear : clear - below;
    if (off < best) best = off, threshold = t;
  }
  std::uint64_t wanted = 0;
  for (std::int32_t h = 1; h < HEIGHTS; ++h) wanted += to[h] * static_cast<std::uint64_t>(h);
  // The sum rises with the slope: the smallest slope that reaches the wanted
  // sum, or the one below it where that comes nearer.
  std::int64_t lo = 0, hi = (HEIGHTS - 1) * SLOPE_ONE;
  while (lo < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    if (height_sum(from, threshold, mid) < wanted)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > 0) {
    const std::uint64_t at = height_sum(from, threshold, lo), under = height_sum(from, threshold, lo - 1);
    if (at > wanted && wanted - under < at - wanted) --lo;
  }
  HeightMap map{};
  for (std::int32_t h = threshold; h < HEIGHTS; ++h) map[h] = on_line(h, threshold, lo);
  return map;
}

HeightMap rank_map(const HeightCounts& from, const HeightCounts& to) {
  HeightMap map{};
  std::uint64_t below_from = 0, below_to = 0;
  std::int32_t k = 0;
  for (std::int32_t h = 0; h < HEIGHTS; ++h) {
    // Twice the middle rank, to stay in whole numbers.
    const std::uint64_t middle2 = 2 * below_from + from[h];
    while (k < HEIGHTS - 1 && 2 * (below_to + to[k]) <= middle2) below_to += to[k++];
    map[h] = static_cast<std::uint8_t>(k);
    below_from += from[h];
  }
  return map;
}

std::int32_t cover_threshold(const HeightCounts& counts, float coverage) {
  std::uint64_t total = 0;
  for (std::uint64_t c : counts) total += c;
  // Twice the texels wanted, rounded, against twice the texels at or above t.
  const auto wanted2 = static_cast<std::uint64_t>(std::llround(2.0 * static_cast<double>(coverage) * total));
  std::int32_t best = HEIGHTS;
  std::uint64_t best_off = wanted2, at_or_above = 0;
  for (std::int32_t t = HEIGHTS - 1; t >= 0; --t) {
    at_or_above += counts[t];
    const std::uint64_t have2 = 2 * at_or_above;
    const std::uint64_t off = have2 > wanted2 ? have2 - wanted2 : wanted2 - have2;
    if (off <= best_off) best_off = off, best = t;
  }
  return best;
}

}  // namespace cloudgen::detail
