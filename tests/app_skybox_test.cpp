// SPDX-License-Identifier: MIT
// The sky around the camera written as cube faces and a panorama, against the
// real binary on a machine with no display: the six faces meet across each of
// the cube's twelve edges (the mean colour step from a face's edge texel to
// the texel across the edge on the other face is at most twice the step from
// it to its neighbour inside the face), a face turned the wrong way is caught
// by the same measure, the panorama meets itself where its right edge wraps to
// its left, every picture carries the recipe, and the recipe makes the same
// pictures byte for byte. Builds on the test support's runs and PNG reading and
// on the cube map's geometry (app/output/cube_faces.hpp, from GL's table).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/output/cube_faces.hpp"
#include "app/output/png_file.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::file_bytes;
using testsupport::read_png;
using testsupport::run_clouds;
using testsupport::TempDir;

constexpr std::int32_t SIDE = 96, WIDTH = 384;

double step(const std::vector<std::uint8_t>& a, std::size_t i, const std::vector<std::uint8_t>& b, std::size_t j) {
  double d = 0;
  for (std::size_t c = 0; c < 3; ++c) d += std::abs(int(a[i * 3 + c]) - int(b[j * 3 + c]));
  return d / 3;
}

struct EdgeSteps {
  double across = 0, inside = 0;
  std::int64_t count = 0;
};

// For every texel on a face's border (corners left out, where three faces
// meet), the step to the texel across the edge, found by looking one texel
// beyond the border, and the step to its neighbour inward; summed by edge.
std::map<std::pair<int, int>, EdgeSteps> edge_steps(const app::CubeFaces& faces) {
  std::map<std::pair<int, int>, EdgeSteps> edges;
  const int n = SIDE;
  for (int f = 0; f < 6; ++f) {
    for (int k = 1; k < n - 1; ++k) {
      // (column, row) of the border texel, and the way out of the face.
      const int border[4][4] = {{0, k, -1, 0}, {n - 1, k, 1, 0}, {k, 0, 0, -1}, {k, n - 1, 0, 1}};
      for (const auto& b : border) {
        const int c = b[0], r = b[1], dc = b[2], dr = b[3];
        const app::CubeTexel out = app::cube_lookup(app::cube_texel_direction(f, c + dc, r + dr, n));
        const int oc = std::clamp(int(std::floor(out.s * n)), 0, n - 1);
        const int orow = std::clamp(int(std::floor(out.t * n)), 0, n - 1);
        EdgeSteps& e = edges[{std::min(f, out.face), std::max(f, out.face)}];
        const std::size_t here = std::size_t(r) * n + c;
        e.across += step(faces[f], here, faces[out.face], std::size_t(orow) * n + oc);
        e.inside += step(faces[f], here, faces[f], std::size_t(r - dr) * n + (c - dc));
        ++e.count;
      }
    }
  }
  return edges;
}

// The edges where the faces do not meet, as "px-pz: across A, inside B".
std::vector<std::string> unmet_edges(const app::CubeFaces& faces) {
  std::vector<std::string> unmet;
  const auto edges = edge_steps(faces);
  EXPECT_EQ(edges.size(), 12u);
  for (const auto& [pair, e] : edges) {
    EXPECT_NE(pair.first, pair.second) << "a border texel looked out onto its own face";
    const double across = e.across / e.count, inside = e.inside / e.count;
    if (across > 2 * inside)
      unmet.push_back(std::string(app::CUBE_FACE_NAMES[pair.first]) + "-" + app::CUBE_FACE_NAMES[pair.second] +
                      ": across " + std::to_string(across) + ", inside " + std::to_string(inside));
  }
  return unmet;
}

std::string recipe_of(const std::string& path) {
  std::string text;
  EXPECT_EQ(app::read_png_text(path, app::RECIPE_KEY, text), "");
  return text;
}

