// SPDX-License-Identifier: MIT
// Recipes against the real binary: every PNG it writes carries a
// clouds-recipe text; an export's recipe, given to --recipe, makes the same
// files byte for byte in another folder; a screenshot's recipe draws that
// same frame, pixel for pixel, as the first frame of a headless run; options
// after --recipe override it. A picture is outside input: a recipe that
// would write anywhere or steer the run, a recipe too large, a name that is
// no regular file are each refused before anything is written or waited for.
// Builds on the test support's runs and PNG reading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo/recipe.hpp"
#include "app/output/png_file.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::file_bytes;
using testsupport::read_png;
using testsupport::run_clouds;
using testsupport::TempDir;
using testsupport::write_recipe_picture;

std::string recipe_of(const std::string& path) {
  std::string text;
  const std::string why = app::read_png_text(path, app::RECIPE_KEY, text);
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
      {"classic", {"--seed", "7"}, "--seed 7 --rules 2 --export-format rgba"},
      {"every look option",
       {"--seed",      "42",   "--seamless",    "--coverage", "0.4",          "--sharpness", "0.9",
        "--roughness", "12.5", "--cloud-color", "ff8000",     "--cloud-size", "200",         "--straight-alpha",
        "--png-level", "1",    "--cloud-scale", "4",          "--detail",     "0.75"},
       "--seed 42 --cloud-size 200 --seamless --roughness 12.5 --coverage 0.4 --sharpness 0.9 --cloud-color "
       "FF8000 --cloud-scale 4 --detail 0.75 --rules 2 --png-level 1 --export-format rgba"},
      {"the rules of 1.1.0",
       {"--seed", "8", "--seamless", "--coverage", "0.3", "--rules", "1"},
       "--seed 8 --seamless --coverage 0.3 --sharpness 0.96 --rules 1 --export-format rgba"},
      {"clouds twice as large",
       {"--seed", "9", "--cloud-size", "1024", "--cloud-scale", "0.5"},
       "--seed 9 --cloud-size 1024 --cloud-scale 0.5 --rules 2 --export-format rgba"},
      {"three generator seeds",
       {"--cloud-seeds", "5,6,7", "--cloud-size", "64"},
       "--cloud-seeds 5,6,7 --cloud-size 64 --rules 2 --export-format rgba"},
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
    const testsupport::Finished again =
        run_clouds({"--recipe", first / "cloud-1.png", "--export-clouds", second.path()});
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
  ASSERT_EQ(
      run_clouds({"--recipe", first / "cloud-0.png", "--coverage", "0.7", "--export-clouds", second.path()}).code,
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
      // Clouds that change shape: the frame's recipe names the shapes drawn.
      {"evolving", {"--frames", "40", "--seed", "3", "--evolve", "8", "--size", "256x192"}},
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
    const testsupport::Finished again = run_clouds(
        {"--recipe", dir / "shot.png", "--headless", "--frames", "1", "--screenshot", dir / "again.png"});
    ASSERT_EQ(again.code, 0) << again.err;
    const auto a = read_png(dir / "shot.png", 3), b = read_png(dir / "again.png", 3);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    EXPECT_TRUE(a->pixels == b->pixels);
    EXPECT_EQ(recipe_of(dir / "again.png"), recipe);
  }
}

