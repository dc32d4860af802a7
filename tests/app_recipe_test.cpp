// SPDX-License-Identifier: MIT
// Recipes against the real binary: every PNG it writes carries a
// clouds-recipe text; an export's recipe, given to --recipe, makes the same
// files byte for byte in another folder; a screenshot's recipe draws that
// same frame, pixel for pixel, as the first frame of a headless run; options
// after --recipe override it. Builds on the test support's runs and PNG reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/output/png_file.hpp"
#include "app/demo/recipe.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::file_bytes;
using testsupport::read_png;
using testsupport::run_clouds;
using testsupport::TempDir;

std::string recipe_of(const std::string& path) {
  std::string text;
  const std::string why = app::READPNGTEXT(path, app::RECIPEKEY, text);
  EXPECT_EQ(why, "");
  return text;
}

TEST(Recipe, AnExportsRecipeMakesTheSameFilesAgain) {
  struct Case {
    const char* what;
    std::vector<std::string> look;
    const char* recipe;  // what the recipe holds after the version
  };
  const Case cases[] = {
      {"classic", {"--seed", "7"}, "--seed 7"},
      {"every look option",
       {"--seed", "42", "--seamless", "--coverage", "0.4", "--sharpness", "0.9", "--roughness", "12.5",
        "--cloud-color", "ff8000", "--cloud-size", "200", "--straight-alpha", "--png-level", "1"},
       "--seed 42 --cloud-size 200 --seamless --roughness 12.5 --coverage 0.4 --sharpness 0.9 --cloud-color "
       "FF8000 --straight-alpha --png-level 1"},
      {"three generator seeds", {"--cloud-seeds", "5,6,7", "--cloud-size", "64"},
       "--cloud-seeds 5,6,7 --cloud-size 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    std::vector<std::string> args = {"--export-clouds", first.path()};
    args.insert(args.end(), c.look.begin(), c.look.end());
    ASSERT_EQ(run_clouds(args).code, 0);
    const std::string recipe = recipe_of(first / "cloud-1.png");
    EXPECT_EQ(recipe.substr(recipe.find(" --") + 1), c.recipe);
    EXPECT_EQ(recipe.rfind("clouds 2.", 0), 0u) << recipe;
    const testsupport::Finished again = run_clouds({"--recipe", first / "cloud-1.png", "--export-clouds", second.path()});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(again.out.empty() && again.err.empty()) << again.out << again.err;
    for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(recipe_of(first / name), recipe);
      EXPECT_TRUE(file_bytes(first / name) == file_bytes(second / name));
    }
  }
}

TEST(Recipe, OptionsAfterTheRecipeOverrideIt) {
  TempDir first, second;
  ASSERT_EQ(run_clouds({"--export-clouds", first.path(), "--seed", "3", "--coverage", "0.3"}).code, 0);
  ASSERT_EQ(run_clouds({"--recipe", first / "cloud-0.png", "--coverage", "0.7", "--export-clouds", second.path()}).code,
            0);
  EXPECT_NE(recipe_of(second / "cloud-0.png").find("--seed 3 --coverage 0.7 --sharpness 0.96"), std::string::npos);
  // More cover, fewer clear texels.
  auto clear = [](const std::string& path) {
    const auto png = read_png(path, 4);
    long n = 0;
    for (std::size_t t = 3; png && t < png->pixels.size(); t += 4) n += png->pixels[t] == 0;
    return n;
  };
  EXPECT_LT(clear(second / "cloud-0.png"), clear(first / "cloud-0.png"));
}

TEST(Recipe, AScreenshotsRecipeDrawsTheSameFrameFirst) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      // A later frame of a steered run, clock-seeded: the running sky colour,
      // a clock well past its start, the three clock seeds.
      {"steered, later frame",
       {"--frames", "25", "--blend", "2", "--texture", "0", "--thickness", "3.25", "--view-angles=10.5,-5",
        "--depth=-3", "--cloud-size", "128", "--coverage", "0.6", "--cloud-color", "c0d0ff", "--size", "320x240"}},
      // The first frame of a run: the start-up sky colour.
      {"first frame", {"--frames", "1", "--seed", "11", "--seamless", "--size", "256x192"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = {"--headless", "--screenshot", dir / "shot.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testsupport::Finished shot = run_clouds(args);
    ASSERT_EQ(shot.code, 0) << shot.err;
    // A clock-seeded run prints nothing, but its seeds are in the picture.
    EXPECT_TRUE(shot.out.empty() && shot.err.empty()) << shot.out << shot.err;
    const std::string recipe = recipe_of(dir / "shot.png");
    EXPECT_NE(recipe.find("seed"), std::string::npos) << recipe;
    const testsupport::Finished again =
        run_clouds({"--recipe", dir / "shot.png", "--headless", "--frames", "1", "--screenshot", dir / "again.png"});
    ASSERT_EQ(again.code, 0) << again.err;
    const auto a = read_png(dir / "shot.png", 3), b = read_png(dir / "again.png", 3);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    EXPECT_TRUE(a->pixels == b->pixels);
    EXPECT_EQ(recipe_of(dir / "again.png"), recipe);
  }
}

}  // namespace
