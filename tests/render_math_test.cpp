// SPDX-License-Identifier: MIT
// Vector and matrix math: exact figures of the extended-precision arithmetic,
// the rotation matrices' layout and direction, and face normals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "framework/render/vector_math.hpp"

using namespace framework;

namespace {

// R = Rz(z) * Ry(y) * Rx(x) in double, row-major: R[row][col].
struct Mat3 {
  double m[3][3];
};
Mat3 reference_rotation(double x, double y, double z) {
  const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
               sz = std::sin(z);
  const double Rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  const double Ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  const double Rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  double t[3][3]{};
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += Ry[i][k] * Rx[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += Rz[i][k] * t[k][j];
  return r;
}

}  // namespace

TEST(RenderMath, DegToRadRoundsTheExtendedQuotientOnce) {
  EXPECT_EQ(DEGTORAD(180.0f), 3.1415927f);
  EXPECT_EQ(DEGTORAD(180.0f), std::numbers::pi_v<float>);
  EXPECT_EQ(DEGTORAD(90.0f), 1.5707964f);
  EXPECT_GT(static_cast<double>(DEGTORAD(90.0f)), std::numbers::pi / 2);  // just above pi/2
  EXPECT_EQ(DEGTORAD(0.0f), 0.0f);
  EXPECT_EQ(DEGTORAD(-45.0f), -0.78539819f);
  EXPECT_EQ(DEGTORAD(360.0f), 6.2831855f);
  // 32-bit arithmetic (product, then quotient, each rounded) gives 0.174532935
  // and -6.27969408 here.
  EXPECT_EQ(DEGTORAD(10.0f), 0.17453292f);
  EXPECT_EQ(DEGTORAD(-359.8f), -6.27969456f);
}

TEST(RenderMath, GlVectorRoundsEachComponentToFloat) {
  const TGLVECTOR v = GLVECTOR(0.1, -2.5, 1e-50);
  EXPECT_EQ(v.X, 0.1f);
  EXPECT_EQ(v.Y, -2.5f);
  EXPECT_EQ(v.Z, 0.0f);
}

TEST(RenderMath, ZeroAnglesGiveTheIdentityBlock) {
  const TGLBASEMATRIX m = MATRIXEULERRAD(TGLVECTOR{0, 0, 0});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
}

TEST(RenderMath, QuarterTurnAboutZShowsTheRoundedHalfPi) {
  // 90 degrees as a float is slightly more than pi/2, so the cosine is not 0.
  const TGLVECTOR r = MATRIXVECROT(TGLVECTOR{1, 0, 0}, MATRIXEULERRAD(TGLVECTOR{0, 0, 90}));
  EXPECT_EQ(r.X, -4.371139e-8f);
  EXPECT_EQ(r.Y, 1.0f);
  EXPECT_EQ(r.Z, 0.0f);
}

TEST(RenderMath, PositiveRotationsTurnCounterClockwise) {
  struct Case {
    TGLVECTOR angles_deg, in, out;
  };
  const Case cases[] = {
      {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // about x: +y toward +z
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  // about y: +z toward +x
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},  // about z: +x toward +y
      {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // x first, then y
      {{90, 0, 90}, {0, 1, 0}, {0, 0, 1}},  // x first, then z (z leaves +z alone)
      {{0, 0, 180}, {1, 2, 3}, {-1, -2, 3}},
  };
  for (const Case& c : cases) {
    const TGLVECTOR r = MATRIXVECROT(c.in, MATRIXEULERRAD(c.angles_deg));
    EXPECT_NEAR(r.X, c.out.X, 1e-6) << c.angles_deg.X << " " << c.angles_deg.Y << " " << c.angles_deg.Z;
    EXPECT_NEAR(r.Y, c.out.Y, 1e-6);
    EXPECT_NEAR(r.Z, c.out.Z, 1e-6);
  }
}

TEST(RenderMath, EulerMatrixIsTheTransposedFixedAxisProduct) {
  const TGLVECTOR angles[] = {{0.3f, -1.1f, 2.0f}, {1.0f, 0.5f, -0.25f}, {-2.5f, 3.0f, 0.75f}};
  for (const TGLVECTOR& a : angles) {
    const TGLBASEMATRIX m = MATRIXEULERDEG(a);
    const Mat3 r = reference_rotation(a.X, a.Y, a.Z);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], r.m[j][i], 2e-7) << i << "," << j;
    // The unused row and column stay zero.
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(m[k][3], 0.0f);
      EXPECT_EQ(m[3][k], 0.0f);
    }

