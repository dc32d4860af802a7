// Writing 8-bit PNG pictures (RGB or RGBA), whole or not at all: through the
// output files' sets (output_file.hpp), so that a failure leaves no file and
// says the system's reason. Builds on libpng's simplified API.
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
  bool FAST = false;              // zlib's quickest setting: larger files written several times faster
};

// Writes the picture into FILE, an OUTPUTSET's stream. "" or libpng's words.
std::string WRITEPNG(std::FILE* FILE, const PNGPICTURE& PICTURE);

// Writes the picture to PATH as a set of one file. Returns "" on success,
// else a sentence saying what went wrong (PATH is then untouched: no file,
// or the old one).
std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE);

}  // namespace app
