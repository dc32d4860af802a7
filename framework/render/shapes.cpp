// SPDX-License-Identifier: MIT
// Built-in shapes: the textured quad edge LINEFREE, the textured box CUBO2 and
// the evaluated Bezier teapot PUTGLTEAPOT (its tables are in teapot_data.cpp).
// Builds on the vector math (FINDNORMAL for the box's face normals), the vertex
// recorder (every box and edge position goes through it) and GL's 2D evaluators.
#include "framework/render/shapes.hpp"

#include <GL/gl.h>

#include <array>

#include "framework/render/gl_setup.hpp"
#include "framework/render/vector_math.hpp"
#include "framework/render/vertex_recorder.hpp"

namespace framework {

void LINEFREE(float TX1, float TY1, float TX2, float TY2, float X1, float Y1, float Z1, float X2, float Y2,
              float Z2, bool TEXTURE) {
  if (TEXTURE) glTexCoord2f(TX1, TY1);
  GLVERTEX3F(X1, Y1, Z1);
  if (TEXTURE) glTexCoord2f(TX2, TY2);
  GLVERTEX3F(X2, Y2, Z2);
}

void two_sided_quad(float EXTENT, float X1, float Y1, float Z1, float X2, float Y2, float Z2, float X3, float Y3,
                    float Z3, float X4, float Y4, float Z4) {
  TWOSIDEON();
  glDisable(GL_CULL_FACE);
  GLBEGIN(GL_QUADS);
  FINDNORMAL(X2, Y2, Z2, X1, Y1, Z1, X3, Y3, Z3);
  glNormal3f(static_cast<float>(FNORMAL[1]), static_cast<float>(FNORMAL[2]), static_cast<float>(FNORMAL[3]));
  LINEFREE(EXTENT, EXTENT, 0, EXTENT, X2, Y2, Z2, X1, Y1, Z1, true);
  LINEFREE(0, 0, EXTENT, 0, X3, Y3, Z3, X4, Y4, Z4, true);
  GLEND();
  glEnable(GL_CULL_FACE);
  TWOSIDEOFF();
}

namespace {

// One corner of a box face: which of the two corners gives each coordinate
// (1 or 2), and which texture extent gives s and t.
enum Extent : std::uint8_t { NONE, EDX, EDY, EDZ };
struct BoxCorner {
  std::uint8_t x, y, z;
  Extent s, t;
};

// Faces +z, -z, +y, -y, +x, -x; each runs counter-clockwise seen from outside
// when the first corner is the smaller one in every axis.
constexpr std::array<std::array<BoxCorner, 4>, 6> kBoxFaces{{
    {{{1, 1, 2, NONE, NONE}, {2, 1, 2, EDX, NONE}, {2, 2, 2, EDX, EDY}, {1, 2, 2, NONE, EDY}}},
    {{{1, 1, 1, EDX, NONE}, {1, 2, 1, EDX, EDY}, {2, 2, 1, NONE, EDY}, {2, 1, 1, NONE, NONE}}},
    {{{1, 2, 1, NONE, EDZ}, {1, 2, 2, NONE, NONE}, {2, 2, 2, EDX, NONE}, {2, 2, 1, EDX, EDZ}}},
    {{{1, 1, 1, EDX, EDZ}, {2, 1, 1, NONE, EDZ}, {2, 1, 2, NONE, NONE}, {1, 1, 2, EDX, NONE}}},
    {{{2, 1, 1, EDZ, NONE}, {2, 2, 1, EDZ, EDY}, {2, 2, 2, NONE, EDY}, {2, 1, 2, NONE, NONE}}},
    {{{1, 1, 1, NONE, NONE}, {1, 1, 2, EDZ, NONE}, {1, 2, 2, EDZ, EDY}, {1, 2, 1, NONE, EDY}}},
}};

float texture_extent(float lo, float hi, float TSIZE) {
  return static_cast<float>((static_cast<long double>(hi) - lo) * TSIZE);
}

}  // namespace

void CUBO2(float X, float Y, float Z, float X1, float Y1, float Z1, float X2, float Y2, float Z2, float TSIZE) {
  const std::array<float, 4> ext{0.0f, texture_extent(X1, X2, TSIZE), texture_extent(Y1, Y2, TSIZE),
                                 texture_extent(Z1, Z2, TSIZE)};
  auto px = [&](const BoxCorner& c) { return c.x == 1 ? X1 : X2; };
  auto py = [&](const BoxCorner& c) { return c.y == 1 ? Y1 : Y2; };
  auto pz = [&](const BoxCorner& c) { return c.z == 1 ? Z1 : Z2; };

  glPushMatrix();
  glTranslatef(X, Y, Z);
  GLBEGIN(GL_QUADS);
  for (const auto& face : kBoxFaces) {
    const BoxCorner &a = face[0], &b = face[1], &c = face[2], &d = face[3];
    FINDNORMAL(px(a), py(a), pz(a), px(b), py(b), pz(b), px(c), py(c), pz(c));
    glNormal3f(static_cast<float>(FNORMAL[1]), static_cast<float>(FNORMAL[2]), static_cast<float>(FNORMAL[3]));
    LINEFREE(ext[a.s], ext[a.t], ext[b.s], ext[b.t], px(a), py(a), pz(a), px(b), py(b), pz(b), true);
    LINEFREE(ext[c.s], ext[c.t], ext[d.s], ext[d.t], px(c), py(c), pz(c), px(d), py(d), pz(d), true);
  }
  GLEND();
  glPopMatrix();
}

namespace {

// A bicubic control net: [row][column][coordinate], as glMap2f reads it with a
// u stride of 3 and a v stride of 12.
using ControlNet = float[4][4][3];

void evaluate_patch(const ControlNet& net, std::int32_t GRD) {
  glMap2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 3, 4, 0.0f, 1.0f, 12, 4, &net[0][0][0]);
  glEvalMesh2(GL_FILL, 0, GRD, 0, GRD);
}

}  // namespace

