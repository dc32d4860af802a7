// SPDX-License-Identifier: MIT
// The vertex recorder behind GLBEGIN, GLVERTEX3F and GLEND: pass-through to GL,
// or, in edit mode, per-slot recording and transformation of every vertex
// (scale, translation, pre-rotation offset, Euler rotation) before it is emitted.
// Builds on the vector math for the rotation and on the run-time checks for the
// slot numbers, which must stay within 1..10000.
#include "framework/render/vertex_recorder.hpp"

#include <GL/gl.h>

namespace framework {

using extended = long double;

TGLVERTEX3F GLBASEVERTEX3F{};
FLAG GLVERT3FENABLEEDIT = false;
FLAG GLVERT3FREMOVE = false;

void GLBEGIN(std::uint32_t MODE) {
  if (!GLVERT3FREMOVE) glBegin(MODE);
  GLBASEVERTEX3F.GLVERT3FMAX = GLBASEVERTEX3F.GLVERT3FSETNUM;
}

void GLEND() {
  if (!GLVERT3FREMOVE) glEnd();
}

namespace {

// Records (X, Y, Z) in the next slot and returns the slot's transformed position.
TGLVECTOR record_vertex(float X, float Y, float Z) {
  TGLVERTEX3F& rec = GLBASEVERTEX3F;
  // The counter sticks at GLVERT3FMAX: further vertices reuse the last slot. A
  // counter that never leaves 0 or runs past the arrays ends the program through
  // the slot arrays' range check.
  if (rec.GLVERT3FCOUNT < rec.GLVERT3FMAX) rec.GLVERT3FCOUNT = checked_add<std::int32_t>(rec.GLVERT3FCOUNT, 1);
  const std::int32_t n = rec.GLVERT3FCOUNT;

  rec.GLVERT3FOFFSET[n] = TGLVECTOR{X, Y, Z};
  TGLVECTOR& S = rec.GLVERT3FTMPSCALE[n];
  if (S.X == 0.0f && S.Y == 0.0f && S.Z == 0.0f) S = TGLVECTOR{1.0f, 1.0f, 1.0f};
  const TGLVECTOR& T = rec.GLVERT3FTMP[n];

  auto scaled = [](float s, float v, float t) { return static_cast<float>(static_cast<extended>(s) * v + t); };
  TGLVECTOR& out = rec.GLVERT3F[n];
  out = TGLVECTOR{scaled(S.X, X, T.X), scaled(S.Y, Y, T.Y), scaled(S.Z, Z, T.Z)};

  const TGLVECTOR& off = rec.GLVERT3FTMPPOSROT[n];
  auto sum = [](float a, float b) { return static_cast<float>(static_cast<extended>(a) + b); };
  const TGLVECTOR P{sum(off.X, out.X), sum(off.Y, out.Y), sum(off.Z, out.Z)};
  out = MATRIXVECROT(P, MATRIXEULERRAD(rec.GLVERT3FTMPROTATE[n]));
  return out;
}

}  // namespace

void GLVERTEX3F(float X, float Y, float Z) {
  if (!GLVERT3FENABLEEDIT) {
    if (!GLVERT3FREMOVE) glVertex3f(X, Y, Z);
    return;
  }
  const TGLVECTOR v = record_vertex(X, Y, Z);
  if (!GLVERT3FREMOVE) glVertex3f(v.X, v.Y, v.Z);
}

}  // namespace framework
