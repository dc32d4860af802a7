// SPDX-License-Identifier: MIT
// Writes the fuzz targets' seed inputs into <dir>/<target>/ (committed under
// fuzz/corpus/; `cmake --build <dir> --target fuzz_corpus` writes them anew):
// small BMP pictures of every depth, header size and row order the decoder
// reads (and RLE, which it refuses), the same pictures behind a colour key for
// the region path, pictures for the scan as the scan target reads them, driver
// version strings, and command lines. The same bytes every time.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "bmp_writer.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using bmptest::BmpPicture;

constexpr std::uint32_t MAGENTA = 0xFF00FF;  // the image buttons' colour key

// Pixel (x, y) of every seed picture, y from the top: magenta on a checkerboard
// of a few other colours, so the region path sees transparent and opaque runs.
std::uint32_t colour(int x, int y) {
  static const std::uint32_t others[] = {0x3060C0, 0xFFFFFF, 0x000000, 0xFF01FF};
  return (x + y) % 3 == 0 ? MAGENTA : others[(x + 2 * y) % 4];
}

void put_pixel(Bytes& row, int x, int bits, std::uint32_t value) {
  switch (bits) {
    case 1: row[x / 8] |= static_cast<std::uint8_t>((value & 1) << (7 - x % 8)); break;
    case 4: row[x / 2] |= static_cast<std::uint8_t>((value & 15) << (x % 2 ? 0 : 4)); break;
    case 8: row[x] = static_cast<std::uint8_t>(value); break;
    case 16: bmptest::put16(row, 2 * static_cast<std::size_t>(x), value); break;
    case 24:
      row[3 * x] = static_cast<std::uint8_t>(value);
      row[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
      break;
    case 32: bmptest::put32(row, 4 * static_cast<std::size_t>(x), value | 0x80000000u); break;
  }
}

// A 5 x 3 picture (odd width: most depths pad their rows).
BmpPicture picture(int bits, std::uint32_t header_size, bool top_down, bool bitfields) {
  const int w = 5, h = 3;
  BmpPicture s;
  s.width = w;
  s.height = top_down ? -h : h;
  s.bits = static_cast<std::uint16_t>(bits);
  s.header_size = header_size;
  if (bits <= 8) {
    // A core header cannot say how many colours it has: it has all 256.
    const std::size_t entries = bits == 1 ? 2 : bits == 4 ? 16 : header_size == 12 ? 256 : 5;
    s.palette = {MAGENTA, 0x3060C0, 0xFFFFFF, 0x000000, 0xFF01FF};
    s.palette.resize(entries, 0x808080);
    if (bits == 8 && header_size != 12) s.colors_used = static_cast<std::uint32_t>(entries);
  }
  if (bitfields) {
    s.compression = 3;
    if (bits == 16)
      s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
    else
      s.masks[0] = 0x0000FF00, s.masks[1] = 0x00FF0000, s.masks[2] = 0xFF000000, s.masks[3] = 0x000000FF;
  }
  const std::size_t stride = bmptest::stride_of(w, bits);
  for (int row = 0; row < h; ++row) {
    const int y = top_down ? row : h - 1 - row;
    Bytes line(stride, 0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = colour(x, y);
      const std::uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      std::uint32_t v = c;
      if (bits <= 8) {
        v = 0;
        for (std::size_t i = 0; i < s.palette.size(); ++i)
          if (s.palette[i] == c) {
            v = static_cast<std::uint32_t>(i);
            break;
          }
        if (bits == 1 && v > 1) v = 1;
      } else if (bits == 16) {
        v = bitfields ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                      : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      } else if (bits == 32 && bitfields) {
        v = (b << 24) | (g << 16) | (r << 8) | 0xFF;
      }
      put_pixel(line, x, bits, v);
    }
    s.pixels.insert(s.pixels.end(), line.begin(), line.end());
  }
  return s;
}

// An 8-bit RLE picture: two runs and an end of line per row, then the end.
BmpPicture rle8() {
  BmpPicture s = picture(8, 40, false, false);
  s.compression = 1;
  s.pixels = {3, 1, 2, 0, 0, 0, 3, 2, 2, 1, 0, 0, 5, 3, 0, 1};
  s.size_image = static_cast<std::uint32_t>(s.pixels.size());
  return s;
}

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> pictures() {
  std::vector<Seed> seeds;
  const char* order[] = {"bottomup", "topdown"};
  for (std::uint32_t header : {12u, 40u, 108u, 124u})
    for (int bits : {1, 4, 8, 16, 24, 32})
      for (bool top_down : {false, true}) {
        // The core header knows neither 16 nor 32 bits nor negative heights.
        if (header == 12 && (bits == 16 || bits == 32 || top_down)) continue;
        seeds.push_back(
            {"bmp" + std::to_string(bits) + "_header" + std::to_string(header) + "_" + order[top_down] + ".bmp",
             bmptest::make_bmp(picture(bits, header, top_down, false))});
      }
  for (std::uint32_t header : {40u, 124u})
    for (int bits : {16, 32})
      seeds.push_back({"bmp" + std::to_string(bits) + "_header" + std::to_string(header) + "_bitfields.bmp",
                       bmptest::make_bmp(picture(bits, header, false, true))});
  seeds.push_back({"bmp8_header40_rle8.bmp", bmptest::make_bmp(rle8())});
  return seeds;
}

// The scan target's input: width - 1, height - 1 (as the target reads them for
// pictures of up to 8192 pixels), the key (little-endian),
// the tolerance, then pixel bytes (red, green, blue) repeated over the picture.
Seed scan(std::string name, int w, int h, std::uint32_t key, std::uint8_t tolerance, Bytes pixels) {
  Bytes b = {static_cast<std::uint8_t>(w - 1), static_cast<std::uint8_t>(h - 1), 0, 0, 0, 0, tolerance};
  bmptest::put32(b, 2, key);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return {std::move(name), std::move(b)};
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The option parser's input: the arguments after the program's name, each
// ended by a zero byte but the last.
Bytes arguments(std::initializer_list<const char*> args) {
  Bytes b;
  for (const char* a : args) {
    if (!b.empty()) b.push_back(0);
    b.insert(b.end(), a, a + std::char_traits<char>::length(a));
  }
  return b;
}

void write_all(const fs::path& dir, const std::vector<Seed>& seeds) {
  fs::create_directories(dir);
  for (const Seed& s : seeds) bmptest::write_file((dir / s.name).string(), s.bytes);
  std::printf("%zu seeds in %s\n", seeds.size(), dir.string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  const std::vector<Seed> bmps = pictures();
  write_all(root / "bmp_decode", bmps);
  write_all(root / "bmp_depth", bmps);

  // The region path's input: the key and the tolerance, then the file.
  std::vector<Seed> keyed;
  for (const Seed& s : bmps) {
    Bytes b = {0, 0, 0, 0, 1};
    bmptest::put32(b, 0, MAGENTA);
    b.insert(b.end(), s.bytes.begin(), s.bytes.end());
    keyed.push_back({s.name, std::move(b)});
  }
  write_all(root / "region_path", keyed);

  const Bytes stripes = {0, 0, 0, 0xFF, 0x00, 0xFF};  // opaque, transparent, ...
  write_all(root / "region_scan",
            {
                scan("checker_16x16", 16, 16, MAGENTA, 1, {0xFF, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30}),
                scan("stripes_128x64_4096_runs", 128, 64, MAGENTA, 1, stripes),
                scan("stripes_80x50_2000_runs", 80, 50, MAGENTA, 1, stripes),
                scan("stripes_64x63_2016_runs", 64, 63, MAGENTA, 1, stripes),
                scan("opaque_7x5", 7, 5, MAGENTA, 1, {0x01, 0x02, 0x03}),
                scan("transparent_7x5", 7, 5, MAGENTA, 1, {0xFF, 0x01, 0xFF}),
                scan("tolerance_one_sided", 9, 4, 0x1E140A, 5, {15, 25, 35, 9, 20, 30, 10, 20, 30}),
                scan("tolerance_clamped", 5, 5, 0xFAFAFA, 10, {255, 255, 255, 249, 250, 250}),
                scan("high_byte_ignored", 6, 2, 0x7F00FF00, 0, {0x00, 0xFF, 0x00, 0x01, 0xFF, 0x00}),
            });

  std::vector<Seed> versions;
  int n = 0;
  for (const char* v : {"4.6.0 build 53", "3.3 (Core Profile) 23.1", "OpenGL ES 3.2 build 7", "2.1 build 7.0",
                        "1.5.0", "1.1.0", "4.10", "10.0", "", "1.", ".5", "1.x 2.0", "12345678901.2",
                        "4.5 (Compatibility Profile) Mesa 22.3.6", "2147483647.9", "2147483648.1"})
    versions.push_back({"version" + std::to_string(n++), text(v)});
  write_all(root / "gl_version", versions);

  std::vector<Seed> commands;
  n = 0;
  for (const Bytes& b :
       {arguments({"--windowed"}), arguments({"--fullscreen"}), arguments({"--frames", "5"}),
        arguments({"--frames=12", "--windowed"}), arguments({"--seed", "4294967295", "--seamless"}),
        arguments({"--export-clouds", "/tmp/clouds", "--cloud-size", "64"}),
        arguments({"--headless", "--frames", "3", "--screenshot", "last.png", "--size", "1024x768"}),
        arguments({"--benchmark", "10", "--verbose"}), arguments({"--fps", "--windowed"}), arguments({"--help"}),
        arguments({"--version"}), arguments({"--frames", "0"}), arguments({"--frames", "0x10"}),
        arguments({"--windowed", "--fullscreen"}), arguments({"--cloud-size", "64"}),
        arguments({"--size", "10x10"}), arguments({"--bogus"}), arguments({"-h"}), arguments({""})})
    commands.push_back({"command" + std::to_string(n++), b});
  write_all(root / "options", commands);
  return 0;
}
