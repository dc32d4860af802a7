// Writing 8-bit PNG pictures (RGB or RGBA) without ever leaving a half-written
// file: the picture goes to a temporary file in the same folder, which is
// renamed to its name only when complete. Each picture may carry a text
// chunk (the recipe that made it). Builds on libpng.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app {

struct PNGPICTURE {
  std::int32_t WIDTH = 0, HEIGHT = 0;
  std::int32_t CHANNELS = 4;      // 3: RGB, 4: RGBA
  bool BOTTOMUP = false;          // rows from the bottom (as glReadPixels gives them)
  std::span<const std::uint8_t> PIXELS;  // WIDTH * HEIGHT * CHANNELS bytes, rows without padding
  std::string TEXTKEY, TEXT;      // a tEXt chunk KEY: TEXT when TEXTKEY is not empty (Latin-1)
  std::int32_t LEVEL = -1;        // zlib level 0..9; -1: PNGDEFAULTLEVEL
};

// The compression level taken when a picture names none: the fastest whose
// files are about as small as zlib's default level makes them (see PNGENCODE).
inline constexpr std::int32_t PNGDEFAULTLEVEL = 4;

// The picture as the bytes of a PNG file. Returns "" on success, else what
// went wrong (OUT is then empty).
std::string PNGENCODE(const PNGPICTURE& PICTURE, std::string& OUT);

// Writes BYTES to PATH whole or not at all. Returns "" or what went wrong.
std::string WRITEWHOLEFILE(const std::string& PATH, std::span<const std::uint8_t> BYTES);

// The text of the tEXt chunk KEY in the PNG file PATH. Returns "" and sets
// TEXT, or says why not: no such file, not a PNG file, no such chunk.
std::string READPNGTEXT(const std::string& PATH, const std::string& KEY, std::string& TEXT);

// Writes the picture to PATH. Returns "" on success, else a sentence saying
// what went wrong (PATH is then untouched: no file, or the old one).
std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE);

// Whether a file can be made at PATH (its folder exists and takes new files);
// "" if so, else the reason. Checked before a run, so that a screenshot that
// could never be written is known before any window opens.
std::string CANWRITEFILE(const std::string& PATH);

}  // namespace app
