// PNG files written whole or not at all (see png_file.hpp).
#include "app/png_file.hpp"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/output_file.hpp"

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

// The encoder's work where a longjmp may land: no C++ object with a
// destructor lives in this frame.
bool encode_rows(png_structp png, png_infop info, const PNGPICTURE& p, png_text* text, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.WIDTH), static_cast<png_uint_32>(p.HEIGHT), 8,
               p.CHANNELS == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Measured on cloud pictures against libpng's defaults (every filter tried
  // on each row, zlib level 6, Z_FILTERED): the "up" filter alone with level
  // 4 and zlib's default strategy writes files 1.11 times as large in an
  // eighth of the time; other filters and strategies were larger or slower.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, p.LEVEL >= 0 ? p.LEVEL : PNGDEFAULTLEVEL);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  if (text) png_set_text(png, info, text, 1);
  png_set_write_fn(png, png_get_error_ptr(png), on_write, on_flush);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string PNGENCODE(const PNGPICTURE& PICTURE, std::string& OUT) {
  OUT.clear();
  Encoder encoder{&OUT, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_error, on_warning);
  if (!png) return "cannot start the PNG encoder";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "cannot start the PNG encoder";
  }
  const std::size_t stride = static_cast<std::size_t>(PICTURE.WIDTH) * PICTURE.CHANNELS;
  std::vector<png_bytep> rows(static_cast<std::size_t>(PICTURE.HEIGHT));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t from = PICTURE.BOTTOMUP ? rows.size() - 1 - r : r;
    rows[r] = const_cast<png_bytep>(PICTURE.PIXELS.data() + from * stride);
  }
  std::string key = PICTURE.TEXTKEY, value = PICTURE.TEXT;
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = key.data();
  text.text = value.data();
  text.text_length = value.size();
  const bool done = encode_rows(png, info, PICTURE, key.empty() ? nullptr : &text, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!done) {
    OUT.clear();
    return encoder.error;
  }
  return {};
}

std::string WRITEPNG(std::FILE* FILE, const PNGPICTURE& PICTURE) {
  std::string bytes;
  if (std::string error = PNGENCODE(PICTURE, bytes); !error.empty()) return error;
  // A failed write needs no words here: the set reports the system's reason.
  std::fwrite(bytes.data(), 1, bytes.size(), FILE);
  return {};
}

std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE) {
  OUTPUTSET set;
  if (std::string error = set.ADD(PATH, [&](std::FILE* file) { return WRITEPNG(file, PICTURE); });
      !error.empty())
    return error;
  return set.COMMIT();
}

std::string READPNGTEXT(const std::string& PATH, const std::string& KEY, std::string& TEXT) {
  std::FILE* file = std::fopen(PATH.c_str(), "rb");
  if (!file) return "cannot read '" + PATH + "': " + std::strerror(errno);
  // The chunks are read one by one up to the first image data: a recipe is
  // written before it, and nothing of the picture needs decoding.
  unsigned char head[8];
  static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::string why;
  bool found = false;
  if (std::fread(head, 1, 8, file) != 8 || std::memcmp(head, SIGNATURE, 8) != 0) {
    why = "'" + PATH + "' is not a PNG file";
  } else {
    for (;;) {
      unsigned char chunk[8];
      if (std::fread(chunk, 1, 8, file) != 8) {
        why = "'" + PATH + "' is a damaged PNG file";
        break;
      }
      const std::uint32_t length = (std::uint32_t{chunk[0]} << 24) | (std::uint32_t{chunk[1]} << 16) |
                                   (std::uint32_t{chunk[2]} << 8) | chunk[3];
      const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
      if (type == "IDAT" || type == "IEND" || length > (1u << 24)) break;
      std::string data(length, '\0');
      if (std::fread(data.data(), 1, length, file) != length || std::fseek(file, 4, SEEK_CUR) != 0) {
        why = "'" + PATH + "' is a damaged PNG file";
        break;
      }
      if (type == "tEXt" && data.size() > KEY.size() && data.compare(0, KEY.size(), KEY) == 0 &&
          data[KEY.size()] == '\0') {
        TEXT = data.substr(KEY.size() + 1);
        found = true;
        break;
      }
    }
  }
  std::fclose(file);
  if (found) return {};
  if (why.empty()) why = "'" + PATH + "' holds no " + KEY + " text";
  return why;
}

}  // namespace app
