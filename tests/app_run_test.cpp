// SPDX-License-Identifier: MIT
// Runs of the real binary that leave pictures behind: cloud export (the same
// seed gives the same bytes, the files hold the generator's pixels, no
// display and no GL needed), headless screenshots (sky and scene on a machine
// with no display, the same picture from the same seed), signals that end a
// run like Escape, the frame-rate lines and the benchmark line.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/output/png_file.hpp"
#include "app/sky/sky.hpp"
#include "cloudgen/src/cloud_params.hpp"
#include "support/run_program.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::EnvChanges;
using testsupport::TempDir;

// No display, no display-free driver named, and no GL driver that could load:
// an export that tried to open a window or a GL context would fail.
EnvChanges no_display_no_gl() {
  EnvChanges env = testsupport::no_display();
  env["MESA_LOADER_DRIVER_OVERRIDE"] = "no-such-driver";
  env["LIBGL_DRIVERS_PATH"] = "/nonexistent";
  return env;
}

// The export of SEED into DIR, run to its end.
void export_clouds(const TempDir& dir, const std::string& seed, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--export-clouds", dir.path(), "--seed", seed};
  args.insert(args.end(), more.begin(), more.end());
  const testsupport::Finished r = testsupport::run_clouds(args, no_display_no_gl());
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(dir.entries(), (std::vector<std::string>{"cloud-0.png", "cloud-1.png", "cloud-2.png"}));
}

TEST(Export, SameSeedGivesTheSameFilesAndOtherSeedsOthers) {
  TempDir a, b, c;
  export_clouds(a, "12345");
  export_clouds(b, "12345");
  export_clouds(c, "12346");
  for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"}) {
    SCOPED_TRACE(name);
    const auto bytes = testsupport::file_bytes(a / name);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes, testsupport::file_bytes(b / name));
    EXPECT_NE(bytes, testsupport::file_bytes(c / name));
  }
  // The three textures of one seed differ from each other too.
  EXPECT_NE(testsupport::file_bytes(a / "cloud-0.png"), testsupport::file_bytes(a / "cloud-1.png"));
}

// Without --seed the seed comes from the clock; --verbose says it, and that
// seed makes the same files again.
TEST(Export, ClockSeedIsSaidAndMakesTheSameFilesAgain) {
  TempDir a, b;
  const testsupport::Finished r =
      testsupport::run_clouds({"--export-clouds", a.path(), "--verbose"}, no_display_no_gl());
  ASSERT_EQ(r.code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("seed ([0-9]+)"))) << r.err;
  export_clouds(b, m[1].str());
  for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"})
    EXPECT_EQ(testsupport::file_bytes(a / name), testsupport::file_bytes(b / name)) << name;
}

// The files hold exactly the generator's pixels for the seed, size and
// seamlessness asked for: RGBA, alpha the density.
TEST(Export, FilesHoldTheGeneratorsPixels) {
  struct Variant {
    std::uint32_t seed;
    std::int32_t size;
    bool seamless;
  };
  for (const Variant v :
       {Variant{7, 256, false}, Variant{4294967295u, 2, false}, Variant{99, 300, true}, Variant{0, 64, true}}) {
    SCOPED_TRACE("seed " + std::to_string(v.seed) + " size " + std::to_string(v.size) +
                 (v.seamless ? " seamless" : ""));
    TempDir dir;
    std::vector<std::string> more{"--cloud-size", std::to_string(v.size), "--as-uploaded"};
    if (v.seamless) more.push_back("--seamless");
    export_clouds(dir, std::to_string(v.seed), more);
    for (int i = 0; i <= 2; ++i) {
      const auto png = testsupport::read_png(dir / ("cloud-" + std::to_string(i) + ".png"), 4);
      ASSERT_TRUE(png);
      EXPECT_EQ(png->file_channels, 4u);
      EXPECT_EQ(png->width, static_cast<std::uint32_t>(v.size));
      EXPECT_EQ(png->height, static_cast<std::uint32_t>(v.size));
      EXPECT_EQ(png->pixels, cloudgen::CLOUDPIXELS(app::sky_cloud(v.seed, i, v.size, v.seamless)));
    }
  }
}

// A picture that cannot be renamed into place (a folder holds its name)
// leaves neither the picture nor its temporary file behind.
TEST(Export, AFailedWriteLeavesNoFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken.png");
  std::ofstream(dir / "taken.png/inside") << "x";
  const std::vector<std::uint8_t> pixels(4 * 4 * 3, 200);
  app::PngPicture picture;
  picture.width = picture.height = 4;
  picture.channels = 3;
  picture.pixels = pixels;
  EXPECT_NE(app::write_png(dir / "taken.png", picture), "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken.png"});
  // And a good one lands whole, under its own name only.
  EXPECT_EQ(app::write_png(dir / "good.png", picture), "");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"good.png", "taken.png"}));
  const auto back = testsupport::read_png(dir / "good.png", 3);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, pixels);
}

using Rgb = std::array<int, 3>;

