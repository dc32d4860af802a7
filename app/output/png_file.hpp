// SPDX-License-Identifier: MIT
// Writing 8-bit PNG pictures (RGB or RGBA), whole or not at all: through the
// output files' sets (output_file.hpp), so that a failure leaves no file and
// says the system's reason. Each picture may carry a text chunk (the recipe
// that made it), and the text can be read back. A large picture can also be
// encoded in parts on several threads at once: each part of its rows is
// filtered and compressed on its own, and
// the parts are joined into one zlib stream. Builds on libpng, zlib and
// libdeflate (deflate_part.hpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace app {

// The key of the tEXt chunk in which every PNG the program writes carries its
// recipe (app/demo/recipe.hpp).
inline constexpr const char* RECIPE_KEY = "clouds-recipe";

struct PngPicture {
  std::int32_t width = 0, height = 0;
  std::int32_t channels = 4;  // 3: RGB, 4: RGBA
  bool bottom_up = false;  // rows from the bottom (as glReadPixels gives them)
  std::span<const std::uint8_t> pixels;  // WIDTH * HEIGHT * CHANNELS bytes, rows without padding
  std::string text_key, text;  // a tEXt chunk KEY: TEXT when TEXTKEY is not empty (Latin-1)
  std::int32_t level = -1;  // zlib level 0..9; -1: PNG_DEFAULT_LEVEL
  // In parts: deflated by zlib as version 1.1.0 deflated them, for files made
  // again from its recipes byte for byte, instead of by libdeflate.
  bool zlib_parts = false;
};

// The compression level taken when a picture names none (see png_encode).
inline constexpr std::int32_t PNG_DEFAULT_LEVEL = 5;

// The picture as the bytes of a PNG file, into OUT. "" or libpng's words.
std::string png_encode(const PngPicture& PICTURE, std::string& OUT);

// One part of a picture encoded in parts: its rows as a whole IDAT chunk
// (the first part's data opens with the zlib header), and what joining
// needs of them. ERROR is "" or what went wrong.
struct PngPart {
  std::string chunk;
  std::uint32_t adler = 1;  // the Adler-32 of the part's filtered rows
  std::size_t raw = 0;  // how many bytes those are
  std::string error;
};

// How many parts png_encode_part splits the picture into: about a megabyte of
// rows each, so that the parts of a sky's three pictures keep two or more
// cores busy to the end. The number depends on the picture alone, never on
// the threads, so the file's bytes are always the same.
std::int32_t png_part_count(const PngPicture& PICTURE);

// Part PART of png_part_count(PICTURE): rows "up"-filtered and deflated at the
// picture's level, the last part finishing the stream; any thread.
PngPart png_encode_part(const PngPicture& PICTURE, std::int32_t PART);

// The PNG file of the picture from all its parts in order, into OUT: the same
// pixels and text as png_encode writes, in a few more bytes (each part ends on
// a byte boundary). "" or what went wrong in a part.
std::string png_join(const PngPicture& PICTURE, std::span<const PngPart> PARTS, std::string& OUT);

// A 16-bit grey picture, as a height map: WIDTH * HEIGHT values, rows from the top.
struct Grey16Picture {
  std::int32_t width = 0, height = 0;
  std::span<const std::uint16_t> values;
  std::string text_key, text;  // as PngPicture's
  std::int32_t level = -1;  // as PngPicture's
};

// The picture as the bytes of a 16-bit greyscale PNG file, into OUT. "" or libpng's words.
std::string png_encode_grey16(const Grey16Picture& PICTURE, std::string& OUT);

// Writes the picture into FILE, an OutputSet's stream. "" or libpng's words.
std::string write_png(std::FILE* FILE, const PngPicture& PICTURE);

// Writes the picture to PATH as a set of one file. Returns "" on success,
// else a sentence saying what went wrong (PATH is then untouched: no file,
// or the old one).
std::string write_png(const std::string& PATH, const PngPicture& PICTURE);

// The text of the tEXt chunk KEY in the PNG file PATH, a regular file. Returns
// "" and sets TEXT, or says why not: no such file, not a regular file, not a
// PNG file, no such chunk, a text longer than LIMIT bytes (none of it read).
std::string read_png_text(const std::string& PATH, const std::string& KEY, std::string& TEXT,
                          std::size_t LIMIT = std::size_t{1} << 24);

}  // namespace app
