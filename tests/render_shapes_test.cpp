// SPDX-License-Identifier: MIT
// Built-in box and quad edge: the vertices, windings, normals and texture
// coordinates that reach GL, captured in feedback mode on a real context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <vector>

#include "framework/render/shapes.hpp"
#include "framework/render/vertex_recorder.hpp"
#include "support/feedback.hpp"
#include "support/gl_context.hpp"

using namespace framework;
using testsupport::FeedbackVertex;

namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 unit(const V3& a) {
  const double l = std::sqrt(dot(a, a));
  return l == 0 ? a : V3{a[0] / l, a[1] / l, a[2] / l};
}
V3 pos(const FeedbackVertex& v) { return {v.ox, v.oy, v.oz}; }
bool near(const V3& a, const V3& b, double tol = 1e-4) {
  return std::abs(a[0] - b[0]) < tol && std::abs(a[1] - b[1]) < tol && std::abs(a[2] - b[2]) < tol;
}

// Normal of a polygon from its winding in object space (counter-clockwise seen
// from the side it points to).
V3 winding_normal(const std::vector<FeedbackVertex>& poly) {
  V3 n{0, 0, 0};
  for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
    const V3 c = cross(sub(pos(poly[i]), pos(poly[0])), sub(pos(poly[i + 1]), pos(poly[0])));
    n = {n[0] + c[0], n[1] + c[1], n[2] + c[2]};
  }
  return unit(n);
}

// Lights that turn the current normal into the vertex colour: light i shines
// from sign * axis i with a diffuse colour in channel i only, no ambient or
// specular, so a lit vertex's colour is (max(0, sign * n) per axis).
void normal_lights(float sign) {
  const GLfloat black[4] = {0, 0, 0, 1};
  const GLfloat white[4] = {1, 1, 1, 1};
  glEnable(GL_LIGHTING);
  glDisable(GL_NORMALIZE);
  glDisable(GL_COLOR_MATERIAL);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int i = 0; i < 3; ++i) {
    const GLenum light = GL_LIGHT0 + i;
    GLfloat colour[4] = {0, 0, 0, 1};
    GLfloat direction[4] = {0, 0, 0, 0};
    colour[i] = 1;
    direction[i] = sign;
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_SPECULAR, black);
    glLightfv(light, GL_DIFFUSE, colour);
    glLightfv(light, GL_POSITION, direction);
    glEnable(light);
  }
  glPopMatrix();
}

void lights_off() {
  glDisable(GL_LIGHTING);
  for (int i = 0; i < 3; ++i) glDisable(GL_LIGHT0 + i);
}

struct LitPolygon {
  std::vector<FeedbackVertex> vertices;
  V3 normal;  // the GL normal each polygon was lit with (from its first vertex)
};

// Captures the polygons drawn by draw() twice, under the lights of both signs,
// and recovers the normal GL received for each.
std::vector<LitPolygon> capture_lit_polygons(const std::function<void()>& draw) {
  // Lights live in eye space; the view's rotation is taken off the lit normal.
  GLdouble mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  normal_lights(1);
  const auto plus = testsupport::capture_polygons(draw);
  normal_lights(-1);
  const auto minus = testsupport::capture_polygons(draw);
  lights_off();
  std::vector<LitPolygon> out;
  EXPECT_EQ(plus.size(), minus.size());
  for (std::size_t i = 0; i < plus.size() && i < minus.size(); ++i) {
    const FeedbackVertex &p = plus[i][0], &m = minus[i][0];
    const V3 eye{p.r - m.r, p.g - m.g, p.b - m.b};
    V3 object{};
    for (int k = 0; k < 3; ++k) object[k] = mv[4 * k] * eye[0] + mv[4 * k + 1] * eye[1] + mv[4 * k + 2] * eye[2];
    out.push_back({plus[i], object});
  }
  return out;
}

