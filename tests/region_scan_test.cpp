// SPDX-License-Identifier: MIT
// The opaque-run scan, the colour window and the batching of runs into RGNDATA
// blocks and regions, on pictures made in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/window/bitmap_region.hpp"
#include "platform/gdi_regions.hpp"
#include "platform/global_memory.hpp"
#include "platform/win32.hpp"

namespace {

using framework::opaque_runs;
using platform::RECT;
using platform::RGB;

struct RgbPixel {
  std::uint8_t r, g, b;
};

std::vector<std::uint8_t> rgb_rows(const std::vector<std::vector<RgbPixel>>& rows) {
  std::vector<std::uint8_t> out;
  for (const auto& row : rows)
    for (const RgbPixel& p : row) out.insert(out.end(), {p.r, p.g, p.b});
  return out;
}

bool same(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(RECT)) != 0) return false;
  return true;
}

std::string show(const std::vector<RECT>& rects) {
  std::ostringstream s;
  for (const RECT& r : rects) s << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
  return s.str();
}

// Takes the runs one call a row, as the batchers do, and checks what a row call
// promises: rows from the top, each at most once, an even number of edges.
struct RowCollect : framework::RunSink {
  std::vector<RECT> rects;
  std::int32_t last_row = -1;
  void add(std::int32_t, std::int32_t, std::int32_t) override { ADD_FAILURE() << "a run handed over alone"; }
  void add_row(std::int32_t y, const std::int32_t* edges, std::size_t count) override {
    EXPECT_GT(y, last_row);
    last_row = y;
    EXPECT_TRUE(count > 0 && count % 2 == 0) << count << " edges in row " << y;
    for (std::size_t i = 0; i + 1 < count; i += 2) rects.push_back({edges[i], y, edges[i + 1], y + 1});
  }
};

