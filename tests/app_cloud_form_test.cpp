// SPDX-License-Identifier: MIT
// What an exported cloud picture holds, against the real binary: a table of
// export options and the pixels each must give (straight alpha in white or in
// the colour asked for, or the texture's bytes as uploaded), checked against
// the generator's own pixels; every file's recipe makes it again byte for
// byte; and the exports of version 1.1.0 kept in tests/data (made by that
// version) are made again byte for byte from their recipes. Builds on the test
// support's runs and PNG reading and on the generator.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/demo/recipe.hpp"
#include "app/output/png_file.hpp"
#include "app/sky/sky.hpp"
#include "cloudgen/src/cloud_params.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::file_bytes;
using testsupport::read_png;
using testsupport::run_clouds;
using testsupport::TempDir;

constexpr std::uint32_t SEED = 7;
constexpr std::int32_t SIDE = 32;

std::string recipe_of(const std::string& path) {
  std::string text;
  EXPECT_EQ(app::read_png_text(path, app::RECIPE_KEY, text), "");
  return text.substr(text.find(" --") + 1);
}

// The generator's pixels of cloud INDEX of sky SEED in the classic look with
// colour RGB, premultiplied (as uploaded) or straight.
std::vector<std::uint8_t> generated(std::int32_t index, std::array<std::int32_t, 3> rgb, bool straight) {
  app::CloudLook look;
  look.size = SIDE;
  look.r = rgb[0];
  look.g = rgb[1];
  look.b = rgb[2];
  cloudgen::CLOUDPARAMS p = app::sky_cloud(SEED, index, look);
  p.STRAIGHT = straight;
  return cloudgen::CLOUDPIXELS(p);
}

TEST(CloudForm, EachExportFormHoldsWhatItSaysAndItsRecipeMakesItAgain) {
  constexpr std::array<std::int32_t, 3> WHITE{255, 255, 255}, GREY{150, 150, 150}, ORANGE{255, 128, 0};
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::array<std::int32_t, 3> rgb;
    bool straight;
    const char* recipe;  // after the version
  };
  const Case cases[] = {
      {"default: straight white", {}, WHITE, true, "--seed 7 --cloud-size 32 --rules 2 --export-format rgba"},
      {"--straight-alpha: the default",
       {"--straight-alpha"},
       WHITE,
       true,
       "--seed 7 --cloud-size 32 --rules 2 --export-format rgba"},
      {"a colour",
       {"--cloud-color", "ff8000"},
       ORANGE,
       true,
       "--seed 7 --cloud-size 32 --cloud-color FF8000 --rules 2 --export-format rgba"},
      {"the classic grey by name",
       {"--cloud-color", "969696"},
       GREY,
       true,
       "--seed 7 --cloud-size 32 --rules 2 --cloud-color 969696 --export-format rgba"},
      {"as uploaded",
       {"--as-uploaded"},
       GREY,
       false,
       "--seed 7 --cloud-size 32 --rules 2 --as-uploaded --export-format rgba"},
      {"as uploaded in a colour",
       {"--as-uploaded", "--cloud-color", "ff8000", "--export-format", "rgba"},
       ORANGE,
       false,
       "--seed 7 --cloud-size 32 --cloud-color FF8000 --rules 2 --as-uploaded --export-format rgba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    std::vector<std::string> args = {"--export-clouds",    first.path(),   "--seed",
                                     std::to_string(SEED), "--cloud-size", std::to_string(SIDE)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testsupport::Finished made = run_clouds(args);
    ASSERT_EQ(made.code, 0) << made.err;
    for (std::int32_t i = 0; i <= 2; ++i) {
      const std::string name = "cloud-" + std::to_string(i) + ".png";
      SCOPED_TRACE(name);
      const auto picture = read_png(first / name, 4);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->file_channels, 4u);
      EXPECT_TRUE(picture->pixels == generated(i, c.rgb, c.straight));
      if (c.straight) {
        // Straight alpha is the density the texture carries as its alpha.
        const std::vector<std::uint8_t> uploaded = generated(i, GREY, false);
        bool same_alpha = true, coloured = true;
        for (std::size_t t = 0; t < uploaded.size(); t += 4) {
          same_alpha = same_alpha && picture->pixels[t + 3] == uploaded[t + 3];
          for (std::size_t k = 0; k < 3; ++k) coloured = coloured && picture->pixels[t + k] == c.rgb[k];
        }
        EXPECT_TRUE(same_alpha && coloured);
      }
      EXPECT_EQ(recipe_of(first / name), c.recipe);
    }
    const testsupport::Finished again =
        run_clouds({"--recipe", first / "cloud-1.png", "--export-clouds", second.path()});
    ASSERT_EQ(again.code, 0) << again.err;
    for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"})
      EXPECT_TRUE(file_bytes(first / name) == file_bytes(second / name)) << name;
  }
}

// Sets written by version 1.1.0: a (--seed 7 --cloud-size 32, the texture's
// bytes), b (--seed 42 --cloud-size 32 --straight-alpha --cloud-color ff8000
// --png-level 1), c (--cloud-seeds 5,6,7 --cloud-size 32 --straight-alpha, in
// the classic grey).
std::string old_set(const char* name) {
  return std::string(CLOUDS_SOURCE_DIR) + "/tests/data/export-1.1.0/" + name;
}

TEST(CloudForm, ExportsOfVersion110AreMadeAgainByteForByteFromTheirRecipes) {
  for (const char* set : {"a", "b", "c"}) {
    SCOPED_TRACE(set);
    TempDir out;
    const std::string from = old_set(set);
    const testsupport::Finished again =
        run_clouds({"--recipe", from + "/cloud-0.png", "--export-clouds", out.path()});
    ASSERT_EQ(again.code, 0) << again.err;
    for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"})
      EXPECT_TRUE(file_bytes(from + "/" + name) == file_bytes(out / name)) << name;
  }
}

// --as-uploaded writes the pixels that 1.1.0 wrote by default.
TEST(CloudForm, AsUploadedHoldsThePixelsOfTheOldDefault) {
  TempDir out;
  ASSERT_EQ(run_clouds({"--export-clouds", out.path(), "--seed", "7", "--cloud-size", "32", "--as-uploaded"}).code,
            0);
  for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"}) {
    const auto old = read_png(old_set("a") + "/" + name, 4), now = read_png(out / name, 4);
    ASSERT_TRUE(old && now) << name;
    EXPECT_TRUE(old->pixels == now->pixels) << name;
  }
}

}  // namespace
