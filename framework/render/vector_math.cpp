// SPDX-License-Identifier: MIT
// Vector and matrix math: Euler rotation matrices, vector rotation, degree to
// radian conversion and triangle face normals. Every intermediate is computed in
// long double (80-bit here) and rounded once where it is stored, which is what
// makes figures such as DEGTORAD(180) = 3.1415927f come out bit for bit.
// Builds on the framework's run-time checks; no GL.
#include "framework/render/vector_math.hpp"

#include <cmath>
#include <numbers>

namespace framework {

using extended = long double;

CheckedArray<double, 1, 3> FNORMAL{};

TGLBASEMATRIX MATRIXEULERDEG(TGLVECTOR ANG) {
  const float CR = static_cast<float>(std::cos(static_cast<extended>(ANG.X)));
  const float SR = static_cast<float>(std::sin(static_cast<extended>(ANG.X)));
  const float CP = static_cast<float>(std::cos(static_cast<extended>(ANG.Y)));
  const float SP = static_cast<float>(std::sin(static_cast<extended>(ANG.Y)));
  const float CY = static_cast<float>(std::cos(static_cast<extended>(ANG.Z)));
  const float SY = static_cast<float>(std::sin(static_cast<extended>(ANG.Z)));
  const float SRSP = static_cast<float>(static_cast<extended>(SP) * SR);
  const float CRSP = static_cast<float>(static_cast<extended>(SP) * CR);

  auto prod = [](float a, float b) { return static_cast<extended>(a) * b; };
  auto store = [](extended v) { return static_cast<float>(v); };

  // Row i of the array is column i of R = Rz * Ry * Rx (GL's column-major order).
  TGLBASEMATRIX M{};
  M[0][0] = store(prod(CY, CP));
  M[0][1] = store(prod(SY, CP));
  M[0][2] = -SP;
  M[1][0] = store(prod(CY, SRSP) - prod(SY, CR));
  M[1][1] = store(prod(SY, SRSP) + prod(CY, CR));
  M[1][2] = store(prod(CP, SR));
  M[2][0] = store(prod(CY, CRSP) + prod(SY, SR));
  M[2][1] = store(prod(SY, CRSP) - prod(CY, SR));
  M[2][2] = store(prod(CP, CR));
  return M;
}

TGLBASEMATRIX MATRIXEULERRAD(TGLVECTOR ANG) {
  return MATRIXEULERDEG(TGLVECTOR{DEGTORAD(ANG.X), DEGTORAD(ANG.Y), DEGTORAD(ANG.Z)});
}

TGLVECTOR MATRIXVECROT(TGLVECTOR VEC, const TGLBASEMATRIX& ANG) {
  auto row = [&](int j) {
    const extended sum = static_cast<extended>(ANG[0][j]) * VEC.X + static_cast<extended>(ANG[1][j]) * VEC.Y +
                         static_cast<extended>(ANG[2][j]) * VEC.Z;
    return static_cast<float>(sum);
  };
  return TGLVECTOR{row(0), row(1), row(2)};
}

float DEGTORAD(float DEGREE) {
  // Multiply by pi first, then divide, both in extended precision.
  const extended product = static_cast<extended>(DEGREE) * std::numbers::pi_v<extended>;
  return static_cast<float>(product / 180.0L);
}

TGLVECTOR GLVECTOR(double X, double Y, double Z) {
  return TGLVECTOR{static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)};
}

void FINDNORMAL(double V1X, double V1Y, double V1Z, double V2X, double V2Y, double V2Z, double V3X, double V3Y,
                double V3Z) {
  constexpr int X = 1, Y = 2, Z = 3;

  // Scales the vector to unit length in place. The length is held as a float, so
  // the result is a unit vector only to about seven digits; a zero length counts
  // as 1, so a degenerate triangle gives (0, 0, 0) instead of NaNs.
  auto REDUCETOUNIT = [](double& x, double& y, double& z) {
    const extended sq = static_cast<extended>(x) * x + static_cast<extended>(y) * y + static_cast<extended>(z) * z;
    float LENGTH = static_cast<float>(std::sqrt(sq));
    if (LENGTH == 0.0f) LENGTH = 1.0f;
    x = static_cast<double>(x / static_cast<extended>(LENGTH));
    y = static_cast<double>(y / static_cast<extended>(LENGTH));
    z = static_cast<double>(z / static_cast<extended>(LENGTH));
  };
  auto diff = [](double a, double b) { return static_cast<double>(static_cast<extended>(a) - b); };

  CheckedArray<double, 1, 3> TEMP_V1{{diff(V1X, V2X), diff(V1Y, V2Y), diff(V1Z, V2Z)}};
  CheckedArray<double, 1, 3> TEMP_V2{{diff(V2X, V3X), diff(V2Y, V3Y), diff(V2Z, V3Z)}};
  auto cross = [&](int a, int b) {
    return static_cast<double>(static_cast<extended>(TEMP_V1[a]) * TEMP_V2[b] -
                               static_cast<extended>(TEMP_V1[b]) * TEMP_V2[a]);
  };
  FNORMAL[X] = cross(Y, Z);
  FNORMAL[Y] = cross(Z, X);
  FNORMAL[Z] = cross(X, Y);
  REDUCETOUNIT(FNORMAL[X], FNORMAL[Y], FNORMAL[Z]);
}

}  // namespace framework
