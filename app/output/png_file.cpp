// SPDX-License-Identifier: MIT
// PNG files written whole or not at all (see png_file.hpp).
#include "app/output/png_file.hpp"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/output/deflate_part.hpp"
#include "app/output/output_file.hpp"
#include "platform/picture_files.hpp"

namespace app {

namespace {

// libpng reports an error by a longjmp back to encode_rows; its message is
// kept here for the caller.
struct Encoder {
  std::string* out;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  auto* e = static_cast<Encoder*>(png_get_error_ptr(png));
  e->error = message ? message : "libpng error";
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}
void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* e = static_cast<Encoder*>(png_get_io_ptr(png));
  e->out->append(reinterpret_cast<const char*>(data), length);
}
void on_flush(png_structp) {}

// What libpng is told of a picture's rows.
struct RowsLayout {
  std::int32_t width, height;
  int bit_depth, colour_type;
  std::int32_t level;  // zlib level, -1 the default
};

// The encoder's work where a longjmp may land: no C++ object with a
// destructor lives in this frame.
bool encode_rows(png_structp png, png_infop info, const RowsLayout& p, png_text* text, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bit_depth,
               p.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Measured on the three cloud pictures of a sky against libpng's defaults
  // (every filter tried on each row, zlib level 6, Z_FILTERED): the "up"
  // filter alone with zlib's default strategy at level 5 writes files 1.10
  // times as large at 8192 in a quarter of the time (level 4: 1.19 times, too
  // large; level 6: 1.01 times in 0.45 of the time); the other filters and
  // strategies were larger at the same speed or slower.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, p.level >= 0 ? p.level : PNG_DEFAULT_LEVEL);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  if (text) png_set_text(png, info, text, 1);
  png_set_write_fn(png, png_get_error_ptr(png), on_write, on_flush);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The PNG file of ROWS as LAYOUT says, with the text KEY (none if empty) and
// VALUE, into OUT; "" or why not.
std::string encode_file(const RowsLayout& layout, std::string key, std::string value, png_bytep* rows,
                        std::string& OUT) {
  OUT.clear();
  Encoder encoder{&OUT, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_error, on_warning);
  if (!png) return "cannot start the PNG encoder";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "cannot start the PNG encoder";
  }
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = key.data();
  text.text = value.data();
  text.text_length = value.size();
  const bool done = encode_rows(png, info, layout, key.empty() ? nullptr : &text, rows);
  png_destroy_write_struct(&png, &info);
  if (!done) {
    OUT.clear();
    return encoder.error;
  }
  return {};
}

}  // namespace

std::string png_encode(const PngPicture& PICTURE, std::string& OUT) {
  const std::size_t stride = static_cast<std::size_t>(PICTURE.width) * PICTURE.channels;
  std::vector<png_bytep> rows(static_cast<std::size_t>(PICTURE.height));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t from = PICTURE.bottom_up ? rows.size() - 1 - r : r;
    rows[r] = const_cast<png_bytep>(PICTURE.pixels.data() + from * stride);
  }
  const RowsLayout layout{PICTURE.width, PICTURE.height, 8,
                          PICTURE.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PICTURE.level};
  return encode_file(layout, PICTURE.text_key, PICTURE.text, rows.data(), OUT);
}

