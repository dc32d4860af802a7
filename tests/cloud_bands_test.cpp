// SPDX-License-Identifier: MIT
// The generator's levels made in bands: the random sequence jumped ahead is
// the sequence drawn, and a picture made in bands holds the very bytes of the
// one made row after row, for every size, mode, layout and noise strength,
// whichever order the bands are taken in and on however many threads, also
// into a buffer that held other bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"
#include "cloudgen/src/pcg32.hpp"

namespace {

TEST(CloudBands, TheSequenceJumpedAheadIsTheSequenceDrawn) {
  for (const std::uint64_t delta : {0ull, 1ull, 2ull, 3ull, 1000ull, 65537ull, 1234567ull}) {
    SCOPED_TRACE(delta);
    cloudgen::detail::Pcg32 drawn(77), jumped(77);
    for (std::uint64_t i = 0; i < delta; ++i) drawn.next();
    jumped.advance(delta);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(jumped.next(), drawn.next());
  }
}

// Runners that a banded picture must not tell apart from row after row.
void backwards(std::int32_t count, const std::function<void(std::int32_t)>& band) {
  for (std::int32_t b = count - 1; b >= 0; --b) band(b);
}
void on_three_threads(std::int32_t count, const std::function<void(std::int32_t)>& band) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(count)));
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();) band(order[i]);
  };
  std::thread a(take), b(take);
  take();
  a.join();
  b.join();
}

TEST(CloudBands, APictureMadeInBandsHoldsTheBytesOfOneMadeRowAfterRow) {
  struct Case {
    std::int32_t size;
    float scale;
    bool seamless, curve;
  };
  const std::vector<Case> cases = {{16, 8.0f, false, false},
                                   {33, 8.0f, false, false},
                                   {100, 8.0f, false, true},
                                   {256, 8.0f, false, false},
                                   {256, 0.0f, false, false},
                                   {256, -3.5f, true, false},
                                   {1000, 8.0f, false, false},
                                   {1024, 8.0f, false, false},
                                   {1024, 64.0f, true, true},
                                   {2048, 8.0f, false, false},
                                   // The most bands a level is cut into.
                                   {5000, 8.0f, false, false},
                                   // Wrapped cells one line thick, in bands.
                                   {1000, 8.0f, true, false},
                                   {3000, 8.0f, true, true},
                                   {300, cloudgen::MAX_CLOUD_SCALE, false, false},
                                   {1024, cloudgen::MAX_CLOUD_SCALE, false, false}};
  for (const Case& c : cases) {
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "size " << c.size << " scale " << c.scale << " seamless " << c.seamless
                                      << " mode " << mode);
      cloudgen::CLOUDPARAMS p;
      p.SIZE = c.size;
      p.SCALE = c.scale;
      p.SEAMLESS = c.seamless;
      p.CURVE = c.curve;
      p.MODE = mode;
      p.SEED = 1234u + static_cast<std::uint32_t>(mode);
      const std::vector<std::uint8_t> rows = cloudgen::CLOUDPIXELS(p);
      EXPECT_TRUE(cloudgen::CLOUDPIXELSBANDED(p, backwards) == rows) << "bands taken last first";
      EXPECT_TRUE(cloudgen::CLOUDPIXELSBANDED(p, on_three_threads) == rows) << "bands on three threads";
      // Into a buffer that held other bytes, with some to spare, in bands and
      // row after row: only the heights' part is cleared, so every other
      // byte must be written, and nothing past the picture touched.
      for (const bool banded : {true, false}) {
        SCOPED_TRACE(banded ? "in bands" : "row after row");
        std::vector<std::uint8_t> used(rows.size() + 3, 0xAB);
        if (banded)
          cloudgen::CLOUDPIXELSBANDED(p, used, on_three_threads);
        else
          cloudgen::CLOUDPIXELS(p, used);
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), used.begin())) << "into a used buffer";
        EXPECT_EQ(used.back(), 0xAB) << "a byte past the picture";
      }
    }
  }
  // No runner: row after row.
  cloudgen::CLOUDPARAMS p;
  EXPECT_TRUE(cloudgen::CLOUDPIXELSBANDED(p, nullptr) == cloudgen::CLOUDPIXELS(p));
}

TEST(CloudBands, RefusedParametersThrowBeforeAnyBand) {
  cloudgen::CLOUDPARAMS p;
  p.MODE = 3;
  int bands = 0;
  EXPECT_THROW(
      cloudgen::CLOUDPIXELSBANDED(p, [&](std::int32_t, const std::function<void(std::int32_t)>&) { ++bands; }),
      cloudgen::CLOUDERROR);
  EXPECT_EQ(bands, 0);
  p.MODE = 0;
  std::vector<std::uint8_t> short_buffer(cloudgen::CLOUDBYTES(p.SIZE) - 1);
  try {
    cloudgen::CLOUDPIXELSBANDED(p, short_buffer,
                                [&](std::int32_t, const std::function<void(std::int32_t)>&) { ++bands; });
    ADD_FAILURE() << "a buffer one byte short was taken";
  } catch (const cloudgen::CLOUDERROR& e) {
    EXPECT_EQ(e.CODE(), CLOUDGEN_BAD_BUFFER);
  }
  EXPECT_EQ(bands, 0);
}

}  // namespace
