// SPDX-License-Identifier: MIT
// PNG pictures encoded in parts and the sky's files made at once on the work
// pool: decoded by libpng (which checks every CRC and the stream's Adler-32),
// they hold exactly the pixels and the text given, in at most 1.15 times the
// bytes of one stream, at every level; the export's files made side by side
// decode to the pictures made one after the other, and skies made one after
// another on the pool hold the plain generator's pictures.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/demo/recipe.hpp"
#include "app/output/png_file.hpp"
#include "app/sky/sky.hpp"
#include "cloudgen/src/cloud_params.hpp"

namespace {

namespace fs = std::filesystem;

struct Decoded {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Decoded decode(const std::string& file, int channels) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return d;
  image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  d.width = image.width;
  d.height = image.height;
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return d;
}

std::string in_parts(const app::PngPicture& picture) {
  std::vector<app::PngPart> parts;
  for (std::int32_t k = 0; k < app::png_part_count(picture); ++k) parts.push_back(app::png_encode_part(picture, k));
  std::string file;
  EXPECT_EQ(app::png_join(picture, parts, file), "");
  return file;
}

// The rows of PIXELS from the top, as a decoder gives them.
std::vector<std::uint8_t> from_top(const app::PngPicture& p) {
  const std::size_t stride = static_cast<std::size_t>(p.width) * p.channels;
  std::vector<std::uint8_t> rows(p.pixels.begin(), p.pixels.end());
  if (p.bottom_up)
    for (std::int32_t r = 0; r < p.height; ++r)
      std::copy_n(p.pixels.data() + static_cast<std::size_t>(p.height - 1 - r) * stride, stride,
                  rows.data() + static_cast<std::size_t>(r) * stride);
  return rows;
}

TEST(PngParts, DecodeToThePixelsAndTextGivenInAFewMoreBytesThanOneStream) {
  struct Case {
    const char* what;
    std::int32_t side, channels, level;
    bool bottom_up;
    std::string key;
    bool cloud;  // a cloud picture, else noise that hardly compresses
  };
  const std::vector<Case> cases = {
      {"one part, one row", 5, 4, -1, false, "", false},
      {"a single texel", 1, 4, 5, false, "clouds-recipe", false},
      {"RGB rows from the bottom", 700, 3, 5, true, "clouds-recipe", false},
      {"a cloud at the default level", 1024, 4, -1, false, "clouds-recipe", true},
      {"a cloud stored (level 0)", 1024, 4, 0, false, "", true},
      {"a cloud at level 1", 1024, 4, 1, false, "", true},
      {"a cloud at level 9", 1024, 4, 9, false, "", true},
      {"rows wider than a part", 300000, 4, 5, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t height = c.side > 4096 ? 3 : c.side;
    std::vector<std::uint8_t> pixels;
    if (c.cloud) {
      cloudgen::CLOUDPARAMS params;
      params.SIZE = c.side;
      params.SEED = 31;
      params.MODE = 1;
      pixels = cloudgen::CLOUDPIXELS(params);
    } else {
      pixels.resize(static_cast<std::size_t>(c.side) * height * c.channels);
      std::uint32_t x = 99;
      for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    }
    app::PngPicture picture;
    picture.width = c.side;
    picture.height = height;
    picture.channels = c.channels;
    picture.bottom_up = c.bottom_up;
    picture.pixels = pixels;
    picture.level = c.level;
    picture.text_key = c.key;
    picture.text = c.key.empty() ? "" : "clouds 1\nseed 7\n";
    if (c.cloud) {
      EXPECT_GT(app::png_part_count(picture), 1);
    }

    const std::string file = in_parts(picture);
    const Decoded d = decode(file, c.channels);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.side));
    EXPECT_EQ(d.height, static_cast<std::uint32_t>(height));
    EXPECT_TRUE(d.pixels == from_top(picture));

    std::string one_stream;
    ASSERT_EQ(app::png_encode(picture, one_stream), "");
    EXPECT_LE(static_cast<double>(file.size()), 1.15 * static_cast<double>(one_stream.size()))
        << file.size() << " bytes in parts, " << one_stream.size() << " in one stream";

    if (!c.key.empty()) {
      const fs::path path = fs::temp_directory_path() / ("clouds-parts-" + std::to_string(getpid()) + ".png");
      std::ofstream(path, std::ios::binary) << file;
      std::string text;
      const std::string why = app::read_png_text(path, c.key, text);
      fs::remove(path);
      EXPECT_EQ(why, "");
      EXPECT_EQ(text, picture.text);
    }
  }
}

