// SPDX-License-Identifier: MIT
// Our BMP decoder (see bitmap_file.hpp). Every field that sizes, offsets or
// indexes anything is checked against the bytes actually present before it is
// used, and every size is computed in 64 bits with overflow checks before
// anything is allocated. It stands in for the file-decoding half of Win32's
// LoadImageA(LR_LOADFROMFILE | LR_CREATEDIBSECTION).
#include "platform/bitmap_file.hpp"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/picture_files.hpp"

namespace platform {

namespace {
thread_local std::string last_load_error;
}

const std::string& LastImageLoadError() { return last_load_error; }

namespace detail {

// LoadImageA records its failures here; kept out of the public header.
void set_last_image_load_error(std::string text) { last_load_error = std::move(text); }

namespace {

constexpr std::uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr std::uint32_t FILE_HEADER_BYTES = 14;
constexpr std::uint32_t CORE_HEADER_BYTES = 12;

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// printf-style, so that the compiler checks every message against its arguments.
[[gnu::format(printf, 1, 2)]] BitmapDecode reject(const char* format, ...) {
  char text[200];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return BitmapDecode{nullptr, text};
}

bool supported_header_size(std::uint32_t size) {
  switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 108:
    case 124: return true;
    default: return false;
  }
}

// A channel mask names one run of bits: where it starts and how many.
struct Channel {
  unsigned shift = 0;
  unsigned bits = 0;
};
Channel channel_of(std::uint32_t mask) {
  if (mask == 0) return {};
  const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
  return {shift, static_cast<unsigned>(std::popcount(mask))};
}
bool contiguous(std::uint32_t mask) {
  const std::uint32_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0;
}
// A channel's value widened or narrowed to 8 bits.
std::uint8_t channel_value(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const Channel c = channel_of(mask);
  const std::uint32_t v = (pixel & mask) >> c.shift;
  if (c.bits >= 8) return static_cast<std::uint8_t>(v >> (c.bits - 8));
  const std::uint32_t top = (1u << c.bits) - 1;
  return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

const char* mask_name(int i) {
  static const char* const names[] = {"red", "green", "blue", "alpha"};
  return names[i];
}

}  // namespace

BitmapDecode decode_bitmap(std::span<const std::uint8_t> file) {
  const std::uint64_t file_size = file.size();
  if (file_size < FILE_HEADER_BYTES)
    return reject("file is %llu bytes, shorter than the 14-byte file header",
                  static_cast<unsigned long long>(file_size));
  if (u16(file, 0) != BMP_SIGNATURE) return reject("not a BMP file (no \"BM\" signature)");
  if (file_size > MAX_BITMAP_FILE_BYTES)
    return reject("file is %llu bytes, larger than the %llu allowed", static_cast<unsigned long long>(file_size),
                  static_cast<unsigned long long>(MAX_BITMAP_FILE_BYTES));
  if (file_size < FILE_HEADER_BYTES + 4) return reject("bitmap header cut short");

  const std::uint32_t off_bits = u32(file, 10);
  const std::uint32_t header_size = u32(file, 14);
  if (!supported_header_size(header_size))
    return reject("unsupported bitmap header size %lu (12, 40, 52, 56, 108 or 124 expected)",
                  static_cast<unsigned long>(header_size));
  if (file_size < FILE_HEADER_BYTES + header_size)
    return reject("bitmap header cut short: %lu-byte header, file is %llu bytes",
                  static_cast<unsigned long>(header_size), static_cast<unsigned long long>(file_size));

  const bool core = header_size == CORE_HEADER_BYTES;
  std::int64_t width, height;
  std::uint16_t planes, bit_count;
  std::uint32_t compression = BI_RGB, colors_used = 0;
  if (core) {
    width = u16(file, 18);
    height = u16(file, 20);
    planes = u16(file, 22);
    bit_count = u16(file, 24);
  } else {
    width = static_cast<std::int32_t>(u32(file, 18));
    height = static_cast<std::int32_t>(u32(file, 22));
    planes = u16(file, 26);
    bit_count = u16(file, 28);
    compression = u32(file, 30);
    colors_used = u32(file, 46);
  }

  if (planes != 1) return reject("%u planes, must be 1", static_cast<unsigned>(planes));
  if (width <= 0) return reject("width %lld is not positive", static_cast<long long>(width));
  if (height == 0) return reject("height is 0");
  if (height == std::numeric_limits<std::int32_t>::min())
    return reject("height %lld has no positive counterpart", static_cast<long long>(height));
  const bool top_down = height < 0;
  if (top_down) height = -height;

  const bool depth_ok = core ? (bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 24)
                             : (bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 16 ||
                                bit_count == 24 || bit_count == 32);
  if (!depth_ok) return reject("unsupported bit count %u", static_cast<unsigned>(bit_count));

  if (compression != BI_RGB && compression != BI_BITFIELDS) {
    if (top_down) return reject("top-down picture with compression %lu", static_cast<unsigned long>(compression));
    if (compression == BI_RLE8 || compression == BI_RLE4)
      return reject("RLE-compressed pictures are not supported");
    return reject("unsupported compression %lu", static_cast<unsigned long>(compression));
  }
  if (compression == BI_BITFIELDS && bit_count != 16 && bit_count != 32)
    return reject("BI_BITFIELDS with %u bits per pixel (16 or 32 expected)", static_cast<unsigned>(bit_count));
  if (colors_used > 256) return reject("colour count %lu above 256", static_cast<unsigned long>(colors_used));

  // Where each part begins, in 64 bits so that no sum can wrap.
  std::uint64_t pos = FILE_HEADER_BYTES + header_size;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == BI_BITFIELDS) {
    if (header_size == 40) {
      if (pos + 12 > file_size) return reject("BI_BITFIELDS masks cut short");
      for (int i = 0; i < 3; ++i) masks[i] = u32(file, static_cast<std::size_t>(pos) + 4 * i);
      pos += 12;
    } else {
      for (int i = 0; i < 3; ++i) masks[i] = u32(file, FILE_HEADER_BYTES + 40 + 4 * i);
      if (header_size >= 56) masks[3] = u32(file, FILE_HEADER_BYTES + 52);
    }
    const std::uint64_t pixel_range = bit_count == 32 ? 0xFFFFFFFFull : 0xFFFFull;
    for (int i = 0; i < 4; ++i) {
      if (masks[i] == 0) {
        if (i == 3) continue;  // no alpha channel
        return reject("BI_BITFIELDS %s mask is zero", mask_name(i));
      }
      if (masks[i] > pixel_range)
        return reject("BI_BITFIELDS %s mask 0x%08lx is wider than a %u-bit pixel", mask_name(i),
                      static_cast<unsigned long>(masks[i]), static_cast<unsigned>(bit_count));
      if (!contiguous(masks[i]))
        return reject("BI_BITFIELDS %s mask 0x%08lx is not one run of bits", mask_name(i),
                      static_cast<unsigned long>(masks[i]));
      for (int j = 0; j < i; ++j)
        if (masks[i] & masks[j]) return reject("BI_BITFIELDS %s and %s masks overlap", mask_name(j), mask_name(i));
    }
  } else if (bit_count == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bit_count == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  const std::uint64_t headers_end = pos;

  std::vector<RGBQUAD> colors;
  if (bit_count <= 8) {
    std::uint32_t entries = colors_used != 0 ? colors_used : (1u << bit_count);
    const std::uint64_t entry_bytes = core ? 3 : 4;
    // A core header cannot say how many colours it has; writers that store
    // fewer than 2^bits say so only through where the pixels begin.
    if (core && off_bits >= pos && (off_bits - pos) / entry_bytes < entries)
      entries = static_cast<std::uint32_t>((off_bits - pos) / entry_bytes);
    if (pos + entries * entry_bytes > file_size)
      return reject("colour table of %lu entries runs past the end of the file",
                    static_cast<unsigned long>(entries));
    colors.assign(std::size_t{1} << bit_count, RGBQUAD{0, 0, 0, 0});
    const std::uint32_t kept = std::min<std::uint32_t>(entries, 1u << bit_count);
    for (std::uint32_t i = 0; i < kept; ++i) {
      const std::size_t at = static_cast<std::size_t>(pos + i * entry_bytes);
      colors[i] = RGBQUAD{file[at], file[at + 1], file[at + 2], 0};
    }
    pos += entries * entry_bytes;
  }

  if (off_bits >= file_size)
    return reject("pixel data offset %lu lies past the end of the file (%llu bytes)",
                  static_cast<unsigned long>(off_bits), static_cast<unsigned long long>(file_size));
  if (off_bits < headers_end)
    return reject("pixel data offset %lu lies inside the headers (which end at %llu)",
                  static_cast<unsigned long>(off_bits), static_cast<unsigned long long>(headers_end));
  if (off_bits < pos)
    return reject("pixel data offset %lu lies inside the colour table (which ends at %llu)",
                  static_cast<unsigned long>(off_bits), static_cast<unsigned long long>(pos));

  // Width is below 2^31 and the depth at most 32, so a row's bits fit easily;
  // the whole picture may not, whence the overflow test.
  const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * bit_count;
  const std::uint64_t stride = (row_bits + 31) / 32 * 4;
  const std::uint64_t row_bytes = (row_bits + 7) / 8;
  std::uint64_t total;
  if (__builtin_mul_overflow(stride, static_cast<std::uint64_t>(height), &total) ||
      total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return reject("picture of %lld x %lld at %u bits is too large", static_cast<long long>(width),
                  static_cast<long long>(height), static_cast<unsigned>(bit_count));
  // The last row's padding may be missing from the file; its pixels may not.
  const std::uint64_t needed = total - stride + row_bytes;
  const std::uint64_t available = file_size - off_bits;
  if (needed > available)
    return reject("pixel data cut short: %lld x %lld at %u bits needs %llu bytes, the file holds %llu",
                  static_cast<long long>(width), static_cast<long long>(height), static_cast<unsigned>(bit_count),
                  static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available));

  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->width = static_cast<std::int32_t>(width);
  bitmap->height = static_cast<std::int32_t>(height);
  bitmap->bits_per_pixel = bit_count;
  bitmap->stride = static_cast<std::int32_t>(stride);
  bitmap->top_down = top_down;
  bitmap->colors = std::move(colors);
  const std::uint8_t* src = file.data() + off_bits;
  const std::size_t copy = static_cast<std::size_t>(std::min(total, available));
  bitmap->pixels.reserve(static_cast<std::size_t>(total));
  bitmap->pixels.assign(src, src + copy);
  bitmap->pixels.resize(static_cast<std::size_t>(total), 0);  // a last row without its padding

  if (bit_count == 32 && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) {
    // Repack to blue, green, red, alpha so that every 32-bit bitmap reads alike.
    for (std::int64_t row = 0; row < height; ++row) {
      std::uint8_t* p = bitmap->pixels.data() + row * stride;
      for (std::int64_t x = 0; x < width; ++x, p += 4) {
        const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        p[0] = channel_value(v, masks[2]);
        p[1] = channel_value(v, masks[1]);
        p[2] = channel_value(v, masks[0]);
        p[3] = channel_value(v, masks[3]);
      }
    }
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  for (int i = 0; i < 3; ++i) bitmap->masks[i] = masks[i];
  return BitmapDecode{std::move(bitmap), {}};
}

BitmapDecode load_bitmap_file(const char* path) {
  const PictureFile file = OpenPictureFile(path);
  if (!file.is_open()) return BitmapDecode{nullptr, file.error()};
  const std::uint64_t size = file.size();
  if (size > MAX_BITMAP_FILE_BYTES)
    return BitmapDecode{nullptr, file.shown() + ": file is " + std::to_string(size) + " bytes, larger than the " +
                                     std::to_string(MAX_BITMAP_FILE_BYTES) + " allowed"};
  // Read into a buffer kept between calls: fresh pages for every picture cost
  // far more than the decoding. (Mapping the file would save the copy, but a
  // file cut short while mapped would kill the process.)
  static thread_local std::vector<std::uint8_t> scratch;
  constexpr std::size_t KEEP_BYTES = 16u << 20;
  scratch.resize(static_cast<std::size_t>(size));
  // A file that shrank since its size was taken decodes from what was read.
  const std::size_t got = file.read_head(scratch.data(), scratch.size());
  BitmapDecode result = decode_bitmap(std::span<const std::uint8_t>(scratch.data(), got));
  // A picture named relatively says which file it turned out to be.
  if (!result.bitmap && file.shown() != path) result.error = file.shown() + ": " + result.error;
  if (scratch.capacity() > KEEP_BYTES) std::vector<std::uint8_t>().swap(scratch);
  return result;
}

RGBQUAD bitmap_pixel(const BitmapObject& bitmap, std::int32_t x, std::int32_t y) {
  const RGBQUAD black{0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return black;
  const std::int64_t row = bitmap.top_down ? y : bitmap.height - 1 - y;
  const std::size_t base = static_cast<std::size_t>(row * bitmap.stride);
  const std::uint8_t* p = bitmap.pixels.data() + base;
  auto palette = [&](std::size_t index) { return index < bitmap.colors.size() ? bitmap.colors[index] : black; };
  switch (bitmap.bits_per_pixel) {
    case 1:
    case 4:
    case 8: return palette(palette_index(p, bitmap.bits_per_pixel, x));
    case 16: {
      const std::uint32_t v = static_cast<std::uint32_t>(p[2 * x] | (p[2 * x + 1] << 8));
      return RGBQUAD{channel_value(v, bitmap.masks[2]), channel_value(v, bitmap.masks[1]),
                     channel_value(v, bitmap.masks[0]), 0};
    }
    case 24: return RGBQUAD{p[3 * x], p[3 * x + 1], p[3 * x + 2], 0};
    case 32: return RGBQUAD{p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]};
    default: return black;
  }
}

}  // namespace detail
}  // namespace platform
