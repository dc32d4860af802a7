// SPDX-License-Identifier: MIT
// The teapot: its tables against the published data file, the meshes and
// surface that reach GL (feedback mode on a real context), and the state it restores.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/render/shapes.hpp"
#include "support/feedback.hpp"
#include "support/gl_context.hpp"

using namespace framework;
using testsupport::FeedbackVertex;

namespace {

struct TeapotFile {
  std::vector<std::array<int, 16>> patches;
  std::vector<std::array<double, 3>> points;
};

// Reads the data file: comment lines, "patches N", N rows of 16 indices,
// "points M", M rows of x y z.
TeapotFile read_teapot_file(const std::string& path) {
  TeapotFile f;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::string line, word;
  std::size_t want_patches = 0, want_points = 0;
  enum { NONE, PATCHES, POINTS } section = NONE;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    if (line.rfind("patches", 0) == 0) {
      row >> word >> want_patches;
      section = PATCHES;
    } else if (line.rfind("points", 0) == 0) {
      row >> word >> want_points;
      section = POINTS;
    } else if (section == PATCHES) {
      std::array<int, 16> p{};
      for (int& i : p) row >> i;
      EXPECT_FALSE(row.fail()) << line;
      f.patches.push_back(p);
    } else if (section == POINTS) {
      std::array<double, 3> p{};
      for (double& c : p) row >> c;
      EXPECT_FALSE(row.fail()) << line;
      f.points.push_back(p);
    }
  }
  EXPECT_EQ(f.patches.size(), want_patches);
  EXPECT_EQ(f.points.size(), want_points);
  return f;
}

double distance(const FeedbackVertex& v, const std::array<double, 3>& p) {
  return std::hypot(v.ox - p[0], v.oy - p[1], v.oz - p[2]);
}

class RenderTeapot : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // A box that holds the teapot at scale 2 without clipping, looked at from
    // the side so no patch is edge-on; feedback then reports every polygon.
    testsupport::use_ortho_view(10, 7.5, 20);
    glRotatef(-60, 1, 0, 0);
    glRotatef(25, 0, 0, 1);
    glDisable(GL_CULL_FACE);
  }

  // Polygons GL makes of one filled quad (it may split it into triangles).
  static std::size_t polygons_per_quad() {
    return testsupport::capture_polygons([] {
             glBegin(GL_QUAD_STRIP);
             glVertex3f(0, 0, 0);
             glVertex3f(1, 0, 0);
             glVertex3f(0, 1, 0);
             glVertex3f(1, 1, 0);
             glEnd();
           })
        .size();
  }
};

}  // namespace

TEST(RenderTeapotData, TablesMatchThePublishedData) {
  const TeapotFile f = read_teapot_file(std::string(CLOUDS_SOURCE_DIR) + "/tests/data/teapot.txt");
  ASSERT_EQ(f.patches.size(), PATCHDATA.size());
  ASSERT_EQ(f.points.size(), CPDATA.size());
  for (int i = 0; i <= 9; ++i)
    for (int k = 0; k <= 15; ++k) {
      EXPECT_EQ(PATCHDATA[i][k], f.patches[i][k]) << "patch " << i << " index " << k;
      EXPECT_GE(PATCHDATA[i][k], 0);
      EXPECT_LE(PATCHDATA[i][k], 126);
    }
  for (int i = 0; i <= 126; ++i)
    for (int l = 0; l <= 2; ++l)
      EXPECT_EQ(CPDATA[i][l], static_cast<float>(f.points[i][l])) << "point " << i << " coordinate " << l;
  const float tex[2][2][2] = {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}};
  for (int j = 0; j <= 1; ++j)
    for (int k = 0; k <= 1; ++k)
      for (int l = 0; l <= 1; ++l) EXPECT_EQ(TEX[j][k][l], tex[j][k][l]);
}

TEST_F(RenderTeapot, ThirtyTwoMeshesOfTheClampedGrid) {
  const std::size_t per_quad = polygons_per_quad();
  ASSERT_GE(per_quad, 1u);
  struct Case {
    std::int32_t res, grid;
  };
  const Case cases[] = {{-7, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}, {32, 32}};
  for (const Case& c : cases) {
    const auto polys = testsupport::capture_polygons([&] { PUTGLTEAPOT(0, 0, 0, 1, c.res); });
    EXPECT_EQ(polys.size(), 32u * c.grid * c.grid * per_quad) << "RES " << c.res;
  }
}