void PUTGLTEAPOT(float X, float Y, float Z, float SCALE, std::int32_t RES) {
  static_assert(sizeof(TEX) == 8 * sizeof(float), "glMap2f reads TEX as 8 consecutive floats");
  const std::int32_t GRD = RES < 2 ? 2 : RES;

  glPushMatrix();
  glTranslatef(X, Y, Z);
  glScalef(SCALE, SCALE, SCALE);
  glPushAttrib(GL_EVAL_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
  // Mirrored patches would otherwise show their insides; culling itself stays the caller's.
  glCullFace(GL_FRONT);
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_MAP2_TEXTURE_COORD_2);

  ControlNet P, Q, R, S;
  for (int I = 0; I <= 9; ++I) {
    const bool symmetric = I < 6;  // rim, body, lid, bottom: drawn four times
    for (int J = 0; J <= 3; ++J)
      for (int K = 0; K <= 3; ++K)
        for (int L = 0; L <= 2; ++L) {
          const float straight = CPDATA[PATCHDATA[I][4 * J + K]][L];
          // Reversed columns keep the mirrored copies wound like the original.
          const float reversed = CPDATA[PATCHDATA[I][4 * J + 3 - K]][L];
          P[J][K][L] = straight;
          Q[J][K][L] = L == 1 ? -reversed : reversed;
          if (symmetric) {
            R[J][K][L] = L == 0 ? -reversed : reversed;
            S[J][K][L] = (L == 0 || L == 1) ? -straight : straight;
          }
        }
    glMapGrid2f(GRD, 0.0f, 1.0f, GRD, 0.0f, 1.0f);
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 2, 0.0f, 1.0f, 4, 2, TEX[0][0].data());
    evaluate_patch(P, GRD);
    evaluate_patch(Q, GRD);
    if (symmetric) {
      evaluate_patch(R, GRD);
      evaluate_patch(S, GRD);
    }
  }

  glCullFace(GL_BACK);
  glPopAttrib();
  glPopMatrix();
}

}  // namespace framework