Rgb pixel(const testsupport::PngPicture& p, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 3;
  return {p.pixels[at], p.pixels[at + 1], p.pixels[at + 2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

constexpr Rgb SKY{119, 187, 240};
constexpr Rgb START_SKY{119, 187, 255};  // the first frame's

// A headless run to its end; its screenshot, read back as RGB.
testsupport::PngPicture headless_shot(const TempDir& dir, std::vector<std::string> more) {
  std::vector<std::string> args{"--headless", "--frames", "3", "--screenshot", dir / "shot.png"};
  args.insert(args.end(), more.begin(), more.end());
  const testsupport::Finished r = testsupport::run_clouds(args, testsupport::no_display());
  EXPECT_EQ(r.code, 0) << r.err;
  const auto png = testsupport::read_png(dir / "shot.png", 3);
  EXPECT_TRUE(png) << r.err;
  return png.value_or(testsupport::PngPicture{});
}

TEST(Headless, ScreenshotShowsTheSkyAndTheSceneWithNoDisplay) {
  TempDir dir;
  const testsupport::PngPicture shot = headless_shot(dir, {});
  ASSERT_EQ(shot.width, 800u);
  ASSERT_EQ(shot.height, 600u);
  EXPECT_EQ(shot.file_channels, 3u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"shot.png"});
  // Above the scene and below the clouds: the sky of every frame after the first.
  EXPECT_TRUE(near(pixel(shot, 40, 245), SKY, 1));
  // The lower part is the floor and the scene on it, hardly any sky.
  int sky = 0, total = 0;
  for (std::uint32_t y = 450; y < 600; y += 5)
    for (std::uint32_t x = 0; x < 800; x += 5, ++total) sky += near(pixel(shot, x, y), SKY, 12);
  EXPECT_LT(sky * 20, total) << sky << " of " << total << " sampled floor points are sky";
  // The tower stands right of the middle, dark against the sky.
  EXPECT_FALSE(near(pixel(shot, 590, 300), SKY, 40));
}

TEST(Headless, SameSeedSamePictureAndTheSizeAsked) {
  TempDir a, b, c;
  const auto first = headless_shot(a, {"--seed", "424242"});
  const auto second = headless_shot(b, {"--seed", "424242"});
  ASSERT_FALSE(first.pixels.empty());
  EXPECT_EQ(first.pixels, second.pixels);
  const auto other = headless_shot(c, {"--seed", "424243", "--size", "320x200"});
  EXPECT_EQ(other.width, 320u);
  EXPECT_EQ(other.height, 200u);
}

TEST(Headless, ASignalEndsTheRunLikeEscapeAndTheScreenshotIsWritten) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    TempDir dir;
    testsupport::Program run({"--headless", "--verbose", "--screenshot", dir / "end.png"},
                             testsupport::no_display());
    // The start-up line comes once the first frame is shown.
    ASSERT_TRUE(run.wait_for_output("first frame shown", 120s)) << run.err();
    kill(run.pid(), sig);
    EXPECT_EQ(run.wait_exit(120s), 0) << run.err();
    const auto png = testsupport::read_png(dir / "end.png", 3);
    ASSERT_TRUE(png);
    // The last frame drawn: most often a later one, but on a busy machine the
    // signal can come before the second frame, and the first clears with the
    // start-up colour.
    const Rgb sky = pixel(*png, 40, 245);
    EXPECT_TRUE(near(sky, SKY, 1) || near(sky, START_SKY, 1)) << sky[0] << "," << sky[1] << "," << sky[2];
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"end.png"});
  }
}

TEST(Headless, VerboseSaysTheSeedThatMakesTheSameSkyAgain) {
  TempDir a, b;
  testsupport::Finished r = testsupport::run_clouds(
      {"--headless", "--frames", "3", "--verbose", "--screenshot", a / "shot.png"}, testsupport::no_display());
  ASSERT_EQ(r.code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("seed ([0-9]+)"))) << r.err;
  const auto again = headless_shot(b, {"--seed", m[1].str()});
  const auto first = testsupport::read_png(a / "shot.png", 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixels, again.pixels);
}

TEST(Headless, FpsPrintsTheTitlesRateAtEachTick) {
  testsupport::Program run({"--headless", "--fps"}, testsupport::no_display());
  ASSERT_TRUE(run.wait_for_output("fps ", 120s)) << run.err();
  ASSERT_TRUE(run.wait_for_output("\n", 10s));
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.wait_exit(120s), 0);
  EXPECT_TRUE(std::regex_match(run.out(), std::regex("(fps [1-9][0-9]*\n)+"))) << run.out();
}

TEST(Headless, BenchmarkPrintsOneLineOfFigures) {
  const testsupport::Finished r = testsupport::run_clouds({"--benchmark", "3"}, testsupport::no_display());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("frames 3 seconds [0-9.]+ fps [0-9.]+ startup_ms [0-9.]+ peak_rss_mib [0-9.]+\n")))
      << r.out;
}

}  // namespace