// Parts are deflated by another library than the single stream's zlib: at
// every level a cloud picture's file in parts stays within 1.05 times zlib's.
TEST(PngParts, CloudPicturesInPartsStayWithinAFewPercentOfZlibsSizeAtEveryLevel) {
  for (std::int32_t mode = 0; mode <= 2; ++mode) {
    cloudgen::CLOUDPARAMS params;
    params.SIZE = 1024;
    params.SEED = 12;
    params.MODE = mode;
    const std::vector<std::uint8_t> pixels = cloudgen::CLOUDPIXELS(params);
    for (std::int32_t level = 1; level <= 9; ++level) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", level " << level);
      app::PngPicture picture;
      picture.width = picture.height = params.SIZE;
      picture.pixels = pixels;
      picture.level = level;
      std::string one_stream;
      ASSERT_EQ(app::png_encode(picture, one_stream), "");
      EXPECT_LE(static_cast<double>(in_parts(picture).size()), 1.05 * static_cast<double>(one_stream.size()));
    }
  }
}

// The export's files made at once hold the pixels and the recipe of the same
// files made one after the other in one stream each, for every picture and
// the options that change the files.
TEST(SkyFiles, MadeAtOnceTheyHoldWhatTheyHoldMadeOneAfterTheOther) {
  struct Case {
    std::int32_t size;
    bool straight, seamless;
    std::int32_t level;
    std::string recipe;
  };
  const std::vector<Case> cases = {{16, false, false, -1, ""},
                                   {1024, false, false, -1, "clouds 1\nseed 5\n"},
                                   {1024, true, true, 2, ""},
                                   {300, false, true, 9, "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    app::CloudLook look;
    look.size = c.size;
    look.seamless = c.seamless;
    app::ExportSettings how;
    how.straight = c.straight;
    how.level = c.level;
    how.recipe = c.recipe;
    const std::array<std::uint32_t, 3> seeds = {5, 6, 7};
    std::array<std::string, 3> errors, serial_errors;
    const auto files = app::encode_sky(seeds, look, how, errors, true);
    const auto serial = app::encode_sky(seeds, look, how, serial_errors, false);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(errors[i], "");
      const Decoded a = decode(files[i], 4), b = decode(serial[i], 4);
      ASSERT_TRUE(a.ok && b.ok) << "picture " << i;
      EXPECT_TRUE(a.pixels == b.pixels) << "picture " << i;
      EXPECT_LE(static_cast<double>(files[i].size()), 1.15 * static_cast<double>(serial[i].size()));
      const std::string marker = "tEXt" + std::string(app::RECIPE_KEY) + '\0' + c.recipe;
      EXPECT_EQ(files[i].find(marker) != std::string::npos, !c.recipe.empty()) << "picture " << i;
    }
  }
}

// Skies one after another reuse the buffers of the sky before when of its
// size, holding its pictures' bytes: each picture must still be exactly the
// plain generator's, whatever size and layout came before.
TEST(SkyPixels, SkiesOneAfterAnotherHoldWhatThePlainGeneratorMakes) {
  struct Case {
    std::int32_t size;
    bool seamless;
  };
  for (const Case c : {Case{1024, false}, Case{1024, false}, Case{64, false}, Case{1024, true}, Case{300, true},
                       Case{300, false}, Case{1024, false}}) {
    SCOPED_TRACE(testing::Message() << c.size << (c.seamless ? " seamless" : " open"));
    app::CloudLook look;
    look.size = c.size;
    look.seamless = c.seamless;
    app::SkyParams params;
    for (std::int32_t i = 0; i <= 2; ++i)
      params[static_cast<std::size_t>(i)] = app::cloud_params_of(cloudgen::DERIVEDSEED(11, i), i, look);
    const std::array<app::SkyPicture, 3> pictures = app::sky_pixels(params);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::vector<std::uint8_t> plain = cloudgen::CLOUDPIXELS(params[i]);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), pictures[i].begin(), pictures[i].end()))
          << "picture " << i;
    }
  }
}

}  // namespace
