// SPDX-License-Identifier: MIT
// The layer's regions on their own: ExtCreateRegion and CombineRgn checked against
// a plain pixel grid. A region has one banded form for a set of pixels (bands from
// the top, spans sorted, touching spans joined, touching bands with equal spans
// joined), so the grid's pixels turned into that form must equal the region's
// rectangle list exactly, not only cover the same points.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "platform/gdi_regions.hpp"
#include "platform/win32.hpp"

namespace {

namespace p = platform;
using p::RECT;

// The grid spans [-LOW, SIDE - LOW) both ways, so rectangles may start above and
// left of the origin.
constexpr int SIDE = 24;
constexpr int LOW = 3;

struct Grid {
  std::vector<bool> on = std::vector<bool>(SIDE * SIDE, false);
  bool at(int x, int y) const { return on[static_cast<std::size_t>((y + LOW) * SIDE + (x + LOW))]; }
  void set(int x, int y, bool v) { on[static_cast<std::size_t>((y + LOW) * SIDE + (x + LOW))] = v; }
};

Grid grid_of(const std::vector<RECT>& rects) {
  Grid g;
  for (const RECT& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) g.set(x, y, true);
  return g;
}

bool keep(std::int32_t mode, bool a, bool b) {
  switch (mode) {
    case p::RGN_AND: return a && b;
    case p::RGN_OR: return a || b;
    case p::RGN_XOR: return a != b;
    case p::RGN_DIFF: return a && !b;
    default: return a;  // RGN_COPY
  }
}

Grid combine(const Grid& a, const Grid& b, std::int32_t mode) {
  Grid g;
  for (int y = -LOW; y < SIDE - LOW; ++y)
    for (int x = -LOW; x < SIDE - LOW; ++x) g.set(x, y, keep(mode, a.at(x, y), b.at(x, y)));
  return g;
}

// The banded form of the grid's pixels, worked out row by row.
std::vector<RECT> banded(const Grid& g) {
  std::vector<RECT> out;
  std::vector<std::pair<int, int>> previous;
  std::size_t band_start = 0;  // the previous band's first rectangle in out
  int previous_bottom = std::numeric_limits<int>::min();
  for (int y = -LOW; y < SIDE - LOW; ++y) {
    std::vector<std::pair<int, int>> spans;
    for (int x = -LOW; x < SIDE - LOW; ++x)
      if (g.at(x, y)) {
        if (!spans.empty() && spans.back().second == x)
          ++spans.back().second;
        else
          spans.emplace_back(x, x + 1);
      }
    if (spans.empty()) continue;
    if (previous_bottom == y && spans == previous) {
      for (std::size_t i = band_start; i < out.size(); ++i) out[i].bottom = y + 1;
    } else {
      band_start = out.size();
      for (const auto& s : spans) out.push_back(RECT{s.first, y, s.second, y + 1});
    }
    previous = spans;
    previous_bottom = y + 1;
  }
  return out;
}

std::string show(const std::vector<RECT>& rects) {
  std::ostringstream s;
  for (const RECT& r : rects) s << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
  return s.str();
}

bool same(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RECT)) == 0);
}

p::HRGN make(const std::vector<RECT>& rects) {
  std::vector<std::uint8_t> block(32 + 16 * rects.size());
  p::RGNDATAHEADER header{32, p::RDH_RECTANGLES, static_cast<p::DWORD>(rects.size()), 0, {0, 0, 0, 0}};
  std::memcpy(block.data(), &header, sizeof header);
  if (!rects.empty()) std::memcpy(block.data() + 32, rects.data(), rects.size() * sizeof(RECT));
  return p::ExtCreateRegion(nullptr, static_cast<p::DWORD>(block.size()),
                            reinterpret_cast<p::RGNDATA*>(block.data()));
}

// The region's rectangles are the grid's banded form, and PtInRegion agrees with
// the grid at every point of it.
void expect_region(p::HRGN region, const Grid& want) {
  const auto got = p::detail::region_rects(region);
  const auto expected = banded(want);
  ASSERT_TRUE(same(got, expected)) << "got " << show(got) << "\nexpected " << show(expected);
  for (int y = -LOW; y < SIDE - LOW; ++y)
    for (int x = -LOW; x < SIDE - LOW; ++x)
      ASSERT_EQ(p::PtInRegion(region, x, y) != 0, want.at(x, y)) << x << "," << y;
}

struct BuildCase {
  const char* name;
  std::vector<RECT> rects;
  std::vector<RECT> expected;  // the banded form
};

