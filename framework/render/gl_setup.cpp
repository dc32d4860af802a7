// SPDX-License-Identifier: MIT
// GL set-up and render-state switches: the fixed call sequences that put GL into
// the 3D, 2D, culling, two-sided and sprite configurations the drawing code uses.
// Builds on the framework's WIDTH and HEIGHT and the window's current GL context.
#include "framework/render/gl_setup.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#include "framework/shared_state.hpp"

namespace framework {

namespace {

// Clear colour and viewport, then a fresh projection matrix for the caller to set.
void begin_projection(double A, double R, double G, double B) {
  glClearColor(static_cast<GLfloat>(R), static_cast<GLfloat>(G), static_cast<GLfloat>(B), static_cast<GLfloat>(A));
  glViewport(0, 0, WIDTH, HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
}

void end_projection() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace

void OPENGL_INIT(double DEPTH, double A, double R, double G, double B) {
  begin_projection(A, R, G, B);
  // The aspect is a floating-point quotient (an integer one would be 1 for 800 x 600),
  // taken in extended precision like all intermediates and then rounded to the double GLU takes.
  gluPerspective(45.0, static_cast<double>(static_cast<long double>(WIDTH) / HEIGHT), 0.1, DEPTH);
  end_projection();
  glClearDepth(DEPTH);  // GL clamps to 0..1
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_NORMALIZE);
}

void OPENGL_I2D(double A, double R, double G, double B) {
  begin_projection(A, R, G, B);
  // Products in integers, quotient in floating point: x stays -2..2, y follows the aspect.
  const double top = static_cast<double>(static_cast<long double>(checked_mul<std::int32_t>(2, HEIGHT)) / WIDTH);
  const double bottom =
      static_cast<double>(static_cast<long double>(checked_mul<std::int32_t>(-2, HEIGHT)) / WIDTH);
  glOrtho(-2.0, 2.0, bottom, top, -2.0, 2.0);
  end_projection();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_NORMALIZE);
}

void SETGLREFRACTIVE() {
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
}

void TWOSIDEON() { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); }

void TWOSIDEOFF() { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0); }

void SETGLSPRITE(bool LIGHT) {
  if (LIGHT) glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
}

void SETGLSPRITEOFF() {
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // Switched off whether or not anything switched it on: the cloud layer enables it itself.
  glDisable(GL_ALPHA_TEST);
}

}  // namespace framework
