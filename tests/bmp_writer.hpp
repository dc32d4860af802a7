// SPDX-License-Identifier: MIT
// A small BMP writer for tests: builds the bytes of a file field by field, so a
// test can make any well-formed picture and then break exactly one field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace bmptest {

struct BmpPicture {
  std::int32_t width = 2;
  std::int32_t height = 2;  // negative: top-down
  std::uint16_t bits = 24;
  std::uint32_t header_size = 40;  // 12, 40, 52, 56, 108, 124
  std::uint32_t compression = 0;
  std::uint16_t planes = 1;
  std::uint32_t colors_used = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB entries written to the colour table
  std::uint32_t masks[4] = {0, 0, 0, 0};  // written for BI_BITFIELDS (after a 40-byte header, or in it)
  std::uint32_t size_image = 0;
  // Pixel rows exactly as stored (each already padded), in file order.
  std::vector<std::uint8_t> pixels;
};

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::size_t stride_of(std::int32_t width, int bits) {
  return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
}

// The file: 14-byte file header, info header, masks (40-byte header with
// BI_BITFIELDS), colour table, pixels; bfOffBits points at the pixels.
inline std::vector<std::uint8_t> make_bmp(const BmpPicture& s) {
  const bool core = s.header_size == 12;
  const bool masks_after = s.compression == 3 && s.header_size == 40;
  const std::size_t entry = core ? 3 : 4;
  const std::size_t offset = 14 + s.header_size + (masks_after ? 12 : 0) + s.palette.size() * entry;
  std::vector<std::uint8_t> b(offset + s.pixels.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(offset));
  put32(b, 14, s.header_size);
  if (core) {
    put16(b, 18, static_cast<std::uint32_t>(s.width));
    put16(b, 20, static_cast<std::uint32_t>(s.height));
    put16(b, 22, s.planes);
    put16(b, 24, s.bits);
  } else {
    put32(b, 18, static_cast<std::uint32_t>(s.width));
    put32(b, 22, static_cast<std::uint32_t>(s.height));
    put16(b, 26, s.planes);
    put16(b, 28, s.bits);
    put32(b, 30, s.compression);
    put32(b, 34, s.size_image);
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, s.colors_used);
    if (s.header_size >= 52)
      for (int i = 0; i < 3; ++i) put32(b, 54 + 4 * i, s.masks[i]);
    if (s.header_size >= 56) put32(b, 66, s.masks[3]);
  }
  std::size_t at = 14 + s.header_size;
  if (masks_after) {
    for (int i = 0; i < 3; ++i) put32(b, at + 4 * i, s.masks[i]);
    at += 12;
  }
  for (std::uint32_t c : s.palette) {
    b[at] = static_cast<std::uint8_t>(c);
    b[at + 1] = static_cast<std::uint8_t>(c >> 8);
    b[at + 2] = static_cast<std::uint8_t>(c >> 16);
    at += entry;
  }
  std::copy(s.pixels.begin(), s.pixels.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// A 24-bit picture whose pixel at (x, row) in file order is (blue, green, red) =
// (x + 16 * row, 0x80 + x, 0xC0 + row), padding bytes 0xEE so stray reads show.
inline BmpPicture rgb24(std::int32_t width, std::int32_t height) {
  BmpPicture s;
  s.width = width;
  s.height = height;
  s.bits = 24;
  const std::int32_t rows = height < 0 ? -height : height;
  const std::size_t stride = stride_of(width, 24);
  s.pixels.assign(stride * rows, 0xEE);
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &s.pixels[r * stride + 3 * x];
      p[0] = static_cast<std::uint8_t>(x + 16 * r);
      p[1] = static_cast<std::uint8_t>(0x80 + x);
      p[2] = static_cast<std::uint8_t>(0xC0 + r);
    }
  return s;
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether this process is the child of a death test that runs the test again
// from its start (googletest's "threadsafe" style).
inline bool death_test_child() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string args{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return args.find("--gtest_internal_run_death_test") != std::string::npos;
}

// A fresh directory for one test program's files, removed with everything in
// it when the program ends. A death test's child, which ends without clean-up,
// uses its parent's directory, which the parent removes.
inline std::string temp_dir(const char* name) {
  static struct Made {
    std::vector<std::filesystem::path> dirs;
    ~Made() {
      std::error_code ec;
      for (const auto& dir : dirs) std::filesystem::remove_all(dir, ec);
    }
  } made;
  static const bool child = death_test_child();
  const auto dir = std::filesystem::temp_directory_path() /
                   (std::string("clouds-") + name + "-" + std::to_string(child ? ::getppid() : ::getpid()));
  if (std::filesystem::create_directories(dir) && !child) made.dirs.push_back(dir);
  return dir.string();
}

}  // namespace bmptest