TEST(Regions, ExtCreateRegionGivesTheBandedForm) {
  const std::vector<BuildCase> cases = {
      {"none", {}, {}},
      {"only empty and inverted rectangles", {{2, 2, 2, 5}, {1, 4, 6, 4}, {5, 5, 1, 9}}, {}},
      {"one", {{1, 2, 4, 3}}, {{1, 2, 4, 3}}},
      {"touching side by side join", {{2, 0, 4, 2}, {0, 0, 2, 2}}, {{0, 0, 4, 2}}},
      {"touching one above the other join", {{0, 2, 3, 5}, {0, 0, 3, 2}}, {{0, 0, 3, 5}}},
      {"runs of rows as a scan gives them",
       {{0, 0, 1, 1}, {2, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {1, 2, 2, 3}},
       {{0, 0, 1, 2}, {2, 0, 3, 2}, {1, 2, 2, 3}}},
      {"overlapping", {{0, 0, 4, 4}, {2, 2, 6, 6}}, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
      {"nested", {{0, 0, 8, 8}, {2, 2, 4, 4}, {1, 5, 7, 6}}, {{0, 0, 8, 8}}},
      {"duplicates", {{1, 1, 3, 3}, {1, 1, 3, 3}}, {{1, 1, 3, 3}}},
      {"same top, different bottoms", {{0, 0, 2, 5}, {3, 0, 5, 2}}, {{0, 0, 2, 2}, {3, 0, 5, 2}, {0, 2, 2, 5}}},
      {"a gap between bands stays", {{0, 0, 2, 1}, {0, 3, 2, 4}}, {{0, 0, 2, 1}, {0, 3, 2, 4}}},
      {"negative coordinates", {{-3, -2, 0, 0}, {0, -2, 1, -1}}, {{-3, -2, 1, -1}, {-3, -1, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const p::HRGN region = make(c.rects);
    ASSERT_NE(region, 0u);
    const auto got = p::detail::region_rects(region);
    EXPECT_TRUE(same(got, c.expected)) << "got " << show(got) << "\nexpected " << show(c.expected);
    expect_region(region, grid_of(c.rects));
    p::DeleteObject(region);
  }
}

std::vector<RECT> random_rects(std::mt19937& rng, int count, int max_size) {
  std::vector<RECT> rects;
  for (int i = 0; i < count; ++i) {
    const int x = static_cast<int>(rng() % (SIDE - 2)) - LOW, y = static_cast<int>(rng() % (SIDE - 2)) - LOW;
    const int w = static_cast<int>(rng() % max_size), h = static_cast<int>(rng() % max_size);  // 0: empty
    rects.push_back(RECT{x, y, std::min(x + w, SIDE - LOW), std::min(y + h, SIDE - LOW)});
  }
  return rects;
}

TEST(Regions, RandomRectangleSetsGiveTheBandedForm) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const auto rects = random_rects(rng, 1 + static_cast<int>(rng() % 25), 1 + trial % 12);
    const p::HRGN region = make(rects);
    ASSERT_NE(region, 0u);
    expect_region(region, grid_of(rects));
    p::DeleteObject(region);
  }
}

// Every mode, with the result written over the first source (as a region is
// built batch by batch), over the second, over both, or into a third region.
TEST(Regions, CombineEveryModeIntoEveryDestination) {
  std::mt19937 rng(5);
  const std::int32_t modes[] = {p::RGN_AND, p::RGN_OR, p::RGN_XOR, p::RGN_DIFF, p::RGN_COPY};
  enum Into { FIRST, SECOND, BOTH, OTHER };
  for (int trial = 0; trial < 120; ++trial) {
    const auto ra = random_rects(rng, static_cast<int>(rng() % 12), 2 + trial % 10);
    const auto rb = random_rects(rng, static_cast<int>(rng() % 12), 2 + trial % 10);
    for (const std::int32_t mode : modes)
      for (const Into into : {FIRST, SECOND, BOTH, OTHER}) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " mode " << mode << " into " << into);
        const p::HRGN a = make(ra), b = make(rb), other = make({{0, 0, 1, 1}});
        const p::HRGN dest = into == FIRST || into == BOTH ? a : into == SECOND ? b : other;
        const p::HRGN second = into == BOTH ? a : b;
        const Grid want = combine(grid_of(ra), into == BOTH ? grid_of(ra) : grid_of(rb), mode);
        const std::int32_t kind = p::CombineRgn(dest, a, second, mode);
        const auto rects = banded(want);
        EXPECT_EQ(kind, rects.empty() ? p::NULLREGION : rects.size() == 1 ? p::SIMPLEREGION : p::COMPLEXREGION);
        expect_region(dest, want);
        p::DeleteObject(a);
        p::DeleteObject(b);
        p::DeleteObject(other);
      }
  }
}

// A region grown one batch of rows at a time, each batch starting on the row the
// last one ended in, in the middle of it, or further down: the joins at the seams
// must leave the banded form.
TEST(Regions, JoiningBatchesOfRowsGivesTheWholePicture) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    Grid picture;
    std::vector<RECT> runs;
    for (int y = -LOW; y < SIDE - LOW; ++y) {
      const bool copy_above = y > -LOW && rng() % 3 == 0;  // equal rows make tall bands
      for (int x = -LOW; x < SIDE - LOW; ++x) picture.set(x, y, copy_above ? picture.at(x, y - 1) : rng() % 3 != 0);
      for (int x = -LOW; x < SIDE - LOW;) {
        if (!picture.at(x, y)) {
          ++x;
          continue;
        }
        const int x0 = x;
        while (x < SIDE - LOW && picture.at(x, y)) ++x;
        runs.push_back(RECT{x0, y, x, y + 1});
      }
    }
    const std::size_t batch = 1 + rng() % 9;
    p::HRGN region = 0;
    for (std::size_t i = 0; i < runs.size(); i += batch) {
      const std::vector<RECT> part(runs.begin() + static_cast<std::ptrdiff_t>(i),
                                   runs.begin() + static_cast<std::ptrdiff_t>(std::min(runs.size(), i + batch)));
      const p::HRGN piece = make(part);
      if (region == 0) {
        region = piece;
        continue;
      }
      p::CombineRgn(region, region, piece, p::RGN_OR);
      p::DeleteObject(piece);
    }
    ASSERT_NE(region, 0u);
    expect_region(region, picture);
    p::DeleteObject(region);
  }
}