TEST_F(RenderTeapot, SurfacePassesThroughTheLidTopHandleAndSpoutTip) {
  struct Case {
    std::array<double, 3> at;
    float scale;
  };
  const Case cases[] = {{{0, 0, 0}, 1}, {{0, 0, 0}, 2}, {{1, -2, 0.5}, 1}};
  const std::array<double, 3> marks[] = {{0, 0, 3.15}, {-3.0, 0, 1.8}, {3.3, 0, 2.4}};
  for (const Case& c : cases) {
    const auto vertices = testsupport::capture_vertices([&] {
      PUTGLTEAPOT(static_cast<float>(c.at[0]), static_cast<float>(c.at[1]), static_cast<float>(c.at[2]), c.scale,
                  8);
    });
    ASSERT_FALSE(vertices.empty());
    for (const auto& m : marks) {
      const std::array<double, 3> want{c.at[0] + c.scale * m[0], c.at[1] + c.scale * m[1],
                                       c.at[2] + c.scale * m[2]};
      double best = 1e9;
      for (const auto& v : vertices) best = std::min(best, distance(v, want));
      EXPECT_LT(best, 2e-3) << "scale " << c.scale << " point " << m[0] << " " << m[1] << " " << m[2];
    }
    double zmin = 1e9, zmax = -1e9, ymin = 1e9, ymax = -1e9, xmin = 1e9;
    for (const auto& v : vertices) {
      zmin = std::min(zmin, v.oz);
      zmax = std::max(zmax, v.oz);
      ymin = std::min(ymin, v.oy);
      ymax = std::max(ymax, v.oy);
      xmin = std::min(xmin, v.ox);
    }
    // The mirrored copies complete the body (radius 2 on both sides of y = 0)
    // and the handle reaches x = -3.
    EXPECT_NEAR(ymax, c.at[1] + 2.0 * c.scale, 2e-3 * c.scale);
    EXPECT_NEAR(ymin, c.at[1] - 2.0 * c.scale, 2e-3 * c.scale);
    EXPECT_NEAR(xmin, c.at[0] - 3.0 * c.scale, 2e-3 * c.scale);
    EXPECT_NEAR(zmin, c.at[2], 2e-3 * c.scale) << "stands on z = 0";
    EXPECT_NEAR(zmax, c.at[2] + 3.15 * c.scale, 2e-3 * c.scale) << "lid top";
  }
}

TEST_F(RenderTeapot, MirroredCopiesCompleteTheSymmetricShape) {
  const auto vertices = testsupport::capture_vertices([] { PUTGLTEAPOT(0, 0, 0, 1, 4); });
  ASSERT_FALSE(vertices.empty());
  // Vertices on a 1/1000 lattice; a lookup accepts the neighbouring cells too.
  auto key = [](double x, double y, double z) {
    return std::array<long, 3>{std::lround(x * 1000), std::lround(y * 1000), std::lround(z * 1000)};
  };
  std::set<std::array<long, 3>> cells;
  for (const auto& v : vertices) cells.insert(key(v.ox, v.oy, v.oz));
  auto has = [&](double x, double y, double z) {
    const auto k = key(x, y, z);
    for (long dx = -2; dx <= 2; ++dx)
      for (long dy = -2; dy <= 2; ++dy)
        for (long dz = -2; dz <= 2; ++dz)
          if (cells.count({k[0] + dx, k[1] + dy, k[2] + dz})) return true;
    return false;
  };
  int missing_y = 0, missing_x = 0, checked_x = 0;
  for (const auto& v : vertices) {
    // The whole teapot is symmetric in y = 0 ...
    if (!has(v.ox, -v.oy, v.oz)) ++missing_y;
    // ... and, away from the handle and spout (|y| <= 0.66), in x = 0.
    if (std::abs(v.oy) > 0.7) {
      ++checked_x;
      if (!has(-v.ox, v.oy, v.oz)) ++missing_x;
    }
  }
  EXPECT_EQ(missing_y, 0);
  EXPECT_GT(checked_x, 0);
  EXPECT_EQ(missing_x, 0);
}

