// SPDX-License-Identifier: MIT
// Textures from BMP files: the bit depth from the file's headers (GETBMPDEPTH),
// blue-green-red to red-green-blue in place (SWAPRGB), and a file into a new
// texture in one slot of TEXTUREID2 (TEXTURELOADID). Builds on the platform
// layer's picture loading (LoadImageA, GetObjectA) and the pixel-buffer texture
// helpers.
#pragma once

#include <cstdint>

namespace framework {

// The file's biBitCount, or 0 when the file is missing, is not a regular file
// (a directory, a FIFO, a device: none of these is opened), lacks the "BM"
// signature, has the 12-byte core header or is too short to hold both headers.
// A relative name is looked up as every picture is (the current folder, beside
// the executable, the installed data folder). Leaves no file open.
std::int32_t GETBMPDEPTH(const char* BMPFILE);

// Exchanges the first and third byte of each of SIZE contiguous 3-byte groups.
void SWAPRGB(std::uint8_t* DATA, std::int32_t SIZE);

// Loads BMPFILE into a new texture named in TEXTUREID2[NUM] (0..500), left bound
// with GL_TEXTURE_2D enabled. 24- and 32-bit pictures give the texture its
// image (and mipmaps when GL_MIN_FILTER asks for them); any other file leaves
// the texture without an image. A picture that cannot be found (the line names
// the folders looked in), is not a regular file, is not a BMP or cannot be read
// completely and safely is reported in one line on stderr.
void TEXTURELOADID(const char* BMPFILE, std::int32_t NUM);

}  // namespace framework