// The same picture as a DIB section holds it at 32 bits: bottom-up rows of
// blue, green, red and a fourth byte (random, the scan must ignore it).
// PATH picks one vector path of the scan; without it the scan picks its own.
// BY_ROWS takes the runs with RowCollect, else with a sink that has only add().
std::vector<RECT> runs_of_words(const std::vector<std::uint8_t>& rgb, int w, int h, std::uint32_t key,
                                std::uint8_t tolerance,
                                std::optional<framework::word_scan::PATH> path = std::nullopt,
                                bool by_rows = false) {
  std::mt19937 rng(static_cast<unsigned>(w * 131 + h));
  std::vector<std::uint8_t> words(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      std::uint8_t* q = &words[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = static_cast<std::uint8_t>(rng());
    }
  struct Collect : framework::RunSink {
    std::vector<RECT> rects;
    void add(std::int32_t x0, std::int32_t y, std::int32_t x) override { rects.push_back({x0, y, x, y + 1}); }
  } collect;
  RowCollect rows;
  framework::RunSink& sink = by_rows ? static_cast<framework::RunSink&>(rows) : collect;
  if (h > 0) {
    const std::uint8_t* top = words.data() + static_cast<std::size_t>(h - 1) * w * 4;
    const std::ptrdiff_t step = -static_cast<std::ptrdiff_t>(w) * 4;
    const auto window = framework::make_colour_window(key, tolerance);
    if (path)
      framework::word_scan::scan(*path, top, step, w, h, window, sink);
    else
      framework::scan_words(top, step, w, h, window, sink);
  }
  return by_rows ? rows.rects : collect.rects;
}

constexpr RgbPixel K{255, 0, 255};  // magenta key
constexpr RgbPixel O{10, 200, 30};  // an opaque colour

struct ScanCase {
  const char* name;
  std::vector<std::vector<RgbPixel>> rows;
  std::uint32_t key;
  std::uint8_t tolerance;
  std::vector<RECT> expected;
};

TEST(RegionScan, CasesYieldTheExpectedRuns) {
  const std::vector<ScanCase> cases = {
      {"opaque, transparent, opaque", {{O, K, O}}, 0xFF00FF, 1, {{0, 0, 1, 1}, {2, 0, 3, 1}}},
      {"fully opaque 3x2", {{O, O, O}, {O, O, O}}, 0xFF00FF, 1, {{0, 0, 3, 1}, {0, 1, 3, 2}}},
      {"fully transparent", {{K, K}, {K, K}}, 0xFF00FF, 1, {}},
      {"top-left single pixel", {{O, K, K}, {K, K, K}, {K, K, K}}, 0xFF00FF, 1, {{0, 0, 1, 1}}},
      {"run reaching the row's end, then next row",
       {{K, O, O}, {O, K, K}},
       0xFF00FF,
       1,
       {{1, 0, 3, 1}, {0, 1, 1, 2}}},
      {"one-sided tolerance: above the key within it is transparent",
       {{{15, 25, 35}, {9, 20, 30}, {10, 20, 30}, {16, 20, 30}}},
       RGB(10, 20, 30),
       5,
       {{1, 0, 2, 1}, {3, 0, 4, 1}}},
      {"clamped upper bound keeps 255 transparent",
       {{{250, 0, 0}, {255, 0, 0}, {249, 0, 0}}},
       RGB(250, 0, 0),
       10,
       {{2, 0, 3, 1}}},
      {"magenta with tolerance 1",
       {{{255, 1, 255}, {254, 0, 255}, {255, 2, 255}, {255, 0, 255}, {255, 1, 254}}},
       0xFF00FF,
       1,
       {{1, 0, 3, 1}, {4, 0, 5, 1}}},
      {"tolerance 0 is the exact key only", {{{255, 1, 255}, K}}, 0xFF00FF, 0, {{0, 0, 1, 1}}},
      {"bits 24-30 of the key take no part", {{O, K}}, 0x7FFF00FF, 0, {{0, 0, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pixels = rgb_rows(c.rows);
    const auto got = opaque_runs(pixels.data(), static_cast<std::int32_t>(c.rows[0].size()),
                                 static_cast<std::int32_t>(c.rows.size()), c.key, c.tolerance);
    EXPECT_TRUE(same(got, c.expected)) << "got " << show(got) << " expected " << show(c.expected);
    const auto from_words = runs_of_words(pixels, static_cast<std::int32_t>(c.rows[0].size()),
                                          static_cast<std::int32_t>(c.rows.size()), c.key, c.tolerance);
    EXPECT_TRUE(same(from_words, c.expected)) << "32-bit scan got " << show(from_words);
  }
}

TEST(RegionScan, KeyOfBit31IsARunTimeError) {
  EXPECT_EXIT(framework::make_colour_window(0x80000000u, 0), ::testing::ExitedWithCode(3), "run-time error");
}

// Random pictures: every opaque pixel is covered by exactly one rectangle, no
// transparent pixel by any, rectangles are one pixel high and come row by row.
TEST(RegionScan, UnionOfRunsIsExactlyTheOpaqueSet) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      const bool key = rng() % 3 == 0;
      pixels[i] = key ? 255 : static_cast<std::uint8_t>(rng());
      pixels[i + 1] = key ? static_cast<std::uint8_t>(rng() % 2) : static_cast<std::uint8_t>(rng());
      pixels[i + 2] = key ? 255 : static_cast<std::uint8_t>(rng());
    }
    const auto rects = opaque_runs(pixels.data(), w, h, 0xFF00FF, 1);
    std::vector<int> cover(static_cast<std::size_t>(w) * h, 0);
    int last_top = 0;
    for (const RECT& r : rects) {
      ASSERT_EQ(r.bottom, r.top + 1);
      ASSERT_GE(r.top, last_top);
      last_top = r.top;
      ASSERT_LT(r.left, r.right);
      for (int x = r.left; x < r.right; ++x) ++cover[static_cast<std::size_t>(r.top) * w + x];
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
        const bool transparent = p[0] == 255 && p[1] <= 1 && p[2] == 255;
        ASSERT_EQ(cover[static_cast<std::size_t>(y) * w + x], transparent ? 0 : 1) << x << "," << y;
      }
  }
}

// The 32-bit bottom-up layout a DIB section holds gives the same runs as the
// plain top-down picture at every width around the scan's 4- and 64-pixel steps.
TEST(RegionScan, BottomUpWordsMatchTheRgbPicture) {
  std::mt19937 rng(3);
  for (int w : {1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 67, 79, 80, 127, 128, 130, 191, 200}) {
    SCOPED_TRACE(w);
    const int h = 3;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      const unsigned kind = rng() % 4;  // long opaque stretches, some key and near-key pixels
      rgb[i] = kind == 0 ? 255 : kind == 1 ? 254 : 40;
      rgb[i + 1] = kind == 0 ? static_cast<std::uint8_t>(rng() % 3) : 0;
      rgb[i + 2] = kind <= 1 ? 255 : 90;
    }
    EXPECT_TRUE(same(runs_of_words(rgb, w, h, 0xFF00FF, 1), opaque_runs(rgb.data(), w, h, 0xFF00FF, 1)));
  }
}

