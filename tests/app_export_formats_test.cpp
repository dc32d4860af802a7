// SPDX-License-Identifier: MIT
// The files of each export format, against the real binary and the
// decoders: a table of --export-format lists and the files each writes (the
// cloud pictures as before, the normal maps the library's own, as RGB), every
// file's recipe and the same files made again from it; a seamless cloud's
// normal map continuing across its edges as it does between its inner
// columns and rows (a plain cloud's map, held at its edges, fails the same
// measure); a set that fails part-way leaving the set before it whole; and
// the 16-bit grey and OpenEXR files decoded by libpng and OpenEXR to the
// values written, with their recipe. Builds on the test support's runs and PNG
// reading, the generator's public interface, the sky's file makers, libpng
// and OpenEXR.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfStringAttribute.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/output/png_file.hpp"
#include "app/sky/sky.hpp"
#include "cloudgen/cloudgen.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::file_bytes;
using testsupport::read_png;
using testsupport::run_clouds;
using testsupport::TempDir;

constexpr std::uint32_t SEED = 7;

// Cloud INDEX of sky SEED at SIDE texels, by the library's public names.
cloudgen::Params cloud(std::int32_t index, std::int32_t side, bool seamless) {
  cloudgen::Params p;
  p.size = side;
  p.mode = static_cast<cloudgen::Mode>(index);
  p.seed = cloudgen::derived_seed(SEED, index);
  p.seamless = seamless;
  return p;
}

// The library's normal map of P as RGB.
std::vector<std::uint8_t> normals_rgb(const cloudgen::Params& p, float strength) {
  const std::vector<std::uint8_t> rgba = cloudgen::normal_map(p, strength);
  std::vector<std::uint8_t> rgb;
  for (std::size_t t = 0; t < rgba.size(); t += 4) rgb.insert(rgb.end(), rgba.begin() + t, rgba.begin() + t + 3);
  return rgb;
}

std::string recipe_of(const std::string& path) {
  std::string text;
  EXPECT_EQ(app::read_png_text(path, app::RECIPE_KEY, text), "") << path;
  return text.substr(text.find(" --") + 1);
}

std::vector<std::string> export_args(const TempDir& dir, std::int32_t side, std::uint32_t seed = SEED) {
  return {"--export-clouds", dir.path(), "--seed", std::to_string(seed), "--cloud-size", std::to_string(side)};
}

TEST(ExportFormats, EachListWritesItsFilesAndTheirRecipeMakesThemAgain) {
  constexpr std::int32_t SIDE = 64;
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool seamless;
    float strength;
    std::vector<std::string> names;  // every file written, sorted
    const char* recipe;  // after the version
  };
  const Case cases[] = {
      {"the pictures and their normal maps",
       {"--export-format", "rgba,normal"},
       false,
       8.0f,
       {"cloud-0-normal.png", "cloud-0.png", "cloud-1-normal.png", "cloud-1.png", "cloud-2-normal.png",
        "cloud-2.png"},
       "--seed 7 --cloud-size 64 --rules 2 --export-format rgba,normal --normal-strength=8"},
      {"seamless normal maps alone, stronger",
       {"--seamless", "--export-format=normal", "--normal-strength", "20"},
       true,
       20.0f,
       {"cloud-0-normal.png", "cloud-1-normal.png", "cloud-2-normal.png"},
       "--seed 7 --cloud-size 64 --seamless --rules 2 --export-format normal --normal-strength=20"},
      {"inside out, the maps named first",
       {"--export-format", "normal,rgba", "--normal-strength=-2.5"},
       false,
       -2.5f,
       {"cloud-0-normal.png", "cloud-0.png", "cloud-1-normal.png", "cloud-1.png", "cloud-2-normal.png",
        "cloud-2.png"},
       "--seed 7 --cloud-size 64 --rules 2 --export-format normal,rgba --normal-strength=-2.5"},
  };
  // The cloud pictures of an export of them alone, which the others must not change.
  TempDir plain;
  ASSERT_EQ(run_clouds(export_args(plain, SIDE)).code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    std::vector<std::string> args = export_args(first, SIDE);
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testsupport::Finished made = run_clouds(args);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(first.entries(), c.names);
    for (const std::string& name : c.names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(recipe_of(first / name), c.recipe);
      const std::int32_t i = name[6] - '0';
      if (name.find("-normal") == std::string::npos) {
        const auto picture = read_png(first / name, 4), alone = read_png(plain / name, 4);
        ASSERT_TRUE(picture && alone);
        EXPECT_TRUE(picture->pixels == alone->pixels);
        continue;
      }
      const auto picture = read_png(first / name, 3);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->file_channels, 3u);
      EXPECT_EQ(picture->width, static_cast<std::uint32_t>(SIDE));
      EXPECT_TRUE(picture->pixels == normals_rgb(cloud(i, SIDE, c.seamless), c.strength));
    }
    const testsupport::Finished again =
        run_clouds({"--recipe", first / c.names.front(), "--export-clouds", second.path()});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(second.entries(), c.names);
    for (const std::string& name : c.names)
      EXPECT_TRUE(file_bytes(first / name) == file_bytes(second / name)) << name;
    // Formats given after the recipe take the place of its own, its normal
    // maps' strength then unused.
    TempDir third;
    const testsupport::Finished pictures = run_clouds(
        {"--recipe", first / c.names.front(), "--export-clouds", third.path(), "--export-format", "rgba"});
    ASSERT_EQ(pictures.code, 0) << pictures.err;
    EXPECT_EQ(third.entries(), (std::vector<std::string>{"cloud-0.png", "cloud-1.png", "cloud-2.png"}));
  }
}