// One row of the box's face table: the plane (axis, corner 1 or 2), the four
// corners as (x, y, z) choices of corner 1 or 2, and the texture extents for s and t.
enum Ext { E0, EX, EY, EZ };
struct FaceRow {
  int axis, side;
  std::array<std::array<int, 3>, 4> corner;
  std::array<std::array<Ext, 2>, 4> st;
  V3 outward;
};
const FaceRow kFaces[6] = {
    {2, 2, {{{1, 1, 2}, {2, 1, 2}, {2, 2, 2}, {1, 2, 2}}}, {{{E0, E0}, {EX, E0}, {EX, EY}, {E0, EY}}}, {0, 0, 1}},
    {2, 1, {{{1, 1, 1}, {1, 2, 1}, {2, 2, 1}, {2, 1, 1}}}, {{{EX, E0}, {EX, EY}, {E0, EY}, {E0, E0}}}, {0, 0, -1}},
    {1, 2, {{{1, 2, 1}, {1, 2, 2}, {2, 2, 2}, {2, 2, 1}}}, {{{E0, EZ}, {E0, E0}, {EX, E0}, {EX, EZ}}}, {0, 1, 0}},
    {1, 1, {{{1, 1, 1}, {2, 1, 1}, {2, 1, 2}, {1, 1, 2}}}, {{{EX, EZ}, {E0, EZ}, {E0, E0}, {EX, E0}}}, {0, -1, 0}},
    {0, 2, {{{2, 1, 1}, {2, 2, 1}, {2, 2, 2}, {2, 1, 2}}}, {{{EZ, E0}, {EZ, EY}, {E0, EY}, {E0, E0}}}, {1, 0, 0}},
    {0, 1, {{{1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {1, 2, 1}}}, {{{E0, E0}, {EZ, E0}, {EZ, EY}, {E0, EY}}}, {-1, 0, 0}},
};

struct Box {
  V3 at, c1, c2;
  float tsize;
  void draw() const {
    CUBO2(static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2]),
          static_cast<float>(c1[0]), static_cast<float>(c1[1]), static_cast<float>(c1[2]),
          static_cast<float>(c2[0]), static_cast<float>(c2[1]), static_cast<float>(c2[2]), tsize);
  }
  V3 corner(const std::array<int, 3>& pick) const {
    V3 p;
    for (int k = 0; k < 3; ++k) p[k] = at[k] + (pick[k] == 1 ? c1[k] : c2[k]);
    return p;
  }
  // The edge of the float corners times TSIZE, rounded once: in double both the
  // difference and the product are exact, as in extended precision.
  float extent(Ext e) const {
    if (e == E0) return 0.0f;
    const double lo = static_cast<float>(c1[e - 1]), hi = static_cast<float>(c2[e - 1]);
    return static_cast<float>((hi - lo) * tsize);
  }
  // Which face a polygon lies in: the row whose plane holds all its vertices.
  int face_of(const std::vector<FeedbackVertex>& poly) const {
    for (int f = 0; f < 6; ++f) {
      const double plane = at[kFaces[f].axis] + (kFaces[f].side == 1 ? c1 : c2)[kFaces[f].axis];
      bool all = true;
      for (const auto& v : poly) all = all && std::abs(pos(v)[kFaces[f].axis] - plane) < 1e-4;
      if (all) return f;
    }
    return -1;
  }
};

class RenderShapes : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    testsupport::use_ortho_view(8, 6, 8);
    // Look at the boxes from an angle so no face is edge-on in the window.
    glRotatef(30, 1, 0, 0);
    glRotatef(40, 0, 1, 0);
    GLBASEVERTEX3F = TGLVERTEX3F{};
    GLVERT3FENABLEEDIT = false;
    GLVERT3FREMOVE = false;
  }
  void TearDown() override {
    GLBASEVERTEX3F = TGLVERTEX3F{};
    GLVERT3FENABLEEDIT = false;
    GLVERT3FREMOVE = false;
  }
};

}  // namespace