// The runs stepped pixel by pixel, as the plain loop would find them.
std::vector<RECT> stepped_runs(const std::vector<std::uint8_t>& rgb, int w, int h) {
  std::vector<RECT> out;
  const auto opaque = [&](int x, int y) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    return !(p[0] == 255 && p[1] <= 1 && p[2] == 255);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      const int x0 = x;
      while (x < w && opaque(x, y)) ++x;
      if (x > x0) out.push_back({x0, y, x, y + 1});
      ++x;
    }
  return out;
}

// Runs that start, end or go on at the scan's 16- and 64-pixel steps: rows all
// opaque, all transparent, single pixels, and runs ending one before, on and one
// after each step, at widths on either side of the steps.
TEST(RegionScan, RunsAcrossTheScansStepsMatchThePlainLoop) {
  std::mt19937 rng(21);
  for (int w : {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 192, 250}) {
    SCOPED_TRACE(w);
    std::vector<std::vector<bool>> rows;
    rows.push_back(std::vector<bool>(w, true));
    rows.push_back(std::vector<bool>(w, false));
    std::vector<bool> alternate(w);
    for (int x = 0; x < w; ++x) alternate[x] = x % 2 == 0;
    rows.push_back(alternate);
    for (int edge : {16, 32, 64, 128, 192})
      for (int d : {-1, 0, 1}) {
        std::vector<bool> cut(w, true), island(w, false);
        if (edge + d >= 0 && edge + d < w) cut[edge + d] = false;
        for (int x = edge + d - 2; x < edge + d + 2; ++x)
          if (x >= 0 && x < w) island[x] = true;
        rows.push_back(cut);
        rows.push_back(island);
      }
    for (int i = 0; i < 8; ++i) {
      std::vector<bool> random(w);
      const unsigned density = 1 + rng() % 7;  // from sparse specks to long runs
      for (int x = 0; x < w; ++x) random[x] = rng() % 8 < density;
      rows.push_back(random);
    }
    const int h = static_cast<int>(rows.size());
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        const bool near_key = rng() % 2 == 0;  // transparent pixels within the tolerance too
        if (rows[y][x])
          p[0] = 255, p[1] = near_key ? 2 : 0, p[2] = near_key ? 255 : 254;
        else
          p[0] = 255, p[1] = near_key ? 1 : 0, p[2] = 255;
      }
    const auto expected = stepped_runs(rgb, w, h);
    const auto got = opaque_runs(rgb.data(), w, h, 0xFF00FF, 1);
    EXPECT_TRUE(same(got, expected)) << "got " << show(got) << "\nexpected " << show(expected);
    const auto words = runs_of_words(rgb, w, h, 0xFF00FF, 1);
    EXPECT_TRUE(same(words, expected)) << "32-bit scan got " << show(words);
  }
}

// Every vector path of the 32-bit scan, not only the one this processor picks,
// against the plain loop, into a sink taking a run a call and one taking a row
// a call: one-pixel pictures, widths on either side of the 16-pixel vector and
// the 64-pixel step (the last step's masked and one-by-one pixels), rows all
// transparent or all opaque, rows with more than sixteen edges in a step (the
// vector edge writer's second sixteen and on), runs that cross a step or end on
// a row's last pixel, and near-key colours at the window's edges.
TEST(RegionScan, EveryVectorPathGivesThePlainLoopsRuns) {
  using framework::word_scan::PATH;
  std::mt19937 rng(5);
  for (int w : {1, 2, 7, 15, 16, 17, 31, 33, 48, 63, 64, 65, 100, 127, 128, 129, 1000}) {
    for (int h : {1, 9, 13}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          bool opaque;
          switch (y % 6) {
            case 0: opaque = y % 12 == 0; break;  // all transparent, then all opaque
            case 1: opaque = x % 64 >= 60 || x % 64 < 3; break;  // a run across each step
            case 2: opaque = x == w - 1 || x % 16 == 15; break;  // single pixels at the vector's end
            case 3: opaque = x % 2 == 1; break;
            case 4: opaque = x % 2 == 0 && x % 64 < 32 + y / 6 % 2 * 2; break;  // 32, then 34 edges a step
            default: opaque = rng() % 4 != 0;
          }
          std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
          const unsigned shade = rng() % 2;  // the key itself or the window's far edge
          if (opaque)
            p[0] = 255, p[1] = static_cast<std::uint8_t>(2 * shade), p[2] = static_cast<std::uint8_t>(254 + shade);
          else
            p[0] = 255, p[1] = static_cast<std::uint8_t>(shade), p[2] = 255;
        }
      const auto expected = stepped_runs(rgb, w, h);
      for (PATH path : {PATH::SSE2, PATH::AVX2, PATH::AVX512})
        for (bool by_rows : {false, true}) {
          if (!framework::word_scan::available(path)) continue;
          SCOPED_TRACE(std::string(path == PATH::SSE2   ? "SSE2"
                                   : path == PATH::AVX2 ? "AVX2"
                                                        : "AVX-512") +
                       (by_rows ? ", rows" : ", runs"));
          const auto got = runs_of_words(rgb, w, h, 0xFF00FF, 1, path, by_rows);
          EXPECT_TRUE(same(got, expected)) << "got " << show(got) << "\nexpected " << show(expected);
        }
    }
  }
}

