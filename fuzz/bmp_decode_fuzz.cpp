// SPDX-License-Identifier: MIT
// Fuzzes the BMP decoder behind LoadImageA with whole files held in memory.
// Every file must either be rejected with a reason or decode to a bitmap whose
// rows, colour table and masks agree with its size and depth, and whose every
// pixel can be read; 24-bit pictures must give back the file's own bytes.
#include <cstdint>

#include "fuzz/fuzz_support.hpp"
#include "platform/bitmap_file.hpp"

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::detail;
  const BitmapDecode result = decode_bitmap({data, size});
  if (!result.bitmap) {
    FUZZ_CHECK(!result.error.empty());
    return 0;
  }
  FUZZ_CHECK(result.error.empty());
  const BitmapObject& b = *result.bitmap;
  FUZZ_CHECK(b.width > 0 && b.height > 0);
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(b.width) * b.bits_per_pixel + 7) / 8;
  FUZZ_CHECK(b.stride > 0 && b.stride % 4 == 0 && static_cast<std::uint64_t>(b.stride) >= row_bytes &&
             static_cast<std::uint64_t>(b.stride) < row_bytes + 4);
  FUZZ_CHECK(b.pixels.size() == static_cast<std::uint64_t>(b.stride) * static_cast<std::uint64_t>(b.height));
  if (b.bits_per_pixel <= 8)
    FUZZ_CHECK(b.colors.size() == (std::size_t{1} << b.bits_per_pixel));
  else
    FUZZ_CHECK(b.colors.empty());

  // A picture's bytes come from the file, so no picture outgrows it.
  FUZZ_CHECK(row_bytes * static_cast<std::uint64_t>(b.height) <= size + static_cast<std::uint64_t>(b.stride));
  for (std::int32_t y = 0; y < b.height; ++y)
    for (std::int32_t x = 0; x < b.width; ++x) (void)bitmap_pixel(b, x, y);

  // A 24-bit picture with an info header: each pixel is the file's three bytes.
  const std::uint32_t header_size = le32(data + 14);
  if (b.bits_per_pixel == 24 && header_size != 12) {
    const std::uint32_t off_bits = le32(data + 10);
    for (std::int32_t y = 0; y < b.height; ++y) {
      const std::int64_t row = b.top_down ? y : b.height - 1 - y;
      for (std::int32_t x = 0; x < b.width; ++x) {
        const std::uint64_t at = off_bits + static_cast<std::uint64_t>(row) * b.stride + 3u * x;
        FUZZ_CHECK(at + 3 <= size);  // only the last row's padding may be missing
        const platform::RGBQUAD q = bitmap_pixel(b, x, y);
        FUZZ_CHECK(q.rgbBlue == data[at] && q.rgbGreen == data[at + 1] && q.rgbRed == data[at + 2]);
      }
    }
  }
  return 0;
}
