// SPDX-License-Identifier: MIT
// The generator of the demo's four scene pictures: floor tiles, rough rock,
// stone blocks with mortar and veined marble, each a 24-bit 256 x 256 BMP.
// Every picture tiles seamlessly (the scene repeats its textures), and the
// output is the same on every run, so the committed files can be regenerated
// byte for byte. Builds on the C++ standard library only.
//
// Usage: make_pictures <output directory>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// A fixed-seed generator so the pictures never change between builds.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

// Value noise on a lattice that wraps with the picture, summed over octaves,
// so that every octave tiles across the 256-pixel edge.
class TileNoise {
 public:
  explicit TileNoise(std::uint64_t seed) {
    Random rnd(seed);
    for (auto& v : lattice_) v = rnd.unit();
  }
  // One octave with `cells` lattice cells across the picture (a divisor of 256).
  double octave(double x, double y, int cells) const {
    const double fx = x / kSide * cells, fy = y / kSide * cells;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = smooth(fx - x0), ty = smooth(fy - y0);
    auto at = [&](int i, int j) {
      i = ((i % cells) + cells) % cells;
      j = ((j % cells) + cells) % cells;
      return lattice_[static_cast<std::size_t>(j * kLattice + i)];
    };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
  }
  // Fractal sum starting at `cells`, doubling per octave; result in 0..1.
  double fbm(double x, double y, int cells, int octaves, double gain = 0.5) const {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves && cells <= kLattice; ++o, cells *= 2, amp *= gain) {
      sum += amp * octave(x, y, cells);
      norm += amp;
    }
    return sum / norm;
  }

 private:
  static constexpr int kLattice = 256;
  std::vector<double> lattice_ = std::vector<double>(kLattice * kLattice);
};

using Picture = std::vector<Rgb>;  // row 0 is the picture's top row

Picture paint(const std::function<Rgb(int, int)>& pixel) {
  Picture pic(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) pic[static_cast<std::size_t>(y * kSide + x)] = pixel(x, y);
  return pic;
}

