// SPDX-License-Identifier: MIT
// The vertex recorder: GLBEGIN, GLVERTEX3F and GLEND stand in for glBegin,
// glVertex3f and glEnd in all drawing code. In pass-through mode they forward to
// GL; in edit mode every vertex takes the next numbered slot of GLBASEVERTEX3F and
// is scaled, moved and rotated by that slot's parameters before it is emitted;
// GLVERT3FREMOVE suppresses the GL calls. Builds on the vector math.
#pragma once

#include <cstdint>

#include "framework/render/vector_math.hpp"
#include "framework/runtime_check.hpp"
#include "framework/shared_state.hpp"

namespace framework {

inline constexpr std::int32_t GLVERT3F_SLOTS = 10000;

// Slots run 1..10000; there is no slot 0.
struct TGLVERTEX3F {
  CheckedArray<TGLVECTOR, 1, GLVERT3F_SLOTS> GLVERT3F;  // last emitted (transformed) position
  CheckedArray<TGLVECTOR, 1, GLVERT3F_SLOTS> GLVERT3FTMP;  // translation added after scaling
  CheckedArray<TGLVECTOR, 1, GLVERT3F_SLOTS> GLVERT3FTMPROTATE;  // Euler angles in degrees, applied last
  CheckedArray<TGLVECTOR, 1, GLVERT3F_SLOTS> GLVERT3FTMPPOSROT;  // offset added just before the rotation
  CheckedArray<TGLVECTOR, 1, GLVERT3F_SLOTS> GLVERT3FTMPSCALE;  // per-axis scale; (0,0,0) means unset
  CheckedArray<TGLVECTOR, 1, GLVERT3F_SLOTS> GLVERT3FOFFSET;  // last given (untransformed) position
  std::int32_t GLVERT3FCOUNT = 0;  // slot of the latest edit-mode vertex; 0 before the first
  std::int32_t GLVERT3FMAX = 0;  // highest slot the counter may reach in this primitive
  std::int32_t GLVERT3FSETNUM = 0;  // slots in use; copied into GLVERT3FMAX by GLBEGIN
};

// The one record, in static storage, all zero at start.
extern TGLVERTEX3F GLBASEVERTEX3F;
// Edit mode: record and transform every vertex.
extern FLAG GLVERT3FENABLEEDIT;
// Suppress the GL calls of GLBEGIN, GLVERTEX3F and GLEND (recording goes on).
extern FLAG GLVERT3FREMOVE;

void GLBEGIN(std::uint32_t MODE);
void GLVERTEX3F(float X, float Y, float Z);
void GLEND();

}  // namespace framework