TEST_F(RenderShapes, LineFreeWithAndWithoutTexture) {
  for (const bool textured : {false, true}) {
    glTexCoord2f(7, 8);
    const auto prims = testsupport::capture_feedback([&] {
      GLBEGIN(GL_LINES);
      LINEFREE(0.25f, 0.5f, 0.75f, 1.0f, 1, 2, 3, -1, -2, -3, textured);
      GLEND();
    });
    ASSERT_EQ(prims.size(), 1u) << textured;
    ASSERT_EQ(prims[0].vertices.size(), 2u);
    const auto& a = prims[0].vertices[0];
    const auto& b = prims[0].vertices[1];
    EXPECT_TRUE(near(pos(a), {1, 2, 3}));
    EXPECT_TRUE(near(pos(b), {-1, -2, -3}));
    GLfloat current[4]{};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    if (textured) {
      EXPECT_EQ(a.s, 0.25f);
      EXPECT_EQ(a.t, 0.5f);
      EXPECT_EQ(b.s, 0.75f);
      EXPECT_EQ(b.t, 1.0f);
      EXPECT_EQ(current[0], 0.75f);
      EXPECT_EQ(current[1], 1.0f);
    } else {
      EXPECT_EQ(a.s, 7.0f);
      EXPECT_EQ(a.t, 8.0f);
      EXPECT_EQ(b.s, 7.0f);
      EXPECT_EQ(b.t, 8.0f);
      EXPECT_EQ(current[0], 7.0f);
      EXPECT_EQ(current[1], 8.0f);
    }
  }
}

TEST_F(RenderShapes, LineFreeSendsExactlyTwoVerticesThroughTheRecorder) {
  GLVERT3FENABLEEDIT = true;
  GLVERT3FREMOVE = true;
  GLBASEVERTEX3F.GLVERT3FSETNUM = 100;
  GLBEGIN(GL_QUADS);
  LINEFREE(0, 0, 1, 1, 1, 2, 3, 4, 5, 6, false);
  GLEND();
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FCOUNT, 2);
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[1], (TGLVECTOR{1, 2, 3}));
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[2], (TGLVECTOR{4, 5, 6}));
}

TEST_F(RenderShapes, BoxFacesWindingsNormalsAndTextureCoordinates) {
  const Box boxes[] = {
      {{0, 0, 0}, {-3, 0, -3}, {3, 0.5, 3}, 0.5f},  // the scene's floor slab
      {{1, -2, 0.5}, {-1, -1, -2}, {2, 1.5, 1}, 1.0f},
      {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, 0.25f},
      // Extents that 32-bit arithmetic (a rounded difference, then a rounded
      // product) misses by an ulp along x and y: 0.6 * 0.7 and 0.2 * 0.7.
      {{0, 0, 0}, {0.1, 0.1, 0.1}, {0.7, 0.3, 3.7}, 0.7f},
  };
  for (const Box& box : boxes) {
    const auto polys = capture_lit_polygons([&] { box.draw(); });
    ASSERT_FALSE(polys.empty());
    std::array<int, 6> seen{};
    int last_face = 0;
    for (const LitPolygon& poly : polys) {
      const int f = box.face_of(poly.vertices);
      ASSERT_GE(f, 0);
      EXPECT_GE(f, last_face) << "faces come in table order";
      last_face = f;
      ++seen[f];
      const FaceRow& row = kFaces[f];
      EXPECT_GT(dot(winding_normal(poly.vertices), row.outward), 0.999) << "face " << f + 1;
      EXPECT_TRUE(near(poly.normal, row.outward, 1e-3)) << "face " << f + 1;
      // Every vertex is one of the face's four corners, with that corner's coordinate.
      for (const FeedbackVertex& v : poly.vertices) {
        int match = -1;
        for (int k = 0; k < 4; ++k)
          if (near(pos(v), box.corner(row.corner[k]))) match = k;
        ASSERT_GE(match, 0) << "face " << f + 1;
        EXPECT_EQ(v.s, box.extent(row.st[match][0])) << "face " << f + 1 << " corner " << match + 1;
        EXPECT_EQ(v.t, box.extent(row.st[match][1])) << "face " << f + 1 << " corner " << match + 1;
      }
    }
    for (int f = 0; f < 6; ++f) EXPECT_GT(seen[f], 0) << "face " << f + 1;
  }
}