// The mean step between the normals of texels A and B of an RGB picture.
double step(const std::vector<std::uint8_t>& rgb, std::size_t a, std::size_t b) {
  double d = 0;
  for (std::size_t k = 0; k < 3; ++k) d += std::abs(int(rgb[a * 3 + k]) - int(rgb[b * 3 + k]));
  return d / 3;
}

// How a map meets itself where it wraps: the mean step between the normals
// of its last column and its first, and the largest mean step between two
// neighbouring columns inside it; the same for rows. A map that continues
// across its edges steps there as it does inside.
struct Seam {
  double across = 0, largest_inside = 0;
  bool meets() const { return across <= largest_inside; }
};

Seam seam(const std::vector<std::uint8_t>& rgb, std::size_t n, bool columns) {
  // Texel K of line L: column L, row K for columns; row L, column K for rows.
  const auto at = [&](std::size_t line, std::size_t k) { return columns ? k * n + line : line * n + k; };
  const auto pair_step = [&](std::size_t a, std::size_t b) {
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += step(rgb, at(a, k), at(b, k));
    return sum / n;
  };
  Seam s;
  s.across = pair_step(n - 1, 0);
  for (std::size_t line = 0; line + 1 < n; ++line)
    s.largest_inside = std::max(s.largest_inside, pair_step(line, line + 1));
  return s;
}

TEST(ExportFormats, ASeamlessCloudsNormalMapContinuesAcrossItsEdges) {
  constexpr std::int32_t SIDE = 128;
  for (const bool seamless : {true, false}) {
    SCOPED_TRACE(seamless ? "seamless" : "plain");
    TempDir dir;
    std::vector<std::string> args = export_args(dir, SIDE);
    // Soft clouds, whose neighbouring normals differ little, so that a seam stands out.
    args.insert(args.end(), {"--export-format", "normal", "--detail", "0.5"});
    if (seamless) args.push_back("--seamless");
    const testsupport::Finished made = run_clouds(args);
    ASSERT_EQ(made.code, 0) << made.err;
    for (std::int32_t i = 0; i <= 2; ++i) {
      const std::string name = "cloud-" + std::to_string(i) + "-normal.png";
      SCOPED_TRACE(name);
      const auto picture = read_png(dir / name, 3);
      ASSERT_TRUE(picture);
      const Seam columns = seam(picture->pixels, SIDE, true), rows = seam(picture->pixels, SIDE, false);
      const std::string said = "across the columns " + std::to_string(columns.across) + ", inside at most " +
                               std::to_string(columns.largest_inside) + "; across the rows " +
                               std::to_string(rows.across) + ", inside at most " +
                               std::to_string(rows.largest_inside);
      // A plain cloud's map, held at its edges, has a seam the measure finds.
      EXPECT_EQ(columns.meets() && rows.meets(), seamless) << said;
    }
  }
}