// ---- batching -------------------------------------------------------------------

struct FlushedBatch {
  std::uint32_t count, size, maxrects;
  RECT bound;
  std::vector<RECT> rects;
};

class RecordingBatcher : public framework::RectBatcher {
 public:
  std::vector<FlushedBatch> flushes;

 protected:
  void flush(const platform::RGNDATA* data, std::uint32_t size) override {
    EXPECT_EQ(data->rdh.dwSize, 32u);
    EXPECT_EQ(data->rdh.iType, 1u);
    EXPECT_EQ(data->rdh.nRgnSize, 0u);
    const auto* slots = reinterpret_cast<const RECT*>(reinterpret_cast<const std::uint8_t*>(data) + 32);
    flushes.push_back({data->rdh.nCount, size, maxrects(), data->rdh.rcBound,
                       std::vector<RECT>(slots, slots + data->rdh.nCount)});
  }
};

// A picture of ROWS rows whose even columns are opaque: W / 2 runs a row.
std::vector<std::uint8_t> striped(int w, int rows) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * rows * 3);
  for (int y = 0; y < rows; ++y)
    for (int x = 1; x < w; x += 2) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * w + x) * 3];
      q[0] = 255, q[1] = 0, q[2] = 255;
    }
  return p;
}

struct BatchCase {
  const char* name;
  int width, rows;
  std::vector<std::uint32_t> counts;  // rectangles per flush, final flush last
  std::uint32_t final_maxrects;
};

TEST(RegionBatches, FlushesAtTwoThousandAndOnceMoreAtTheEnd) {
  const std::vector<BatchCase> cases = {
      {"4500 runs", 100, 90, {2000, 2000, 500}, 2000}, {"exactly 2000 runs", 100, 40, {2000, 0}, 2000},
      {"no runs: one empty flush", 2, 0, {0}, 100},    {"100 runs fit the first block", 100, 2, {100}, 100},
      {"101 runs grow it once", 202, 1, {101}, 200},
  };
  const std::size_t blocks_before = platform::detail::global_block_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pixels = striped(c.width, c.rows);
    RecordingBatcher batcher;
    EXPECT_EQ(batcher.maxrects(), framework::ALLOC_UNIT);
    framework::scan_rgb(pixels.data(), c.width, c.rows, framework::make_colour_window(0xFF00FF, 1), batcher);
    batcher.finish();
    ASSERT_EQ(batcher.flushes.size(), c.counts.size());
    std::int32_t next_row = 0, next_x = 0;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      const FlushedBatch& f = batcher.flushes[i];
      EXPECT_EQ(f.count, c.counts[i]) << "flush " << i;
      EXPECT_EQ(f.size, 32 + 16 * f.maxrects);  // the whole block, every slot
      // Rectangles continue where the previous batch stopped.
      for (const RECT& r : f.rects) {
        ASSERT_EQ(r.top, next_row);
        ASSERT_EQ(r.left, next_x);
        next_x += 2;
        if (next_x >= c.width) next_x = 0, ++next_row;
      }
      if (f.count == 0) {
        EXPECT_EQ(f.bound.left, platform::MAXLONG);
        EXPECT_EQ(f.bound.top, platform::MAXLONG);
        EXPECT_EQ(f.bound.right, 0);
        EXPECT_EQ(f.bound.bottom, 0);
      } else {
        EXPECT_EQ(f.bound.top, f.rects.front().top);
        EXPECT_EQ(f.bound.bottom, f.rects.back().bottom);
        EXPECT_EQ(f.bound.left, 0);
      }
    }
    EXPECT_EQ(batcher.maxrects(), c.final_maxrects);
    EXPECT_LE(batcher.maxrects(), 2000u);
  }
  EXPECT_EQ(platform::detail::global_block_count(), blocks_before);
}