TEST_F(RenderShapes, SlabTextureRunsWithTheEdgeLengths) {
  // Top face (y = 0.5) from (0, 0) to (3, 3); sides x = +-3 from (0, 0) to (3, 0.25).
  const Box slab{{0, 0, 0}, {-3, 0, -3}, {3, 0.5, 3}, 0.5f};
  EXPECT_EQ(slab.extent(EX), 3.0f);
  EXPECT_EQ(slab.extent(EY), 0.25f);
  EXPECT_EQ(slab.extent(EZ), 3.0f);
  const auto polys = testsupport::capture_polygons([&] { slab.draw(); });
  float top_max_s = 0, top_max_t = 0, side_max_s = 0, side_max_t = 0;
  for (const auto& poly : polys) {
    const int f = slab.face_of(poly);
    for (const auto& v : poly) {
      if (f == 2) top_max_s = std::max(top_max_s, v.s), top_max_t = std::max(top_max_t, v.t);
      if (f == 4 || f == 5) side_max_s = std::max(side_max_s, v.s), side_max_t = std::max(side_max_t, v.t);
    }
  }
  EXPECT_EQ(top_max_s, 3.0f);
  EXPECT_EQ(top_max_t, 3.0f);
  EXPECT_EQ(side_max_s, 3.0f);
  EXPECT_EQ(side_max_t, 0.25f);
}

TEST_F(RenderShapes, BoxLeavesTheMatrixAndItsLastFacesNormalAndTexCoord) {
  GLdouble before[16], after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, before);
  CUBO2(1, 2, 3, -3, 0, -3, 3, 0.5f, 3, 0.5f);
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]) << i;
  GLfloat normal[3]{}, tex[4]{};
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
  EXPECT_EQ(normal[0], -1.0f);
  EXPECT_EQ(normal[1], 0.0f);
  EXPECT_EQ(normal[2], 0.0f);
  EXPECT_EQ(tex[0], 0.0f);  // face x = X1, corner 4: (0, DY)
  EXPECT_EQ(tex[1], 0.25f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderShapes, BoxDrawsTwentyFourVerticesThroughTheRecorder) {
  GLVERT3FENABLEEDIT = true;
  GLVERT3FREMOVE = true;
  GLBASEVERTEX3F.GLVERT3FSETNUM = 100;
  CUBO2(5, 5, 5, -1, 0, -1, 1, 0, 1, 1);  // flat: Y1 = Y2, still six faces
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FCOUNT, 24);
  // Positions are recorded in the box's own frame; the translation is GL's.
  for (int n = 1; n <= 24; ++n) EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[n].Y, 0.0f) << n;
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[1], (TGLVECTOR{-1, 0, 1}));
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[24], (TGLVECTOR{-1, 0, -1}));
}

TEST_F(RenderShapes, FlatBoxHasFullTopAndBottomAndZeroNormalsElsewhere) {
  const Box flat{{0, 0, 0}, {-1, 0.5, -2}, {2, 0.5, 1}, 1.0f};
  const auto polys = capture_lit_polygons([&] { flat.draw(); });
  bool saw_top = false, saw_bottom = false;
  for (const LitPolygon& poly : polys) {
    const V3 w = winding_normal(poly.vertices);
    if (dot(w, w) == 0) {
      EXPECT_TRUE(near(poly.normal, {0, 0, 0}, 1e-6));  // zero-area side
      continue;
    }
    const bool up = w[1] > 0;
    (up ? saw_top : saw_bottom) = true;
    EXPECT_TRUE(near(poly.normal, {0, up ? 1.0 : -1.0, 0}, 1e-3));
  }
  EXPECT_TRUE(saw_top);
  EXPECT_TRUE(saw_bottom);
}

TEST_F(RenderShapes, SwappedCornersTurnTheBoxInsideOut) {
  const Box inside_out{{0, 0, 0}, {1, -1, -1}, {-1, 1, 1}, 1.0f};
  const auto polys = capture_lit_polygons([&] { inside_out.draw(); });
  ASSERT_FALSE(polys.empty());
  for (const LitPolygon& poly : polys) {
    V3 centre{0, 0, 0};
    for (const auto& v : poly.vertices)
      for (int k = 0; k < 3; ++k) centre[k] += pos(v)[k] / poly.vertices.size();
    // The box is centred on the origin: outward is the axis along which the
    // polygon lies farthest out.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (std::abs(centre[k]) > std::abs(centre[axis])) axis = k;
    V3 outward{0, 0, 0};
    outward[axis] = centre[axis] > 0 ? 1 : -1;
    EXPECT_LT(dot(winding_normal(poly.vertices), outward), -0.999);
    EXPECT_LT(dot(poly.normal, outward), -0.999);
  }
}