void put_le(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A plain bottom-up 24-bit BMP with a 40-byte info header; 256 pixels of
// three bytes make rows that need no padding.
bool write_bmp(const std::filesystem::path& path, const Picture& pic) {
  const std::uint32_t row = kSide * 3, image = row * kSide;
  std::vector<unsigned char> out;
  out.reserve(54 + image);
  out.push_back('B');
  out.push_back('M');
  put_le(out, 54 + image, 4);  // file size
  put_le(out, 0, 4);  // two reserved words
  put_le(out, 54, 4);  // offset of the pixels
  put_le(out, 40, 4);  // info header size
  put_le(out, kSide, 4);  // width
  put_le(out, kSide, 4);  // height (positive: bottom row first)
  put_le(out, 1, 2);  // planes
  put_le(out, 24, 2);  // bits per pixel
  put_le(out, 0, 4);  // no compression
  put_le(out, image, 4);
  put_le(out, 2835, 4);  // 72 dpi
  put_le(out, 2835, 4);
  put_le(out, 0, 4);
  put_le(out, 0, 4);
  auto byte = [](double v) { return static_cast<unsigned char>(std::lround(clamp01(v) * 255.0)); };
  for (int y = kSide - 1; y >= 0; --y)
    for (int x = 0; x < kSide; ++x) {
      const Rgb& c = pic[static_cast<std::size_t>(y * kSide + x)];
      out.push_back(byte(c.b));
      out.push_back(byte(c.g));
      out.push_back(byte(c.r));
    }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

// Light from the upper left on a height field, for relief without geometry.
double relief(const std::function<double(double, double)>& height, double x, double y, double strength) {
  const double dx = height(x + 1, y) - height(x - 1, y);
  const double dy = height(x, y + 1) - height(x, y - 1);
  return 1.0 - strength * (dx + dy);
}

// Glazed floor tiles, 4 x 4 per picture, terracotta and cream in a
// checkerboard, separated by grey grout; each tile slightly different.
Picture floor_tiles() {
  const TileNoise noise(11);
  Random rnd(12);
  std::array<double, 16> tone{};
  for (auto& t : tone) t = 0.9 + 0.12 * rnd.unit();
  const Rgb terracotta{0.72, 0.36, 0.22}, cream{0.90, 0.84, 0.70}, grout{0.42, 0.40, 0.38};
  return paint([&](int x, int y) {
    const int cell = 64, tx = x / cell, ty = y / cell;
    const int lx = x % cell, ly = y % cell;
    const double grain = noise.fbm(x, y, 16, 4);
    const int edge = std::min({lx, ly, cell - 1 - lx, cell - 1 - ly});
    if (edge < 2) return scale(grout, 0.85 + 0.3 * grain);
    Rgb base = ((tx + ty) % 2 == 0) ? terracotta : cream;
    base = scale(base, tone[static_cast<std::size_t>(ty * 4 + tx)] * (0.88 + 0.2 * grain));
    // A rounded rim: the glaze catches the light on the top and left edges.
    if (edge < 5) {
      const double rim = (5 - edge) / 3.0;
      const bool lit = (lx <= ly ? lx : ly) == edge && (lx < 5 || ly < 5);
      base = scale(base, lit ? 1.0 + 0.12 * rim : 1.0 - 0.18 * rim);
    }
    // A faint gloss streak across each tile.
    const double gloss = std::exp(-std::pow((lx - ly) / 10.0, 2)) * 0.06;
    return mix(base, Rgb{1, 1, 1}, gloss);
  });
}

// Rough rock: layered noise in grey-brown with dark cracks and lit relief.
Picture rough_rock() {
  const TileNoise noise(21), cracks(22), tint(23);
  auto height = [&](double x, double y) { return noise.fbm(x, y, 8, 6, 0.55); };
  const Rgb dark{0.48, 0.44, 0.40}, light{0.86, 0.82, 0.76}, moss{0.55, 0.58, 0.42};
  return paint([&](int x, int y) {
    const double h = height(x, y);
    Rgb c = mix(dark, light, clamp01((h - 0.3) * 2.2));
    c = mix(c, moss, 0.35 * clamp01((tint.fbm(x, y, 4, 3) - 0.55) * 4));
    const double shade = relief(height, x, y, 9.0);
    const double crack = 1.0 - std::abs(cracks.fbm(x, y, 8, 4) * 2.0 - 1.0);
    const double darken = crack > 0.93 ? 0.45 + (1 - crack) * 7 : 1.0;
    const double speck = 0.92 + 0.16 * noise.octave(x, y, 128);
    return scale(c, clamp01(shade) * darken * speck);
  });
}

// Stone blocks in running bond: four courses of two blocks, each course shifted
// by half a block, light mortar joints, every block its own tone and a bevel.
Picture stone_blocks() {
  const TileNoise noise(31), stain(32);
  Random rnd(33);
  std::array<double, 16> tone{};
  for (auto& t : tone) t = 0.8 + 0.25 * rnd.unit();
  const Rgb stone{0.82, 0.74, 0.60}, mortar{0.93, 0.91, 0.86};
  return paint([&](int x, int y) {
    const int course_h = 64, block_w = 128;
    const int course = y / course_h, ly = y % course_h;
    const int shifted = (x + (course % 2) * (block_w / 2)) % kSide;
    const int block = shifted / block_w, lx = shifted % block_w;
    const int edge = std::min({lx, ly, block_w - 1 - lx, course_h - 1 - ly});
    const double grain = noise.fbm(x, y, 16, 5);
    if (edge < 3) return scale(mortar, 0.85 + 0.25 * grain);
    Rgb c = scale(stone, tone[static_cast<std::size_t>(course * 2 + block)] * (0.8 + 0.35 * grain));
    c = mix(c, Rgb{0.35, 0.32, 0.28}, 0.4 * clamp01((stain.fbm(x, y, 8, 3) - 0.55) * 4));
    if (edge < 7) {
      // Bevel: light falls on the upper and left faces, the others are in shade.
      const bool lit = (ly == edge) || (lx == edge);
      c = scale(c, lit ? 1.15 : 0.7);
    }
    return c;
  });
}

// Veined marble: white to pale grey ground, dark grey-green veins that meander
// through turbulence, and a few finer secondary veins.
Picture veined_marble() {
  const TileNoise turb(41), fine(42), cloud(43);
  const Rgb ground{0.93, 0.92, 0.89}, shadow{0.80, 0.80, 0.80}, vein{0.25, 0.30, 0.28};
  const double two_pi = 6.283185307179586;
  return paint([&](int x, int y) {
    // Whole numbers of waves across the edge keep the veins seamless.
    const double t = turb.fbm(x, y, 2, 6, 0.6);
    const double main_wave = std::sin(two_pi * (1.0 * (x + y) / kSide + 1.6 * t));
    const double fine_wave = std::sin(two_pi * (2.0 * (x - y) / kSide + 2.2 * fine.fbm(x, y, 4, 5, 0.6)));
    const double v1 = std::pow(1.0 - std::abs(main_wave), 9.0);
    const double v2 = std::pow(1.0 - std::abs(fine_wave), 30.0) * 0.5;
    Rgb c = mix(ground, shadow, clamp01((cloud.fbm(x, y, 4, 4) - 0.4) * 1.8));
    c = mix(c, vein, clamp01(v1 * 0.85 + v2));
    return c;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::pair<const char*, Picture> pictures[] = {
      {"Floor04.bmp", floor_tiles()},
      {"rock.bmp", rough_rock()},
      {"stoneblocks.bmp", stone_blocks()},
      {"marmorizato.bmp", veined_marble()},
  };
  for (const auto& [name, pic] : pictures) {
    if (!write_bmp(dir / name, pic)) {
      std::fprintf(stderr, "make_pictures: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
