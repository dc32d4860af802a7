// Writing 8-bit PNG pictures (RGB or RGBA), whole or not at all: through the
// output files' sets (output_file.hpp), so that a failure leaves no file and
// says the system's reason. Each picture may carry a text chunk (the recipe
// that made it), and the text can be read back. Builds on libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace app {

struct PNGPICTURE {
  std::int32_t WIDTH = 0, HEIGHT = 0;
  std::int32_t CHANNELS = 4;      // 3: RGB, 4: RGBA
  bool BOTTOMUP = false;          // rows from the bottom (as glReadPixels gives them)
  std::span<const std::uint8_t> PIXELS;  // WIDTH * HEIGHT * CHANNELS bytes, rows without padding
  std::string TEXTKEY, TEXT;      // a tEXt chunk KEY: TEXT when TEXTKEY is not empty (Latin-1)
  std::int32_t LEVEL = -1;        // zlib level 0..9; -1: PNGDEFAULTLEVEL
};

// The compression level taken when a picture names none (see PNGENCODE).
inline constexpr std::int32_t PNGDEFAULTLEVEL = 4;

// The picture as the bytes of a PNG file, into OUT. "" or libpng's words.
std::string PNGENCODE(const PNGPICTURE& PICTURE, std::string& OUT);

// Writes the picture into FILE, an OUTPUTSET's stream. "" or libpng's words.
std::string WRITEPNG(std::FILE* FILE, const PNGPICTURE& PICTURE);

// Writes the picture to PATH as a set of one file. Returns "" on success,
// else a sentence saying what went wrong (PATH is then untouched: no file,
// or the old one).
std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE);

// The text of the tEXt chunk KEY in the PNG file PATH. Returns "" and sets
// TEXT, or says why not: no such file, not a PNG file, no such chunk.
std::string READPNGTEXT(const std::string& PATH, const std::string& KEY, std::string& TEXT);

}  // namespace app
