// Writing 8-bit PNG pictures (RGB or RGBA) without ever leaving a half-written
// file: the picture goes to a temporary file in the same folder, which is
// renamed to its name only when complete. Builds on libpng's simplified API.
#pragma once

#include <cstdint>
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

// Writes the picture to PATH. Returns "" on success, else a sentence saying
// what went wrong (PATH is then untouched: no file, or the old one).
std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE);

// Whether a file can be made at PATH (its folder exists and takes new files);
// "" if so, else the reason. Checked before a run, so that a screenshot that
// could never be written is known before any window opens.
std::string CANWRITEFILE(const std::string& PATH);

// The two halves of writing any output whole or not at all. MAKETEMPORARY
// makes and opens (in FD) a hidden new file beside PATH and returns its name,
// or "" with ERROR saying why. PUBLISHTEMPORARY gives the complete file the
// permissions of any new file and renames it to PATH; "" or the reason (the
// temporary file is then gone).
std::string MAKETEMPORARY(const std::string& PATH, int& FD, std::string& ERROR);
std::string PUBLISHTEMPORARY(const std::string& TEMPORARY, const std::string& PATH);

}  // namespace app