namespace {

// Raw bytes wanted in one part (see png_part_count).
constexpr std::size_t PART_BYTES = std::size_t{1} << 20;
std::int32_t level_of(const PngPicture& p) { return p.level >= 0 ? p.level : PNG_DEFAULT_LEVEL; }

// The libdeflate level that takes the place of each zlib level: the fastest
// whose files stay within 1.05 times zlib's at that level. Measured on the
// "up"-filtered rows of cloud pictures in each mode at 2048 and 8192, against
// zlib's single stream (bytes, time): at 5, libdeflate's 5 writes 1.00 to
// 1.013 times the bytes in 0.55 to 0.6 of the time (its 3 and 4, faster, come
// to 1.08 at 8192); at 1 to 3 its 1 writes 0.80 to 1.005 times them in a
// half to a third of the time; at 6 its 6 came to 1.051 at 1024, its 7 to
// 0.99 in nine tenths of the time; at 9, its 10 writes 0.91 to 0.93 times
// them in a third to a quarter.
constexpr std::array<int, 10> DEFLATE_LEVEL = {0, 1, 1, 1, 4, 5, 7, 7, 8, 10};

std::size_t stride_of(const PngPicture& p) { return static_cast<std::size_t>(p.width) * p.channels; }

std::int32_t rows_per_part(const PngPicture& p) {
  return static_cast<std::int32_t>(std::max<std::size_t>(1, PART_BYTES / (stride_of(p) + 1)));
}

const std::uint8_t* row_of(const PngPicture& p, std::int32_t r) {
  const std::int32_t from = p.bottom_up ? p.height - 1 - r : r;
  return p.pixels.data() + static_cast<std::size_t>(from) * stride_of(p);
}

// Rows FIRST..LAST - 1 as the stream holds them, in OUT (resized to them):
// each with the "up" filter (the first row of the picture has nothing above
// it and stays as it is). An OUT kept from rows as many is written only once.
void filter_rows(const PngPicture& p, std::int32_t first, std::int32_t last, std::vector<std::uint8_t>& out) {
  const std::size_t stride = stride_of(p);
  out.resize(static_cast<std::size_t>(last - first) * (stride + 1));
  std::uint8_t* to = out.data();
  for (std::int32_t r = first; r < last; ++r) {
    *to++ = PNG_FILTER_VALUE_UP;
    const std::uint8_t* row = row_of(p, r);
    if (r == 0) {
      std::memcpy(to, row, stride);
    } else {
      const std::uint8_t* above = row_of(p, r - 1);
      for (std::size_t i = 0; i < stride; ++i) to[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    to += stride;
  }
}

void put32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

// Ends the chunk that starts at byte AT of OUT (its length still a
// placeholder): sets the length and appends the CRC of type and data.
void close_chunk(std::string& out, std::size_t at) {
  const std::size_t length = out.size() - at - 8;
  const std::uint32_t n = static_cast<std::uint32_t>(length);
  out[at] = static_cast<char>(n >> 24);
  out[at + 1] = static_cast<char>(n >> 16);
  out[at + 2] = static_cast<char>(n >> 8);
  out[at + 3] = static_cast<char>(n);
  // libdeflate's checksums: the same values as zlib's, several times as fast.
  const std::uint32_t crc = libdeflate_crc32(0, out.data() + at + 4, length + 4);
  put32(out, static_cast<std::uint32_t>(crc));
}

std::size_t open_chunk(std::string& out, const char* type) {
  const std::size_t at = out.size();
  out.append(4, '\0');
  out.append(type, 4);
  return at;
}

void add_chunk(std::string& out, const char* type, std::string_view data) {
  const std::size_t at = open_chunk(out, type);
  out.append(data);
  close_chunk(out, at);
}

// The zlib stream's two opening bytes as zlib writes them for LEVEL: a 32 KiB
// window and the level's class.
std::string zlib_header(std::int32_t level) {
  const unsigned level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (level_class << 6);
  header += 31 - header % 31;
  return {static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}

// Rows FIRST.. (RAW, filtered) deflated by zlib, primed with the window of
// the rows before them and ended by a sync flush (or finished, when FINAL):
// the parts of files as version 1.1.0 wrote them, byte for byte.
std::string zlib_part(const PngPicture& p, std::int32_t first, const std::vector<std::uint8_t>& raw, bool final,
                      std::string& out) {
  constexpr std::size_t WINDOW = 32768;
  std::vector<std::uint8_t> before;
  const std::int32_t window_rows = static_cast<std::int32_t>((WINDOW + stride_of(p)) / (stride_of(p) + 1));
  filter_rows(p, std::max(0, first - window_rows), first, before);
  z_stream z{};
  if (deflateInit2(&z, level_of(p), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return "cannot start the PNG encoder";
  if (!before.empty()) {
    const std::size_t n = std::min(before.size(), WINDOW);
    deflateSetDictionary(&z, before.data() + before.size() - n, static_cast<uInt>(n));
  }
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  int status = Z_OK;
  do {
    char buffer[65536];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
    if (status == Z_STREAM_ERROR) break;
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0 || (final && status != Z_STREAM_END));
  deflateEnd(&z);
  if (status == Z_STREAM_ERROR || (final && status != Z_STREAM_END)) return "the PNG encoder failed";
  return {};
}

}  // namespace

std::int32_t png_part_count(const PngPicture& PICTURE) {
  if (PICTURE.height <= 0) return 1;
  const std::int32_t rows = rows_per_part(PICTURE);
  return (PICTURE.height + rows - 1) / rows;
}

PngPart png_encode_part(const PngPicture& PICTURE, std::int32_t PART) {
  PngPart part;
  const std::int32_t count = png_part_count(PICTURE);
  const std::int32_t rows = rows_per_part(PICTURE);
  const std::int32_t first = std::min(PART * rows, PICTURE.height);
  const std::int32_t last = std::min(first + rows, PICTURE.height);
  const bool final = PART == count - 1;

  // Kept by the thread for its next part: new memory for every part's rows
  // cost page faults on each.
  thread_local std::vector<std::uint8_t> raw;
  filter_rows(PICTURE, first, last, raw);
  part.raw = raw.size();
  part.adler = libdeflate_adler32(1, raw.data(), raw.size());
  // Each part is deflated on its own by libdeflate, two to four times as fast
  // as zlib at the same size (DEFLATE_LEVEL); starting without the window of
  // the rows before costs a few hundred bytes a part.
  std::string& out = part.chunk;
  const std::size_t at = open_chunk(out, "IDAT");
  if (PART == 0) out += zlib_header(level_of(PICTURE));
  const std::string error =
      PICTURE.zlib_parts
          ? zlib_part(PICTURE, first, raw, final, out)
          : deflate_part(raw, DEFLATE_LEVEL[static_cast<std::size_t>(std::clamp(level_of(PICTURE), 0, 9))], final,
                         out);
  if (!error.empty()) {
    part.error = error;
    out.clear();
    return part;
  }
  close_chunk(out, at);
  return part;
}

std::string png_join(const PngPicture& PICTURE, std::span<const PngPart> PARTS, std::string& OUT) {
  OUT.clear();
  for (const PngPart& part : PARTS)
    if (!part.error.empty()) return part.error;
  std::size_t total = 64 + PICTURE.text_key.size() + PICTURE.text.size();
  for (const PngPart& part : PARTS) total += part.chunk.size();
  OUT.reserve(total);
  OUT.append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, static_cast<std::uint32_t>(PICTURE.width));
  put32(header, static_cast<std::uint32_t>(PICTURE.height));
  header += static_cast<char>(8);
  header += static_cast<char>(PICTURE.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA);
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  add_chunk(OUT, "IHDR", header);
  if (!PICTURE.text_key.empty()) add_chunk(OUT, "tEXt", PICTURE.text_key + '\0' + PICTURE.text);
  uLong adler = 1;
  for (const PngPart& part : PARTS) {
    OUT += part.chunk;
    adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.raw));
  }
  // The stream's checksum closes it, in an IDAT of its own.
  std::string check;
  put32(check, static_cast<std::uint32_t>(adler));
  add_chunk(OUT, "IDAT", check);
  add_chunk(OUT, "IEND", {});
  return {};
}

std::string write_png(std::FILE* FILE, const PngPicture& PICTURE) {
  std::string bytes;
  if (std::string error = png_encode(PICTURE, bytes); !error.empty()) return error;
  // A failed write needs no words here: the set reports the system's reason.
  std::fwrite(bytes.data(), 1, bytes.size(), FILE);
  return {};
}

std::string write_png(const std::string& PATH, const PngPicture& PICTURE) {
  OutputSet set;
  if (std::string error = set.add(PATH, [&](std::FILE* file) { return write_png(file, PICTURE); }); !error.empty())
    return error;
  return set.commit();
}

std::string read_png_text(const std::string& PATH, const std::string& KEY, std::string& TEXT, std::size_t LIMIT) {
  // Only a regular file is read, opened without waiting: a FIFO or a device
  // under the name would hold the program in open() or read() for ever.
  const platform::PictureFile file = platform::OpenRegularFile(PATH);
  if (!file.is_open()) return file.error();
  const std::string damaged = "'" + PATH + "' is a damaged PNG file";
  // The chunks are read one by one up to the first image data: a recipe is
  // written before it, and nothing of the picture needs decoding. Only the
  // head of a text chunk is read until its key is known, so a large chunk of
  // any kind costs nothing but a skip.
  unsigned char head[8];
  static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.read_head(head, 8) != 8 || std::memcmp(head, SIGNATURE, 8) != 0)
    return "'" + PATH + "' is not a PNG file";
  const std::string wanted = KEY + '\0';
  for (std::uint64_t at = 8;;) {
    unsigned char chunk[8];
    if (file.read_at(at, chunk, 8) != 8) return damaged;
    const std::uint32_t length = (std::uint32_t{chunk[0]} << 24) | (std::uint32_t{chunk[1]} << 16) |
                                 (std::uint32_t{chunk[2]} << 8) | chunk[3];
    const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
    if (type == "IDAT" || type == "IEND" || length > (1u << 24)) break;
    const std::uint64_t data = at + 8;
    if (data + length + 4 > file.size()) return damaged;
    at = data + length + 4;  // past the chunk's CRC
    if (type != "tEXt" || length < wanted.size()) continue;
    std::string key(wanted.size(), '\0');
    if (file.read_at(data, key.data(), key.size()) != key.size()) return damaged;
    if (key != wanted) continue;
    const std::size_t size = length - wanted.size();
    if (size > LIMIT)
      return "'" + PATH + "' holds a " + KEY + " text of " + std::to_string(size) + " bytes, more than the " +
             std::to_string(LIMIT) + " it may have";
    TEXT.assign(size, '\0');
    if (file.read_at(data + wanted.size(), TEXT.data(), size) != size) return damaged;
    return {};
  }
  return "'" + PATH + "' holds no " + KEY + " text";
}

std::string png_encode_grey16(const Grey16Picture& PICTURE, std::string& OUT) {
  OUT.clear();
  const std::size_t width = static_cast<std::size_t>(std::max(PICTURE.width, 0));
  const std::size_t height = static_cast<std::size_t>(std::max(PICTURE.height, 0));
  if (width == 0 || height == 0 || PICTURE.values.size() != width * height)
    return "the picture's values do not fill it";
  // PNG's samples are big-endian.
  std::vector<std::uint8_t> bytes(PICTURE.values.size() * 2);
  for (std::size_t k = 0; k < PICTURE.values.size(); ++k) {
    bytes[2 * k] = static_cast<std::uint8_t>(PICTURE.values[k] >> 8);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(PICTURE.values[k] & 0xFF);
  }
  std::vector<png_bytep> rows(height);
  for (std::size_t r = 0; r < height; ++r) rows[r] = bytes.data() + r * width * 2;
  const RowsLayout layout{PICTURE.width, PICTURE.height, 16, PNG_COLOR_TYPE_GRAY, PICTURE.level};
  return encode_file(layout, PICTURE.text_key, PICTURE.text, rows.data(), OUT);
}

}  // namespace app
