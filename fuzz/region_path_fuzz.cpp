// SPDX-License-Identifier: MIT
// Fuzzes the whole region path: a file (the input after the colour key and the
// tolerance) loaded as a picture, copied into a 32-bit DIB section through the
// GDI objects, scanned, and its runs made into regions and joined. The slower
// companion of region_scan_fuzz, for long runs. A file the decoder refuses must
// give no region; any other must give the region of exactly the opaque pixels
// the decoder reads in it, and every object made on the way must be gone again.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/window/bitmap_region.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/bitmap_file.hpp"
#include "platform/dc_objects.hpp"
#include "platform/gdi_objects.hpp"
#include "platform/gdi_regions.hpp"
#include "platform/global_memory.hpp"
#include "platform/win32.hpp"

namespace {

namespace p = platform;
using Spans = std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>>;  // per row, [left, right)

// The stock objects that contexts and palettes start with are made once, on
// first use: one whole pass over a 1 x 1 picture makes them all.
void warm_up(fuzz::ScratchFile& file) {
  const std::uint8_t one_pixel[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                    0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,
                                    0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 1,  2, 3, 0};
  const p::HRGN region = framework::BITMAPTOREGION(file.write(one_pixel), 0xFF00FF, 1);
  FUZZ_CHECK(region != 0);
  p::DeleteObject(region);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file;
  static const bool warmed = (warm_up(file), true);
  (void)warmed;
  fuzz::Reader in(data, size);
  const std::uint32_t key = in.u32() & 0x7FFFFFFFu;
  const std::uint8_t tolerance = in.u8();
  const auto bytes = in.rest();
  const std::string& path = file.write(bytes);

  const std::size_t gdi_before = p::detail::gdi_table().live_count();
  const std::size_t dc_before = p::detail::dc_table().live_count();
  const std::size_t blocks_before = p::detail::global_block_count();

  const p::HRGN region = framework::BITMAPTOREGION(path, key, tolerance);
  const p::detail::BitmapDecode decoded = p::detail::decode_bitmap(bytes);
  if (!decoded.bitmap) {
    FUZZ_CHECK(region == 0);
  } else {
    // Only a 32-bit copy beyond 2 GiB is refused.
    const p::detail::BitmapObject& b = *decoded.bitmap;
    if (region == 0) {
      FUZZ_CHECK(static_cast<std::uint64_t>(b.width) * b.height * 4 > (1ull << 31));
    } else {
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(b.width) * b.height * 3);
      for (std::int32_t y = 0; y < b.height; ++y)
        for (std::int32_t x = 0; x < b.width; ++x) {
          const p::RGBQUAD q = p::detail::bitmap_pixel(b, x, y);
          std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * b.width + x) * 3];
          px[0] = q.rgbRed, px[1] = q.rgbGreen, px[2] = q.rgbBlue;
        }
      Spans expected(static_cast<std::size_t>(b.height));
      for (const p::RECT& r : framework::opaque_runs(rgb.data(), b.width, b.height, key, tolerance))
        expected[static_cast<std::size_t>(r.top)].emplace_back(r.left, r.right);

      Spans got(static_cast<std::size_t>(b.height));
      for (const p::RECT& r : p::detail::region_rects(region)) {
        FUZZ_CHECK(r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom);
        FUZZ_CHECK(r.right <= b.width && r.bottom <= b.height);
        for (std::int32_t y = r.top; y < r.bottom; ++y)
          got[static_cast<std::size_t>(y)].emplace_back(r.left, r.right);
      }
      for (auto& row : got) std::sort(row.begin(), row.end());
      FUZZ_CHECK(got == expected);
      p::DeleteObject(region);
    }
  }
  FUZZ_CHECK(p::detail::gdi_table().live_count() == gdi_before);
  FUZZ_CHECK(p::detail::dc_table().live_count() == dc_before);
  FUZZ_CHECK(p::detail::global_block_count() == blocks_before);
  return 0;
}