// Spans reaching the ends of the coordinate range combine like any others.
TEST(Regions, CoordinatesAtTheEndsOfTheRange) {
  constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
  const p::HRGN a = make({{MIN, MIN, 0, MAX}}), b = make({{-5, 0, MAX, 10}});
  ASSERT_EQ(p::CombineRgn(a, a, b, p::RGN_OR), p::COMPLEXREGION);
  const std::vector<RECT> expected = {{MIN, MIN, 0, 0}, {MIN, 0, MAX, 10}, {MIN, 10, 0, MAX}};
  EXPECT_TRUE(same(p::detail::region_rects(a), expected)) << show(p::detail::region_rects(a));
  EXPECT_TRUE(p::PtInRegion(a, MAX - 1, 9));
  EXPECT_FALSE(p::PtInRegion(a, MAX - 1, 10));
  ASSERT_EQ(p::CombineRgn(b, b, a, p::RGN_XOR), p::COMPLEXREGION);
  const std::vector<RECT> left = {{MIN, MIN, 0, 0}, {MIN, 0, -5, 10}, {MIN, 10, 0, MAX}};
  EXPECT_TRUE(same(p::detail::region_rects(b), left)) << show(p::detail::region_rects(b));
  p::DeleteObject(a);
  p::DeleteObject(b);
}

// A span list grows from a small block to one the allocator maps on its own,
// keeping what it holds through every growth, copy and move.
TEST(Regions, SpanListKeepsItsSpansAsItGrows) {
  p::detail::SpanList list;
  const std::size_t count = (std::size_t{6} << 20) / sizeof(p::detail::RegionSpan) + 5;
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::int32_t>(i);
    if (i % 2)
      list.push_back({v, v + 1});
    else
      list.append(std::vector<p::detail::RegionSpan>{{v, v + 1}}.data(), 1);
  }
  ASSERT_EQ(list.size(), count);
  const p::detail::SpanList copy = list;
  p::detail::SpanList moved = std::move(list);
  for (const p::detail::SpanList* l : {&copy, static_cast<const p::detail::SpanList*>(&moved)}) {
    ASSERT_EQ(l->size(), count);
    for (std::size_t i = 0; i < count; i += 997) ASSERT_EQ(l->data()[i].left, static_cast<std::int32_t>(i)) << i;
    ASSERT_EQ(l->data()[count - 1].right, static_cast<std::int32_t>(count));
  }
  moved.truncate(3);
  moved.push_back({-4, -2});
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved.data()[2].left, 2);
  EXPECT_EQ(moved.data()[3].left, -4);
}

TEST(Regions, BadHandlesAndModesAreErrors) {
  const p::HRGN a = make({{0, 0, 2, 2}});
  EXPECT_EQ(p::CombineRgn(a, a, 0, p::RGN_OR), p::ERROR_REGION);
  EXPECT_EQ(p::CombineRgn(a, 0, a, p::RGN_OR), p::ERROR_REGION);
  EXPECT_EQ(p::CombineRgn(0, a, a, p::RGN_OR), p::ERROR_REGION);
  EXPECT_EQ(p::CombineRgn(a, a, a, 0), p::ERROR_REGION);
  EXPECT_EQ(p::CombineRgn(a, a, a, 6), p::ERROR_REGION);
  EXPECT_EQ(p::CombineRgn(a, a, 0, p::RGN_COPY), p::SIMPLEREGION);  // COPY reads no second source
  expect_region(a, grid_of({{0, 0, 2, 2}}));
  p::DeleteObject(a);
}

}  // namespace
