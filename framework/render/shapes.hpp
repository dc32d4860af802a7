// SPDX-License-Identifier: MIT
// Built-in shapes in immediate mode: a textured quad edge (LINEFREE), a textured,
// lit axis-aligned box (CUBO2) and the classic teapot as evaluated Bezier patches
// (PUTGLTEAPOT) with its constant tables. Builds on the vector math (face normals)
// and the vertex recorder (positions); the teapot uses GL's 2D evaluators.
#pragma once

#include <cstdint>

#include "framework/runtime_check.hpp"

namespace framework {

// Two vertices, each preceded by its texture coordinate when TEXTURE is true.
// Call between GLBEGIN and GLEND; two calls inside GL_QUADS make one quad.
void LINEFREE(float TX1, float TY1, float TX2, float TY2, float X1, float Y1, float Z1, float X2, float Y2,
              float Z2, bool TEXTURE);

// A textured quadrilateral lit on both sides and never culled, through the
// corners P1..P4: the face normal from P2, P1, P3, then texture (EXTENT, EXTENT)
// at P2, (0, EXTENT) at P1, (0, 0) at P3 and (EXTENT, 0) at P4, so the bound
// texture repeats EXTENT times each way. Leaves culling on and two-sided
// lighting off. The scene's floor and every cloud layer are drawn with it.
void two_sided_quad(float EXTENT, float X1, float Y1, float Z1, float X2, float Y2, float Z2, float X3, float Y3,
                    float Z3, float X4, float Y4, float Z4);

// The box with corners (X1, Y1, Z1) and (X2, Y2, Z2), translated by (X, Y, Z),
// with texture coordinates of TSIZE per unit of edge length. Binds no texture.
void CUBO2(float X, float Y, float Z, float X1, float Y1, float Z1, float X2, float Y2, float Z2, float TSIZE);

// The teapot at (X, Y, Z), scaled by SCALE (up is +z), each patch evaluated on a
// RES x RES grid (at least 2). Restores the matrix, enables, evaluator and polygon state.
void PUTGLTEAPOT(float X, float Y, float Z, float SCALE, std::int32_t RES);

// Teapot tables: 10 bicubic patches as rows of 16 control-point indices (row by
// row), 127 control points (x, y, z), and the 2 x 2 texture-coordinate net.
extern const CheckedArray<CheckedArray<std::int32_t, 0, 15>, 0, 9> PATCHDATA;
extern const CheckedArray<CheckedArray<float, 0, 2>, 0, 126> CPDATA;
extern const CheckedArray<CheckedArray<CheckedArray<float, 0, 1>, 0, 1>, 0, 1> TEX;

}  // namespace framework