TEST_F(RenderTeapot, TextureCoordinatesRunAcrossEachPatch) {
  const auto vertices = testsupport::capture_vertices([] { PUTGLTEAPOT(0, 0, 0, 1, 4); });
  ASSERT_FALSE(vertices.empty());
  bool corner00 = false, corner11 = false;
  for (const auto& v : vertices) {
    EXPECT_GE(v.s, -1e-6f);
    EXPECT_LE(v.s, 1 + 1e-6f);
    EXPECT_GE(v.t, -1e-6f);
    EXPECT_LE(v.t, 1 + 1e-6f);
    // On a 4 x 4 grid every coordinate is a multiple of 1/4.
    EXPECT_NEAR(v.s * 4, std::round(v.s * 4), 1e-5);
    EXPECT_NEAR(v.t * 4, std::round(v.t * 4), 1e-5);
    corner00 = corner00 || (v.s == 0 && v.t == 0);
    corner11 = corner11 || (v.s == 1 && v.t == 1);
  }
  EXPECT_TRUE(corner00);
  EXPECT_TRUE(corner11);
}

TEST_F(RenderTeapot, DrawsUnderFrontFaceCullingWhileTheCallersCullingIsOn) {
  // The patches wind clockwise seen from outside: culling the front (counter-
  // clockwise) faces leaves the outside that faces the viewer.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  const auto polys = testsupport::capture_polygons([] { PUTGLTEAPOT(0, 0, 0, 1, 6); });
  glDisable(GL_CULL_FACE);
  const auto all = testsupport::capture_polygons([] { PUTGLTEAPOT(0, 0, 0, 1, 6); });
  ASSERT_FALSE(polys.empty());
  EXPECT_LT(polys.size(), all.size());
  for (const auto& p : polys) {
    double area2 = 0;  // twice the signed window-space area
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& b = p[(i + 1) % p.size()];
      area2 += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    EXPECT_LE(area2, 0.0);  // clockwise on screen: GL's back faces under CCW
  }
  GLint mode = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &mode);
  EXPECT_EQ(mode, GL_BACK);
}

TEST_F(RenderTeapot, RestoresCullModeEnablesEvaluatorAndMatrix) {
  struct Case {
    GLenum cull_mode;
    bool on;  // the enables and the cull switch before the call
  };
  const Case cases[] = {{GL_BACK, false}, {GL_FRONT, true}, {GL_FRONT_AND_BACK, false}, {GL_BACK, true}};
  const GLenum caps[] = {GL_AUTO_NORMAL, GL_MAP2_VERTEX_3, GL_MAP2_TEXTURE_COORD_2, GL_CULL_FACE};
  for (const Case& c : cases) {
    glCullFace(c.cull_mode);
    for (GLenum cap : caps) c.on ? glEnable(cap) : glDisable(cap);
    glMapGrid2f(7, 0.25f, 0.5f, 3, 0.0f, 2.0f);
    glTranslatef(0.5f, 0.25f, -1);
    GLdouble before[16], after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, before);
    GLint depth_before = 0, attrib_before = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attrib_before);

    PUTGLTEAPOT(1, 2, 3, 2, 3);

    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    GLint mode = 0, depth = 0, attrib = 0, segments[2]{};
    GLfloat domain[4]{};
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attrib);
    glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments);
    glGetFloatv(GL_MAP2_GRID_DOMAIN, domain);
    EXPECT_EQ(static_cast<GLenum>(mode), c.cull_mode);
    EXPECT_EQ(depth, depth_before);
    EXPECT_EQ(attrib, attrib_before);
    EXPECT_EQ(segments[0], 7);
    EXPECT_EQ(segments[1], 3);
    EXPECT_EQ(domain[0], 0.25f);
    EXPECT_EQ(domain[3], 2.0f);
    for (GLenum cap : caps) EXPECT_EQ(glIsEnabled(cap), c.on ? GL_TRUE : GL_FALSE) << std::hex << cap;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}