// A set whose normal maps cannot be written (too large for the files the
// process may make) leaves the set before it as it was, every file of it.
TEST(ExportFormats, ASetThatFailsPartWayLeavesTheOldSetWhole) {
  constexpr std::int32_t SIDE = 64;
  const auto with_formats = [](std::vector<std::string> args) {
    args.insert(args.end(), {"--export-format", "rgba,normal"});
    return args;
  };
  // The sizes of the files of the second set, to set the limit between them.
  TempDir sizes;
  ASSERT_EQ(run_clouds(with_formats(export_args(sizes, SIDE, 2))).code, 0);
  std::size_t largest_picture = 0, smallest_map = SIZE_MAX;
  for (const std::string& name : sizes.entries()) {
    const std::size_t bytes = file_bytes(sizes / name).size();
    if (name.find("-normal") == std::string::npos)
      largest_picture = std::max(largest_picture, bytes);
    else
      smallest_map = std::min(smallest_map, bytes);
  }
  ASSERT_LT(largest_picture, smallest_map);

  TempDir dir;
  ASSERT_EQ(run_clouds(with_formats(export_args(dir, SIDE, 1))).code, 0);
  const std::vector<std::string> names = dir.entries();
  ASSERT_EQ(names.size(), 6u);
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& name : names) before.push_back(file_bytes(dir / name));
  testsupport::ChildSetup small_files;
  small_files.limits = {{RLIMIT_FSIZE, (largest_picture + smallest_map) / 2}};
  small_files.ignored = {SIGXFSZ};
  const testsupport::Finished r = run_clouds(with_formats(export_args(dir, SIDE, 2)), {}, small_files);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("-normal.png"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(dir.entries(), names);
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_TRUE(file_bytes(dir / names[k]) == before[k]) << names[k];
}

// A decoded 16-bit grey PNG file: its values and its tEXt chunks.
struct Grey16 {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = -1;
  std::vector<std::uint16_t> values;
  std::vector<std::pair<std::string, std::string>> texts;
};

struct MemoryReader {
  const std::string* bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "past the end of the file");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

// libpng's own reading of FILE, every chunk's CRC checked; nullopt if it fails.
std::optional<Grey16> decode_grey16(const std::string& file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file};
  Grey16 g;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  g.width = png_get_image_width(png, info);
  g.height = png_get_image_height(png, info);
  g.bit_depth = png_get_bit_depth(png, info);
  g.colour_type = png_get_color_type(png, info);
  png_bytepp rows = png_get_rows(png, info);
  g.values.reserve(std::size_t(g.width) * g.height);
  for (std::uint32_t r = 0; r < g.height && g.bit_depth == 16; ++r)
    for (std::uint32_t c = 0; c < g.width; ++c)
      g.values.push_back(static_cast<std::uint16_t>((rows[r][2 * c] << 8) | rows[r][2 * c + 1]));
  png_textp text = nullptr;
  const int count = png_get_text(png, info, &text, nullptr);
  for (int k = 0; k < count; ++k) g.texts.emplace_back(text[k].key, std::string(text[k].text, text[k].text_length));
  png_destroy_read_struct(&png, &info, nullptr);
  return g;
}

// The density of a real cloud (seamless dense banks, 96 texels) as the
// generator gives it, spread to 16 bits and to 0..1.
struct Density {
  std::int32_t side = 96;
  std::vector<std::uint16_t> heights;
  std::vector<float> values;
};

Density cloud_density() {
  Density d;
  d.heights = cloudgen::generate_density16(cloud(0, d.side, true));
  d.values = cloudgen::generate_density_float(cloud(0, d.side, true));
  return d;
}

std::string file_text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

// OpenEXR's own reading of the file at PATH: its one channel Y and its recipe.
struct FloatFile {
  std::int32_t width = 0, height = 0;
  std::vector<float> values;
  std::string recipe;
};

std::optional<FloatFile> decode_float(const std::string& path) {
  Imf::InputFile in(path.c_str());
  const Imath::Box2i window = in.header().dataWindow();
  FloatFile f;
  f.width = window.max.x - window.min.x + 1;
  f.height = window.max.y - window.min.y + 1;
  const Imf::Channel* y = in.header().channels().findChannel("Y");
  if (!y || y->type != Imf::FLOAT) return std::nullopt;
  if (const auto* recipe = in.header().findTypedAttribute<Imf::StringAttribute>(app::RECIPE_KEY))
    f.recipe = recipe->value();
  f.values.assign(static_cast<std::size_t>(f.width) * f.height, -1.0f);
  Imf::FrameBuffer frame;
  frame.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(f.values.data()), sizeof(float),
                               sizeof(float) * static_cast<std::size_t>(f.width)));
  in.setFrameBuffer(frame);
  in.readPixels(window.min.y, window.max.y);
  return f;
}

