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

// Height H at or above THRESHOLD on the line of slope SLOPE / SLOPE_ONE from 1,
// below TOP (the number of heights).
std::int64_t on_line(std::int32_t h, std::int32_t threshold, std::int64_t slope, std::int32_t top) {
  const std::int64_t v = 1 + ((h - threshold) * slope + SLOPE_ONE / 2) / SLOPE_ONE;
  return std::min<std::int64_t>(v, top - 1);
}

// A height that texels hold, and how many.
struct Held {
  std::int32_t height;
  std::uint64_t count;
};

// The sum of the heights of HELD (those at or above THRESHOLD) on the line.
std::uint64_t height_sum(const std::vector<Held>& held, std::int32_t threshold, std::int64_t slope,
                         std::int32_t top) {
  std::uint64_t sum = 0;
  for (const Held& h : held) sum += h.count * static_cast<std::uint64_t>(on_line(h.height, threshold, slope, top));
  return sum;
}

// The matched map for any number of heights (from.size(), to.size() the same).
template <class Map>
void matched_into(std::span<const std::uint64_t> from, std::span<const std::uint64_t> to, Map& map) {
  const auto top = static_cast<std::int32_t>(from.size());
  // The threshold whose clear share lies nearest the one wanted.
  const std::uint64_t clear = to[0];
  std::int32_t threshold = 0;
  std::uint64_t below = 0, best = clear;  // |texels below threshold 0 - clear|
  for (std::int32_t t = 1; t < top; ++t) {
    below += from[t - 1];
    const std::uint64_t off = below > clear ? below - clear : clear - below;
    if (off < best) best = off, threshold = t;
  }
  std::uint64_t wanted = 0;
  for (std::int32_t h = 1; h < top; ++h) wanted += to[h] * static_cast<std::uint64_t>(h);
  // Only the heights texels hold count, far fewer than 65536 in 16 bits.
  std::vector<Held> held;
  for (std::int32_t h = threshold; h < top; ++h)
    if (from[h] != 0) held.push_back({h, from[h]});
  // The sum rises with the slope: the smallest slope that reaches the wanted
  // sum, or the one below it where that comes nearer.
  std::int64_t lo = 0, hi = (top - 1) * SLOPE_ONE;
  while (lo < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    if (height_sum(held, threshold, mid, top) < wanted)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > 0) {
    const std::uint64_t at = height_sum(held, threshold, lo, top), under = height_sum(held, threshold, lo - 1, top);
    if (at > wanted && wanted - under < at - wanted) --lo;
  }
  for (std::int32_t h = threshold; h < top; ++h)
    map[h] = static_cast<typename Map::value_type>(on_line(h, threshold, lo, top));
}

template <class Map>
void rank_into(std::span<const std::uint64_t> from, std::span<const std::uint64_t> to, Map& map) {
  const auto top = static_cast<std::int32_t>(from.size());
  std::uint64_t below_from = 0, below_to = 0;
  std::int32_t k = 0;
  for (std::int32_t h = 0; h < top; ++h) {
    // Twice the middle rank, to stay in whole numbers.
    const std::uint64_t middle2 = 2 * below_from + from[h];
    while (k < top - 1 && 2 * (below_to + to[k]) <= middle2) below_to += to[k++];
    map[h] = static_cast<typename Map::value_type>(k);
    below_from += from[h];
  }
}

}  // namespace

HeightMap matched_map(const HeightCounts& from, const HeightCounts& to) {
  HeightMap map{};
  matched_into(from, to, map);
  return map;
}

HeightMap rank_map(const HeightCounts& from, const HeightCounts& to) {
  HeightMap map{};
  rank_into(from, to, map);
  return map;
}

std::int32_t cover_threshold(const HeightCounts& counts, float coverage) {
  return cover_threshold(std::span<const std::uint64_t>(counts), coverage);
}

WideHeightMap matched_map(std::span<const std::uint64_t> from, std::span<const std::uint64_t> to) {
  WideHeightMap map(from.size());
  matched_into(from, to, map);
  return map;
}

WideHeightMap rank_map(std::span<const std::uint64_t> from, std::span<const std::uint64_t> to) {
  WideHeightMap map(from.size());
  rank_into(from, to, map);
  return map;
}

std::int32_t cover_threshold(std::span<const std::uint64_t> counts, float coverage) {
  std::uint64_t total = 0;
  for (std::uint64_t c : counts) total += c;
  // Twice the texels wanted, rounded, against twice the texels at or above t.
  const auto wanted2 = static_cast<std::uint64_t>(std::llround(2.0 * static_cast<double>(coverage) * total));
  const auto top = static_cast<std::int32_t>(counts.size());
  std::int32_t best = top;
  std::uint64_t best_off = wanted2, at_or_above = 0;
  for (std::int32_t t = top - 1; t >= 0; --t) {
    at_or_above += counts[t];
    const std::uint64_t have2 = 2 * at_or_above;
    const std::uint64_t off = have2 > wanted2 ? have2 - wanted2 : wanted2 - have2;
    if (off <= best_off) best_off = off, best = t;
  }
  return best;
}

}  // namespace cloudgen::detail