// Growth goes through GlobalReAlloc: the rectangles stored before stay in place.
TEST(RegionBatches, GrowingKeepsEarlierRectangles) {
  RecordingBatcher batcher;
  for (int i = 0; i < 250; ++i) batcher.add(i, i, i + 1);
  EXPECT_EQ(batcher.maxrects(), 300u);
  batcher.finish();
  ASSERT_EQ(batcher.flushes.size(), 1u);
  for (int i = 0; i < 250; ++i) {
    const RECT& r = batcher.flushes[0].rects[i];
    ASSERT_TRUE(r.left == i && r.top == i && r.right == i + 1 && r.bottom == i + 1) << i;
  }
  EXPECT_EQ(batcher.flushes[0].bound.right, 250);
  EXPECT_EQ(batcher.flushes[0].bound.bottom, 250);
}

// The region the batches build covers exactly the opaque pixels.
TEST(RegionBatches, RegionOfManyBatchesIsTheOpaqueSet) {
  const int w = 100, rows = 90;  // 4500 runs: three batches
  const auto pixels = striped(w, rows);
  framework::RegionBatcher batcher;
  framework::scan_rgb(pixels.data(), w, rows, framework::make_colour_window(0xFF00FF, 1), batcher);
  batcher.finish();
  const platform::HRGN region = batcher.result();
  ASSERT_NE(region, 0u);
  for (int y = -1; y <= rows; ++y)
    for (int x = -1; x <= w; ++x) {
      const bool opaque = y >= 0 && y < rows && x >= 0 && x < w && x % 2 == 0;
      ASSERT_EQ(platform::PtInRegion(region, x, y) != 0, opaque) << x << "," << y;
    }
  platform::DeleteObject(region);
}

// The scan made into a region straight from a 32-bit picture in memory: several
// batches, rows repeated (tall bands) and rows of single pixels, checked at every
// pixel and one pixel around the picture.
TEST(RegionBatches, ScanToRegionCoversExactlyTheOpaquePixels) {
  std::mt19937 rng(4);
  const int w = 150, h = 70;
  std::vector<std::uint32_t> words(static_cast<std::size_t>(w) * h);  // top-down rows
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t& word = words[static_cast<std::size_t>(y) * w + x];
      if (y % 7 == 3) {
        word = words[static_cast<std::size_t>(y - 1) * w + x];
        continue;
      }
      const bool key = y % 5 == 0 ? x % 2 == 1 : rng() % 3 == 0;
      word = (key ? 0x00FF00FFu + ((rng() % 2) << 8) : 0x00204060u) | (rng() << 24);
    }
  const platform::HRGN region = framework::scan_to_region(reinterpret_cast<const std::uint8_t*>(words.data()),
                                                          w * 4, w, h, framework::make_colour_window(0xFF00FF, 1));
  ASSERT_NE(region, 0u);
  EXPECT_GT(platform::detail::region_rects(region).size(), 0u);
  for (int y = -1; y <= h; ++y)
    for (int x = -1; x <= w; ++x) {
      const bool opaque = x >= 0 && y >= 0 && x < w && y < h &&
                          (words[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu) != 0xFF00FF &&
                          (words[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu) != 0xFF01FF;
      ASSERT_EQ(platform::PtInRegion(region, x, y) != 0, opaque) << x << "," << y;
    }
  platform::DeleteObject(region);
  const platform::HRGN empty =
      framework::scan_to_region(nullptr, 0, w, 0, framework::make_colour_window(0xFF00FF, 1));
  ASSERT_NE(empty, 0u);  // no rows: an empty region, not none
  EXPECT_TRUE(platform::detail::region_rects(empty).empty());
  platform::DeleteObject(empty);
}

TEST(RegionBatches, EmptyPictureGivesAnEmptyRegionNotNone) {
  framework::RegionBatcher batcher;
  batcher.finish();
  ASSERT_NE(batcher.result(), 0u);
  platform::RECT r{};
  EXPECT_FALSE(platform::PtInRegion(batcher.result(), 0, 0));
  platform::DeleteObject(batcher.result());
  (void)r;
}

}  // namespace
