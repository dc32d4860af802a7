// SPDX-License-Identifier: MIT
// Fuzzes GETBMPDEPTH on a real file (each input becomes the file's contents)
// and LoadImageA on the same file. The depth must be exactly the header's bit
// count for a file with the signature, an info header and room for both
// headers, and 0 for every other file; when the picture also loads, its
// bitmap must have that depth, as the texture loader relies on it.
#include <cstdint>

#include "framework/texture/bmp_texture.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/bitmap_file.hpp"
#include "platform/win32.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file;
  const std::string& path = file.write({data, size});

  const bool signed_bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
  const bool core = size >= 18 && data[14] == 12 && data[15] == 0 && data[16] == 0 && data[17] == 0;
  const std::int32_t header_depth = size >= 54 ? data[28] | (data[29] << 8) : 0;
  const std::int32_t expected = signed_bmp && !core && size >= 54 ? header_depth : 0;
  const std::int32_t depth = framework::GETBMPDEPTH(path.c_str());
  FUZZ_CHECK(depth == expected);

  namespace p = platform;
  const p::HANDLE bitmap = p::LoadImageA(p::GetModuleHandleA(nullptr), path.c_str(), p::IMAGE_BITMAP, 0, 0,
                                         p::LR_CREATEDIBSECTION | p::LR_LOADTRANSPARENT | p::LR_LOADFROMFILE);
  if (bitmap == 0) {
    FUZZ_CHECK(!p::LastImageLoadError().empty());
    return 0;
  }
  p::BITMAP bm{};
  FUZZ_CHECK(p::GetObjectA(bitmap, p::BITMAP_RECORD_SIZE, &bm) == p::BITMAP_RECORD_SIZE);
  FUZZ_CHECK(signed_bmp);
  if (!core) FUZZ_CHECK(bm.bmBitsPixel == depth);
  FUZZ_CHECK(bm.bmWidth > 0 && bm.bmHeight > 0 && bm.bmBits != nullptr && bm.bmPlanes == 1);
  p::DeleteObject(bitmap);
  return 0;
}
