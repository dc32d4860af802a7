// SPDX-License-Identifier: MIT
// Fuzzes the scan that turns a picture into the rectangles of its opaque runs,
// and the batching of those rectangles into RGNDATA blocks, without the window
// system: thousands of inputs a second. The input gives the width and height
// (1..128 each, 8192 pixels at most), the colour key (bit 31 clear: a key with it set is a run-time
// error by design), the tolerance, and the pixels, whose bytes repeat to fill
// the picture. The rectangles must be exactly the runs a pixel-by-pixel reading
// of the picture finds, from the plain picture and from its 32-bit copy read
// bottom-up and top-down; the batches must hold them in order, at most 2000 a
// batch, in a block laid out and sized as ExtCreateRegion reads it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/window/bitmap_region.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/global_memory.hpp"
#include "platform/win32_types.hpp"

namespace {

using framework::RECT;

struct Run {
  std::int32_t x0, y, x;
  bool operator==(const Run&) const = default;
};

// The runs as the scan is stated: each row from the left, a run ends at the
// first transparent pixel, which is stepped over, or at the row's end.
void reference_runs(const std::vector<std::uint8_t>& rgb, std::int32_t w, std::int32_t h, std::uint32_t key,
                    std::uint8_t tolerance, std::vector<Run>& runs) {
  const auto lo = [&](int shift) { return static_cast<int>((key >> shift) & 0xFF); };
  const auto hi = [&](int shift) { return lo(shift) + tolerance > 255 ? 255 : lo(shift) + tolerance; };
  const auto transparent = [&](const std::uint8_t* px) {
    return px[0] >= lo(0) && px[0] <= hi(0) && px[1] >= lo(8) && px[1] <= hi(8) && px[2] >= lo(16) &&
           px[2] <= hi(16);
  };
  runs.clear();
  for (std::int32_t y = 0; y < h; ++y) {
    std::int32_t x = 0;
    while (x < w) {
      const std::int32_t x0 = x;
      while (x < w && !transparent(&rgb[(static_cast<std::size_t>(y) * w + x) * 3])) ++x;
      if (x > x0) runs.push_back({x0, y, x});
      ++x;
    }
  }
}

struct Collect : framework::RunSink {
  std::vector<Run> runs;
  void add(std::int32_t x0, std::int32_t y, std::int32_t x) override { runs.push_back({x0, y, x}); }
};

// Checks every batch as the region maker would read it and keeps its rectangles.
class CheckedBatcher : public framework::RectBatcher {
 public:
  std::vector<Run> runs;
  std::vector<std::uint32_t> batch_sizes;

