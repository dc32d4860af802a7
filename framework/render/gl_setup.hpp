// SPDX-License-Identifier: MIT
// GL set-up and render-state switches: the 3D set-up (perspective projection,
// depth test, lighting model, hints), the 2D set-up (orthographic box), back-face
// culling, two-sided lighting and the translucent-sprite state.
// Builds on the framework's window size (WIDTH, HEIGHT) and a current GL context.
#pragma once

namespace framework {

// 3D set-up: clear colour (R, G, B, A), viewport, 45-degree perspective with the
// far plane at DEPTH, clear depth DEPTH (clamped by GL), depth test LEQUAL, current
// colour (1, 1, 1, 0.5), blend function (SRC_ALPHA, ONE), local viewer, nicest
// hints, auto and normalised normals. Leaves GL_MODELVIEW current with identity.
// Note the argument order: alpha comes before red.
void OPENGL_INIT(double DEPTH, double A, double R, double G, double B);

// 2D set-up: clear colour, viewport and the orthographic box x -2..2,
// y +-2*HEIGHT/WIDTH, z -2..2; depth test LEQUAL and normalised normals.
// Leaves GL_MODELVIEW current with identity.
void OPENGL_I2D(double A, double R, double G, double B);

// Back-face culling with counter-clockwise front faces.
void SETGLREFRACTIVE();

// Two-sided lighting on / off.
void TWOSIDEON();
void TWOSIDEOFF();

// Sprite state: blending on, depth writes off; LIGHT true also selects additive
// blending (ONE, ONE). SETGLSPRITEOFF turns depth writes back on and blending and
// the alpha test off, but keeps the blend function.
void SETGLSPRITE(bool LIGHT);
void SETGLSPRITEOFF();

}  // namespace framework
