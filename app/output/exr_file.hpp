// SPDX-License-Identifier: MIT
// Writing one-channel 32-bit float pictures as OpenEXR files, the format
// that image and 3D programs open for floating-point data: a grey channel
// "Y", losslessly compressed (ZIP), rows from the top, and a text attribute
// (the recipe that made it) when asked for. The file is made in memory, so
// that it goes into an output set (output_file.hpp) whole. Builds on
// Debian's OpenEXR library.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace app {

struct ExrPicture {
  std::int32_t width = 0, height = 0;
  std::span<const float> values;  // WIDTH * HEIGHT values, rows from the top
  std::string text_key, text;  // a string attribute KEY: TEXT when TEXTKEY is not empty
};

// The picture as the bytes of an OpenEXR file, into OUT. "" or the library's words.
std::string exr_encode(const ExrPicture& PICTURE, std::string& OUT);

}  // namespace app
