// SPDX-License-Identifier: MIT
// The framework's small geometry library: three-float vectors, 4 x 4 float
// matrices, Euler rotation matrices, vector rotation, degree-to-radian conversion
// and the unit face normal of a triangle (delivered in the global FNORMAL).
// Intermediate arithmetic is done in long double (the x87 80-bit format here) and
// rounded once when stored, so results match the extended-precision figures.
// Builds on the framework's run-time checks only; nothing here calls GL.
#pragma once

#include "framework/runtime_check.hpp"

namespace framework {

// A position, offset, scale or triple of Euler angles (X about x, Y about y, Z about z).
struct TGLVECTOR {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  friend bool operator==(const TGLVECTOR&, const TGLVECTOR&) = default;
};

// 4 x 4 floats indexed [0..3][0..3], row after row. The rotations fill only the
// upper-left 3 x 3 block; the rest is zero.
using TGLBASEMATRIX = CheckedArray<CheckedArray<float, 0, 3>, 0, 3>;

// The normal produced by the latest FINDNORMAL: [1] = x, [2] = y, [3] = z.
extern CheckedArray<double, 1, 3> FNORMAL;

// Rotation matrix for the angles ANG given in RADIANS (the name notwithstanding):
// R = Rz(ANG.Z) * Ry(ANG.Y) * Rx(ANG.X), stored transposed (column-major, as GL).
TGLBASEMATRIX MATRIXEULERDEG(TGLVECTOR ANG);

// The same rotation for angles given in DEGREES (the name notwithstanding).
TGLBASEMATRIX MATRIXEULERRAD(TGLVECTOR ANG);

// VEC rotated by the 3 x 3 block of ANG (R * VEC for the matrices above).
TGLVECTOR MATRIXVECROT(TGLVECTOR VEC, const TGLBASEMATRIX& ANG);

// (DEGREE * pi) / 180 in extended precision, rounded to a float.
float DEGTORAD(float DEGREE);

// The vector (X, Y, Z), each component rounded to a float.
TGLVECTOR GLVECTOR(double X, double Y, double Z);

// Unit normal of the triangle V1, V2, V3 into FNORMAL: it points to the side from
// which the points run counter-clockwise; (0, 0, 0) for degenerate triangles.
void FINDNORMAL(double V1X, double V1Y, double V1Z, double V2X, double V2Y, double V2Z, double V3X, double V3Y,
                double V3Z);

}  // namespace framework