    // Bit for bit: the sines and cosines and the two products SRSP and CRSP are
    // held as floats; each entry is worked out from them in extended precision
    // and rounded once, and so is each component of a rotated vector. Two
    // 32-bit roundings miss by an ulp in some of these entries and components.
    using L = long double;
    auto f = [](L v) { return static_cast<float>(v); };
    const float CR = f(std::cos(L(a.X))), SR = f(std::sin(L(a.X))), CP = f(std::cos(L(a.Y))),
                SP = f(std::sin(L(a.Y))), CY = f(std::cos(L(a.Z))), SY = f(std::sin(L(a.Z)));
    const float SRSP = f(L(SP) * SR), CRSP = f(L(SP) * CR);
    const float exact[3][3] = {{f(L(CY) * CP), f(L(SY) * CP), -SP},
                               {f(L(CY) * SRSP - L(SY) * CR), f(L(SY) * SRSP + L(CY) * CR), f(L(CP) * SR)},
                               {f(L(CY) * CRSP + L(SY) * SR), f(L(SY) * CRSP - L(CY) * SR), f(L(CP) * CR)}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], exact[i][j]) << i << "," << j;
    const TGLVECTOR v{0.3f, -1.7f, 2.9f};
    const TGLVECTOR turned = MATRIXVECROT(v, m);
    const float* got[3] = {&turned.X, &turned.Y, &turned.Z};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(*got[j], f(L(m[0][j]) * v.X + L(m[1][j]) * v.Y + L(m[2][j]) * v.Z)) << j;
  }
}

TEST(RenderMath, RadiansVariantTakesRadiansAndDegreesVariantTakesDegrees) {
  const TGLBASEMATRIX from_rad = MATRIXEULERDEG(TGLVECTOR{1.5707964f, 0, 0});
  const TGLBASEMATRIX from_deg = MATRIXEULERRAD(TGLVECTOR{90, 0, 0});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(from_rad[i][j], from_deg[i][j]) << i << "," << j;

  // 90 taken as radians.
  const TGLBASEMATRIX ninety = MATRIXEULERDEG(TGLVECTOR{90, 0, 0});
  EXPECT_EQ(ninety[1][1], static_cast<float>(std::cos(90.0L)));
  EXPECT_EQ(ninety[1][2], static_cast<float>(std::sin(90.0L)));
  EXPECT_EQ(ninety[2][1], -static_cast<float>(std::sin(90.0L)));
}

TEST(RenderMath, FaceNormals) {
  struct Case {
    const char* what;
    double v[9];
    double nx, ny, nz;
  };
  const double r = static_cast<double>(1.0L / static_cast<long double>(std::sqrt(2.0f)));
  const Case cases[] = {
      {"counter-clockwise from +z", {0, 0, 0, 1, 0, 0, 1, 1, 0}, 0, 0, 1},
      {"same points reversed", {1, 1, 0, 1, 0, 0, 0, 0, 0}, 0, 0, -1},
      {"larger triangle", {0, 0, 0, 2, 0, 0, 2, 2, 0}, 0, 0, 1},
      {"x axis normal", {0, 0, 0, 0, 1, 0, 0, 1, 1}, 1, 0, 0},
      // The length is held as a float: sqrt(2) rounded, so not exactly 1/sqrt(2).
      {"diagonal", {0, 0, 0, 1, 0, 0, 0, 1, 1}, 0, -r, r},
      // Differences and products in extended precision, each component rounded
      // once to a double: double arithmetic misses y and z by an ulp.
      {"general triangle",
       {0.1, 0.2, 0.3, 1.7, -0.4, 2.2, -0.9, 1.3, 0.6},
       -0x1.4d41644fab66p-1,
       -0x1.5d67855dae10cp-1,
       0x1.54988a9bdb27dp-2},
      {"coincident points", {1, 2, 3, 1, 2, 3, 1, 2, 3}, 0, 0, 0},
      {"collinear points", {0, 0, 0, 1, 1, 1, 3, 3, 3}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FINDNORMAL(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], c.v[7], c.v[8]);
    EXPECT_EQ(FNORMAL[1], c.nx) << c.what;
    EXPECT_EQ(FNORMAL[2], c.ny) << c.what;
    EXPECT_EQ(FNORMAL[3], c.nz) << c.what;
  }
}