TEST(Skybox, FacesMeetThePanoramaWrapsAndTheRecipeMakesThemAgain) {
  struct Case {
    const char* what;
    std::vector<std::string> view;
    bool clouds_on_edges;  // the clouds cross every side face's top edge
  };
  const Case cases[] = {
      {"under the slab, near it", {"--view", "sky", "--depth=-20"}, true},
      {"the scene's camera with the scene", {"--skybox-scene", "--blend", "2", "--cloud-clock=-0.25"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir first, second;
    std::vector<std::string> args = {
        "--export-skybox",    first.path(),       "--export-panorama",   first.path(), "--skybox-size",
        std::to_string(SIDE), "--panorama-width", std::to_string(WIDTH), "--seed",     "11"};
    args.insert(args.end(), c.view.begin(), c.view.end());
    const testsupport::Finished made = run_clouds(args, testsupport::no_display());
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(first.entries(), (std::vector<std::string>{"nx.png", "ny.png", "nz.png", "panorama.png", "px.png",
                                                         "py.png", "pz.png"}));

    app::CubeFaces faces;
    for (int f = 0; f < 6; ++f) {
      const auto face = read_png(first / (std::string(app::CUBE_FACE_NAMES[f]) + ".png"), 3);
      ASSERT_TRUE(face);
      ASSERT_EQ(face->width, std::uint32_t(SIDE));
      ASSERT_EQ(face->height, std::uint32_t(SIDE));
      faces[f] = face->pixels;
    }
    const std::vector<std::string> unmet = unmet_edges(faces);
    EXPECT_TRUE(unmet.empty()) << unmet.front();
    if (c.clouds_on_edges) {
      // The same measure catches a face written mirrored.
      app::CubeFaces mirrored = faces;
      for (int r = 0; r < SIDE; ++r)
        for (int col = 0; col < SIDE; ++col)
          for (int k = 0; k < 3; ++k)
            mirrored[0][(std::size_t(r) * SIDE + col) * 3 + k] =
                faces[0][(std::size_t(r) * SIDE + SIDE - 1 - col) * 3 + k];
      EXPECT_FALSE(unmet_edges(mirrored).empty());
    }

    const auto panorama = read_png(first / "panorama.png", 3);
    ASSERT_TRUE(panorama);
    ASSERT_EQ(panorama->width, std::uint32_t(WIDTH));
    ASSERT_EQ(panorama->height, std::uint32_t(WIDTH / 2));
    double across = 0, inside = 0;
    for (std::size_t r = 0; r < std::size_t(WIDTH / 2); ++r) {
      const std::size_t row = r * WIDTH;
      across += step(panorama->pixels, row + WIDTH - 1, panorama->pixels, row);
      inside += (step(panorama->pixels, row, panorama->pixels, row + 1) +
                 step(panorama->pixels, row + WIDTH - 2, panorama->pixels, row + WIDTH - 1)) /
                2;
    }
    EXPECT_LE(across, 2 * inside) << "the panorama's right edge does not meet its left";
    if (c.clouds_on_edges) {
      EXPECT_GT(inside, 0) << "no clouds where the panorama wraps";
    }

    const std::string recipe = recipe_of(first / "px.png");
    EXPECT_NE(recipe.find("--skybox-size " + std::to_string(SIDE)), std::string::npos) << recipe;
    const testsupport::Finished again = run_clouds(
        {"--recipe", first / "nz.png", "--export-skybox", second.path(), "--export-panorama", second.path()},
        testsupport::no_display());
    ASSERT_EQ(again.code, 0) << again.err;
    for (const std::string& name : first.entries()) {
      EXPECT_EQ(recipe_of(first / name), recipe) << name;
      EXPECT_TRUE(file_bytes(first / name) == file_bytes(second / name)) << name;
    }
  }
}

TEST(Skybox, OptionsOutOfPlaceAreRefused) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"--skybox-size", "64"}, "--skybox-size is given only with --export-skybox or --export-panorama"},
      {{"--export-panorama", dir.path(), "--panorama-width", "101"}, "an even number"},
      {{"--export-skybox", dir.path(), "--export-clouds", dir.path()}, "cannot be given together"},
      {{"--export-skybox", dir.path(), "--size", "64x64"}, "cannot be given together"},
      {{"--panorama-width", "64"}, "--export-panorama"},
  };
  for (const Case& c : cases) {
    const testsupport::Finished r = run_clouds(c.args, testsupport::no_display());
    EXPECT_EQ(r.code, 2) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_TRUE(dir.entries().empty());
  }
}

// A side past the driver's largest viewport is a bad option (exit 2), found
// once the driver is loaded; a side past the size of a window (600 rows) is
// drawn headless all the same, with no question asked.
TEST(Skybox, ASidePastTheViewportIsABadOptionAndOnePastAWindowIsDrawn) {
  TempDir dir;
  const testsupport::Finished refused =
      run_clouds({"--export-skybox", dir.path(), "--skybox-size", "32768"}, testsupport::no_display());
  EXPECT_EQ(refused.code, 2) << refused.err;
  EXPECT_NE(refused.err.find("clouds: --skybox-size 32768 is larger than the driver's largest viewport ("),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(dir.entries().empty());

  const testsupport::Finished drawn =
      run_clouds({"--export-skybox", dir.path(), "--skybox-size", "640"}, testsupport::no_display());
  EXPECT_EQ(drawn.code, 0) << drawn.err;
  EXPECT_EQ(drawn.err.find("Settare lo schermo intero?"), std::string::npos) << drawn.err;
  const auto face = read_png(dir / "py.png", 3);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->width, 640u);
  EXPECT_EQ(face->height, 640u);
}

}  // namespace