 protected:
  void flush(const platform::RGNDATA* data, std::uint32_t size) override {
    FUZZ_CHECK(data != nullptr);
    FUZZ_CHECK(maxrects() % framework::ALLOC_UNIT == 0 && maxrects() <= framework::BATCH_RECTS);
    FUZZ_CHECK(size == framework::RGNDATA_HEADER_BYTES + framework::RGNDATA_RECT_BYTES * maxrects());
    const platform::RGNDATAHEADER& h = data->rdh;
    FUZZ_CHECK(h.dwSize == 32 && h.iType == platform::RDH_RECTANGLES && h.nRgnSize == 0);
    FUZZ_CHECK(h.nCount <= maxrects() && h.nCount <= framework::BATCH_RECTS);
    RECT bound{platform::MAXLONG, platform::MAXLONG, 0, 0};
    const auto* slots = reinterpret_cast<const std::uint8_t*>(data) + framework::RGNDATA_HEADER_BYTES;
    for (std::uint32_t i = 0; i < h.nCount; ++i) {
      RECT r;
      std::memcpy(&r, slots + i * sizeof(RECT), sizeof r);
      FUZZ_CHECK(r.bottom == r.top + 1 && r.right > r.left);
      runs.push_back({r.left, r.top, r.right});
      bound.left = std::min(bound.left, r.left);
      bound.top = std::min(bound.top, r.top);
      bound.right = std::max(bound.right, r.right);
      bound.bottom = std::max(bound.bottom, r.bottom);
    }
    FUZZ_CHECK(std::memcmp(&bound, &h.rcBound, sizeof bound) == 0);
    batch_sizes.push_back(h.nCount);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  // At most 8192 pixels: enough for 4096 runs, two full batches and a rest,
  // and small enough for thousands of inputs a second.
  const std::int32_t w = 1 + in.u8() % 128;
  const std::int32_t h = 1 + in.u8() % std::min(128, 8192 / w);
  const std::uint32_t key = in.u32() & 0x7FFFFFFFu;
  const std::uint8_t tolerance = in.u8();
  const auto pixels = in.rest();

  // The pictures are made afresh at their exact size, so that a read past
  // their end is caught; the lists of runs are kept between inputs.
  static std::vector<Run> expected;
  const std::size_t count = static_cast<std::size_t>(w) * h;
  std::vector<std::uint8_t> rgb(count * 3, 0);
  if (!pixels.empty())
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = pixels[i % pixels.size()];
  reference_runs(rgb, w, h, key, tolerance, expected);

  std::vector<RECT> rects = framework::opaque_runs(rgb.data(), w, h, key, tolerance);
  FUZZ_CHECK(rects.size() == expected.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Run got{rects[i].left, rects[i].top, rects[i].right};
    FUZZ_CHECK(got == expected[i] && rects[i].bottom == rects[i].top + 1);
  }

  // The 32-bit copy a DIB section holds: blue, green, red and a fourth byte the
  // scan must ignore, rows bottom-up, and the same rows top-down.
  std::vector<std::uint8_t> bottom_up(count * 4), top_down(count * 4);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      const std::uint8_t word[4] = {px[2], px[1], px[0], static_cast<std::uint8_t>(px[0] ^ px[1] ^ y)};
      std::memcpy(&bottom_up[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4], word, 4);
      std::memcpy(&top_down[(static_cast<std::size_t>(y) * w + x) * 4], word, 4);
    }
  const framework::ColourWindow window = framework::make_colour_window(key, tolerance);
  const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(w);
  static Collect from_bottom, from_top;
  from_bottom.runs.clear();
  from_top.runs.clear();
  framework::scan_words(bottom_up.data() + (h - 1) * stride, -stride, w, h, window, from_bottom);
  framework::scan_words(top_down.data(), stride, w, h, window, from_top);
  FUZZ_CHECK(from_bottom.runs == expected);
  FUZZ_CHECK(from_top.runs == expected);

  const std::size_t blocks_before = platform::detail::global_block_count();
  {
    CheckedBatcher batcher;
    FUZZ_CHECK(!batcher.failed());
    framework::scan_words(bottom_up.data() + (h - 1) * stride, -stride, w, h, window, batcher);
    batcher.finish();
    FUZZ_CHECK(!batcher.failed());
    FUZZ_CHECK(batcher.runs == expected);
    // Full batches of 2000 while scanning, then the rest (perhaps none) at the end.
    const std::size_t n = expected.size();
    FUZZ_CHECK(batcher.batch_sizes.size() == n / framework::BATCH_RECTS + 1);
    for (std::size_t i = 0; i + 1 < batcher.batch_sizes.size(); ++i)
      FUZZ_CHECK(batcher.batch_sizes[i] == framework::BATCH_RECTS);
    FUZZ_CHECK(batcher.batch_sizes.back() == n % framework::BATCH_RECTS);
    // The block grows by 100 slots when a rectangle meets it full, to 2000 at most.
    const std::size_t most = n >= framework::BATCH_RECTS ? framework::BATCH_RECTS : n;
    const std::size_t slots = most <= framework::ALLOC_UNIT ? framework::ALLOC_UNIT
                                                            : (most + framework::ALLOC_UNIT - 1) /
                                                                  framework::ALLOC_UNIT * framework::ALLOC_UNIT;
    FUZZ_CHECK(batcher.maxrects() == slots);
  }
  FUZZ_CHECK(platform::detail::global_block_count() == blocks_before);
  return 0;
}
