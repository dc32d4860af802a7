// SPDX-License-Identifier: MIT
// Our BMP decoder: the bytes of a .bmp file become a DIB-section bitmap at the
// file's own size and depth, or a reason why not. It stands behind LoadImageA's
// LR_LOADFROMFILE path and reads nothing but the bytes it is given, so every
// malformed file ends in a rejection with a reason, never in a read or write
// outside a buffer or an allocation the file's contents could not back.
//
// Read: 1-, 4- and 8-bit palette pictures, 16-, 24- and 32-bit pictures, BI_RGB
// and BI_BITFIELDS, the 12-byte core header and the 40/52/56/108/124-byte info
// headers, bottom-up and top-down. Refused: RLE and every other compression.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/gdi_objects.hpp"
#include "platform/win32.hpp"

namespace platform {

namespace detail {

// Files larger than this are refused before they are read.
inline constexpr std::uint64_t MAX_BITMAP_FILE_BYTES = 256u << 20;

struct BitmapDecode {
  std::unique_ptr<BitmapObject> bitmap;  // null when rejected
  std::string error;  // why it was rejected
};

// Decodes a whole BMP file held in memory. On success the bitmap holds:
// - pixels: the rows in the file's order (top_down tells which), each padded to
//   `stride`, a multiple of 4 bytes, exactly as a DIB section holds them;
// - colors: for 1/4/8-bit pictures the colour table, extended with black to all
//   2^bits entries, so any index a pixel can hold names a defined colour;
// - masks: for 16-bit pictures the red, green and blue masks (5-5-5 for BI_RGB).
//   32-bit pictures are always stored as blue, green, red and a fourth byte:
//   files whose BI_BITFIELDS masks are the usual ones keep their bytes as stored,
//   others are repacked with the fourth byte from the alpha mask (0 without one).
// biSizeImage is never trusted; sizes come from width, height and depth.
BitmapDecode decode_bitmap(std::span<const std::uint8_t> file);

// Finds the named file as every picture is found (picture_files.hpp), then reads
// and decodes it (nothing larger than MAX_BITMAP_FILE_BYTES). Only regular files
// are opened.
BitmapDecode load_bitmap_file(const char* path);

// The colour of pixel (x, y) of a decoded bitmap, y counted from the picture's
// top row, as blue, green, red (rgbReserved carries a 32-bit pixel's fourth byte,
// 0 otherwise). Coordinates outside the picture give black.
RGBQUAD bitmap_pixel(const BitmapObject& bitmap, std::int32_t x, std::int32_t y);

// The colour-table index of pixel x of a row of a 1-, 4- or 8-bit picture.
inline std::uint32_t palette_index(const std::uint8_t* row, std::uint16_t bits_per_pixel, std::int32_t x) {
  switch (bits_per_pixel) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
    default: return row[x];
  }
}

// Sets what LastImageLoadError reports.
void set_last_image_load_error(std::string text);

}  // namespace detail
}  // namespace platform