// An export of the density fields beside the pictures: each file the
// library's field, read back by libpng and OpenEXR; the 16-bit heights rising
// with the picture's 8-bit alpha; the set made again from any file's recipe.
TEST(ExportFormats, TheDensityFieldsAreTheGeneratorsAndRiseWithTheAlpha) {
  constexpr std::int32_t SIDE = 96;
  for (const bool seamless : {false, true}) {
    SCOPED_TRACE(seamless ? "seamless" : "open");
    TempDir first, second;
    std::vector<std::string> args = export_args(first, SIDE);
    args.insert(args.end(), {"--export-format", "rgba,height16,float", "--coverage", "0.6"});
    if (seamless) args.push_back("--seamless");
    const testsupport::Finished made = run_clouds(args);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(first.entries(),
              (std::vector<std::string>{"cloud-0-float.exr", "cloud-0-height16.png", "cloud-0.png",
                                        "cloud-1-float.exr", "cloud-1-height16.png", "cloud-1.png",
                                        "cloud-2-float.exr", "cloud-2-height16.png", "cloud-2.png"}));
    for (std::int32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      cloudgen::Params p = cloud(i, SIDE, seamless);
      p.cover_curve = true;
      p.coverage = 0.6f;
      const std::string n = "cloud-" + std::to_string(i);
      const std::optional<Grey16> heights = decode_grey16(file_text(first / (n + "-height16.png")));
      ASSERT_TRUE(heights);
      EXPECT_EQ(heights->bit_depth, 16);
      EXPECT_TRUE(heights->values == cloudgen::generate_density16(p));
      const std::optional<FloatFile> floats = decode_float(first / (n + "-float.exr"));
      ASSERT_TRUE(floats);
      EXPECT_EQ(floats->width, SIDE);
      EXPECT_TRUE(floats->values == cloudgen::generate_density_float(p));
      EXPECT_EQ(floats->recipe.substr(floats->recipe.find(" --") + 1), recipe_of(first / (n + ".png")));
      // Texels of a higher alpha have, on the whole, higher 16-bit heights.
      const auto picture = read_png(first / (n + ".png"), 4);
      ASSERT_TRUE(picture);
      std::array<double, 256> sum{}, count{};
      for (std::size_t t = 0; t < heights->values.size(); ++t) {
        sum[picture->pixels[t * 4 + 3]] += heights->values[t];
        ++count[picture->pixels[t * 4 + 3]];
      }
      double last = -1;
      for (std::size_t a = 0; a < 256; ++a) {
        if (count[a] == 0) continue;
        EXPECT_GT(sum[a] / count[a], last) << "alpha " << a;
        last = sum[a] / count[a];
      }
    }
    const testsupport::Finished again =
        run_clouds({"--recipe", first / "cloud-1-height16.png", "--export-clouds", second.path()});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(second.entries(), first.entries());
    for (const std::string& name : first.entries())
      EXPECT_TRUE(file_bytes(first / name) == file_bytes(second / name)) << name;
  }
}

TEST(ExportFiles, A16BitHeightFileDecodesToItsValuesWithItsRecipe) {
  const Density d = cloud_density();
  ASSERT_NE(*std::max_element(d.heights.begin(), d.heights.end()), 0);
  app::ExportSettings how;
  how.recipe = "clouds 2.0.0 --seed 7 --export-format height16";
  std::string error;
  const std::string file = app::height16_file(d.side, d.heights, how, error);
  ASSERT_EQ(error, "");
  const std::optional<Grey16> g = decode_grey16(file);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 96u);
  EXPECT_EQ(g->height, 96u);
  EXPECT_EQ(g->bit_depth, 16);
  EXPECT_EQ(g->colour_type, PNG_COLOR_TYPE_GRAY);
  EXPECT_TRUE(g->values == d.heights);
  EXPECT_EQ(g->texts, (std::vector<std::pair<std::string, std::string>>{{app::RECIPE_KEY, how.recipe}}));
  // The recipe is read back from the file as --recipe reads it.
  TempDir dir;
  std::ofstream(dir / "h.png", std::ios::binary) << file;
  std::string text;
  EXPECT_EQ(app::read_png_text(dir / "h.png", app::RECIPE_KEY, text), "");
  EXPECT_EQ(text, how.recipe);
  // Values that do not fill the picture are refused, not read past.
  EXPECT_NE(app::height16_file(97, d.heights, how, error), "x");
  EXPECT_NE(error, "");
}

TEST(ExportFiles, AFloatFileDecodesToItsValuesWithItsRecipe) {
  const Density d = cloud_density();
  app::ExportSettings how;
  how.recipe = "clouds 2.0.0 --seed 7 --export-format float";
  std::string error;
  const std::string file = app::float_file(d.side, d.values, how, error);
  ASSERT_EQ(error, "");
  TempDir dir;
  std::ofstream(dir / "d.exr", std::ios::binary) << file;
  const std::optional<FloatFile> f = decode_float(dir / "d.exr");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->width, 96);
  EXPECT_EQ(f->height, 96);
  EXPECT_EQ(f->recipe, how.recipe);
  EXPECT_TRUE(f->values == d.values);
  EXPECT_EQ(app::float_file(95, d.values, how, error), "");
  EXPECT_NE(error, "");
}

}  // namespace