// An export's recipe also says how its files were written (their formats,
// the normal maps' strength); viewing its sky needs none of that, so the
// recipe draws the frame that its look and seeds given by hand draw.
TEST(Recipe, AnExportsRecipeDrawsItsSkyWithoutAnExport) {
  struct Case {
    const char* what;
    std::vector<std::string> look;  // the sky
    std::vector<std::string> written;  // how the export writes it
  };
  const Case cases[] = {
      {"plain", {"--seed", "7", "--cloud-size", "64"}, {}},
      {"straight, with normal maps",
       {"--seed", "5", "--cloud-size", "64"},
       {"--straight-alpha", "--export-format", "rgba,normal", "--normal-strength", "3"}},
      {"as uploaded", {"--seed", "9", "--cloud-size", "64", "--seamless"}, {"--as-uploaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> exported = {"--export-clouds", dir / "out"};
    exported.insert(exported.end(), c.look.begin(), c.look.end());
    exported.insert(exported.end(), c.written.begin(), c.written.end());
    ASSERT_EQ(run_clouds(exported).code, 0);
    const std::string recipe = dir / "out/cloud-0.png";
    const testsupport::Finished viewed =
        run_clouds({"--recipe", recipe, "--headless", "--frames", "1", "--screenshot", dir / "v.png"});
    ASSERT_EQ(viewed.code, 0) << viewed.err;
    std::vector<std::string> by_hand = {"--headless", "--frames", "1", "--screenshot", dir / "h.png"};
    by_hand.insert(by_hand.end(), c.look.begin(), c.look.end());
    ASSERT_EQ(run_clouds(by_hand).code, 0);
    const auto v = read_png(dir / "v.png", 3), h = read_png(dir / "h.png", 3);
    ASSERT_TRUE(v && h);
    EXPECT_TRUE(v->pixels == h->pixels);
    // Options on the command line that need an export still need one.
    const testsupport::Finished asked =
        run_clouds({"--recipe", recipe, "--headless", "--frames", "1", "--export-format", "normal"});
    EXPECT_EQ(asked.code, 2);
    EXPECT_NE(asked.err.find("--export-format is given only with --export-clouds"), std::string::npos) << asked.err;
  }
}

std::string with_dir(std::string text, const TempDir& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path());
  return text;
}

// A recipe may set the look, the seeds, the view, the size and the first
// frame's state; whatever else it holds is refused, with nothing written,
// even where the command line around it would draw and save a frame.
TEST(Recipe, ARecipeThatAsksForMoreIsRefusedWithNothingWritten) {
  struct Case {
    const char* recipe;  // after "clouds 1.0 --seed 7"; "{dir}" is the case's folder
    const char* says;
  };
  const Case cases[] = {
      {"--export-clouds {dir}/export", "'--export-clouds', which a recipe may not give"},
      {"--export-clouds={dir}/export", "'--export-clouds', which a recipe may not give"},
      {"--screenshot {dir}/victim.png", "'--screenshot'"},
      {"--record {dir}/frames/", "'--record'"},
      {"--record={dir}/film.webp", "'--record'"},
      {"--panel --save-dir {dir}/saves", "'--panel'"},
      {"--save-dir {dir}/saves", "'--save-dir'"},
      {"--recipe {dir}/evil.png", "'--recipe'"},
      {"--frames 5", "'--frames'"},
      {"--benchmark 1", "'--benchmark'"},
      {"--help", "'--help'"},
      {"--version", "'--version'"},
      {"-h", "'-h', which is no option"},
      // A word that would be taken as a value of an option after it.
      {"--size --screenshot={dir}/victim.png", "gives no value before '--screenshot="},
      {"-- --screenshot {dir}/victim.png", "'--', which is no option"},
      {"{dir}/victim.png", "which is no option"},
      {"--seamless=1", "gives --seamless a value"},
      {"--coverage", "ends with '--coverage', with no value after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    TempDir dir;
    const std::string recipe = with_dir(std::string("clouds 1.0 --seed 7 ") + c.recipe, dir);
    ASSERT_EQ(write_recipe_picture(dir / "evil.png", recipe), "");
    testsupport::ChildSetup here;
    here.cwd = dir.path();
    const testsupport::Finished r = run_clouds(
        {"--recipe", dir / "evil.png", "--headless", "--frames", "1", "--screenshot", dir / "again.png"}, {}, here);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.rfind("clouds: --recipe: the recipe in '" + dir / "evil.png" + "' ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"evil.png"});
  }
}

// A recipe is a few hundred bytes: a text of more than 4 KB, or a word longer
// than any option's, is refused with a message that quotes little of it.
TEST(Recipe, ARecipesSizeIsBounded) {
  struct Case {
    const char* what;
    std::string recipe;
    int code;
    const char* says;
  };
  std::string many;
  while (many.size() < (16u << 20) - 64) many += " --seed 1";
  const std::string longest = "clouds 1.0 --seed 1" + std::string(4096 - 19, ' ');
  const Case cases[] = {
      {"16 MiB", "clouds 1.0" + many, 2, "text of 16777"},
      {"one byte too many", longest + " ", 2, "text of 4097 bytes, more than the 4096"},
      {"as long as it may be", longest, 0, ""},
      {"a long word", "clouds 1.0 --cloud-color " + std::string(3000, 'A'), 2, "a word of 3000 characters, 'AAAA"},
      {"a long value after '='", "clouds 1.0 --size=" + std::string(2000, '1') + "x64", 2, "a word of 2010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(write_recipe_picture(dir / "big.png", c.recipe), "");
    const testsupport::Finished r =
        run_clouds({"--recipe", dir / "big.png", "--export-clouds", dir / "out", "--cloud-size", "16"});
    EXPECT_EQ(r.code, c.code) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 400);
    EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 400);
    EXPECT_EQ(std::filesystem::exists(dir / "out"), c.code == 0);
  }
}

// Only a regular file is read as a recipe: a FIFO would hold the program in
// open() for ever, deaf to Ctrl+C, and a device would feed it without end.
TEST(Recipe, ARecipeIsReadOnlyFromARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.png");
  struct Case {
    std::string path, says;
  };
  const Case cases[] = {
      {dir / "fifo.png", "a FIFO"},
      {dir / "folder.png", "a directory"},
      {"/dev/zero", "a character device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::Program run({"--recipe", c.path, "--export-clouds", dir / "out"});
    EXPECT_EQ(run.wait_exit(std::chrono::seconds(60)), 2) << run.err();
    EXPECT_NE(run.err().find("clouds: --recipe: '" + c.path + "' is " + c.says + ", not a regular file"),
              std::string::npos)
        << run.err();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(Recipe, ARecipeThatNamesNoRulesMakesThePicturesOfOneOneZero) {
  // What 1.1.0 wrote: its version and its options, no --rules.
  TempDir dir, old_rules, new_rules, again;
  const std::vector<std::uint8_t> pixel = {0, 0, 0, 0};
  app::PngPicture png;
  png.width = png.height = 1;
  png.pixels = pixel;
  png.text_key = app::RECIPE_KEY;
  png.text = "clouds 1.1.0 --seed 8 --seamless --coverage 0.3 --sharpness 0.96";
  ASSERT_EQ(app::write_png(dir / "old.png", png), "");
  const std::vector<std::string> look = {"--seed", "8", "--seamless", "--coverage", "0.3"};
  auto export_to = [&](const TempDir& to, std::vector<std::string> args) {
    args.insert(args.end(), {"--export-clouds", to.path()});
    const testsupport::Finished run = run_clouds(args);
    EXPECT_EQ(run.code, 0) << run.err;
  };
  std::vector<std::string> with_old = look, with_new = look;
  // 1.1.0's export wrote the texture's bytes.
  with_old.insert(with_old.end(), {"--rules", "1", "--as-uploaded"});
  with_new.insert(with_new.end(), {"--rules", "2", "--as-uploaded"});
  export_to(old_rules, with_old);
  export_to(new_rules, with_new);
  export_to(again, {"--recipe", dir / "old.png"});
  for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"}) {
    SCOPED_TRACE(name);
    const auto want = read_png(old_rules / name, 4), got = read_png(again / name, 4),
               other = read_png(new_rules / name, 4);
    ASSERT_TRUE(want && got && other);
    EXPECT_TRUE(got->pixels == want->pixels);
    EXPECT_FALSE(got->pixels == other->pixels);
    // The picture made again is the 1.1.0 file, recipe and all: a recipe
    // that names no rules, read by 1.1.0's again.
    EXPECT_EQ(recipe_of(again / name).find("--rules"), std::string::npos) << recipe_of(again / name);
  }
  // Options given after the recipe still override it.
  TempDir overridden;
  export_to(overridden, {"--recipe", dir / "old.png", "--rules", "2"});
  const auto got = read_png(overridden / "cloud-1.png", 4), want = read_png(new_rules / "cloud-1.png", 4);
  ASSERT_TRUE(got && want);
  EXPECT_TRUE(got->pixels == want->pixels);
}

TEST(Recipe, EvolvingCloudsChangeShapeAndALoopComesBackToItsFirstShapes) {
  TempDir dir;
  const std::vector<std::string> run = {"--headless", "--frames", "40", "--seed", "3", "--size", "160x120"};
  std::vector<std::string> still = run, evolving = run;
  still.insert(still.end(), {"--screenshot", dir / "still.png"});
  evolving.insert(evolving.end(), {"--evolve", "8", "--screenshot", dir / "evolving.png"});
  ASSERT_EQ(run_clouds(still).code, 0);
  ASSERT_EQ(run_clouds(evolving).code, 0);
  const auto a = read_png(dir / "still.png", 3), b = read_png(dir / "evolving.png", 3);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->pixels == b->pixels);
  EXPECT_NE(recipe_of(dir / "evolving.png").find("--evolve 8 "), std::string::npos);
  EXPECT_NE(recipe_of(dir / "evolving.png").find("--shape-time "), std::string::npos);

  // A loop of 400 frames with two rounds of shapes: frame k is drawn at
  // exactly 2k / 400 round the shapes' path, so the frame after the last
  // (the first again) has the first one's shapes.
  const testsupport::Finished loop =
      run_clouds({"--headless", "--seed", "3", "--seamless", "--loop", "--evolve", "2", "--cloud-size", "64",
                  "--size", "128x96", "--record", dir.path() + "/loop/"});
  ASSERT_EQ(loop.code, 0) << loop.err;
  struct Frame {
    const char* name;
    const char* shape;  // "" for the still shapes of time 0
  };
  for (const Frame& f : {Frame{"frame-00000.png", ""}, Frame{"frame-00001.png", "--shape-time 0.005 "},
                         Frame{"frame-00100.png", "--shape-time 0.5 "}, Frame{"frame-00200.png", ""},
                         Frame{"frame-00399.png", "--shape-time 0.995 "}}) {
    SCOPED_TRACE(f.name);
    const std::string recipe = recipe_of(dir / (std::string("loop/") + f.name));
    if (*f.shape)
      EXPECT_NE(recipe.find(f.shape), std::string::npos) << recipe;
    else
      EXPECT_EQ(recipe.find("--shape-time"), std::string::npos) << recipe;
  }
}

}  // namespace
