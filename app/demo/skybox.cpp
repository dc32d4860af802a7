// SPDX-License-Identifier: MIT
// The six faces of the sky around the camera (see skybox.hpp).
#include "app/demo/skybox.hpp"

#include <GL/gl.h>

#include "app/demo/frame.hpp"

namespace app {

namespace {

// The frame's own near and far planes.
constexpr double NEAR_PLANE = 0.1, FAR_PLANE = 100.0;

CubeDirection cross(const CubeDirection& a, const CubeDirection& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The modelview matrix of a camera at EYE looking along FORWARD with UP.
void look(const CubeDirection& eye, const CubeDirection& forward, const CubeDirection& up) {
  const CubeDirection right = cross(forward, up);
  const GLdouble m[16] = {right.x, up.x, -forward.x, 0, right.y, up.y, -forward.y, 0,
                          right.z, up.z, -forward.z, 0, 0,       0,    0,          1};
  glLoadMatrixd(m);
  glTranslated(-eye.x, -eye.y, -eye.z);
}

}  // namespace

CubeDirection camera_eye() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  place_camera();
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  glPopMatrix();
  // The camera is a rotation R and a shift t: the eye is -R^T t.
  double eye[3];
  for (int i = 0; i < 3; ++i) eye[i] = -(m[i * 4 + 0] * m[12] + m[i * 4 + 1] * m[13] + m[i * 4 + 2] * m[14]);
  return {eye[0], eye[1], eye[2]};
}

CubeFaces draw_skybox(std::int32_t SIDE, bool SCENE, float CLOCK) {
  // The running frame's projection set-up and sky colour, then a square 90
  // degree view of the same depth range.
  OPENGL_DRAW2D();
  const CubeDirection eye = camera_eye();
  glViewport(0, 0, SIDE, SIDE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-NEAR_PLANE, NEAR_PLANE, -NEAR_PLANE, NEAR_PLANE, NEAR_PLANE, FAR_PLANE);
  glMatrixMode(GL_MODELVIEW);
  CubeFaces faces;
  GLint pack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (std::int32_t face = 0; face < 6; ++face) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const CubeFaceView view = cube_face_view_of(face);
    look(eye, view.forward, view.up);
    if (SCENE) draw_scene();
    draw_slab(CLOCK);
    faces[face].resize(static_cast<std::size_t>(SIDE) * static_cast<std::size_t>(SIDE) * 3);
    glReadPixels(0, 0, SIDE, SIDE, GL_RGB, GL_UNSIGNED_BYTE, faces[face].data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  OPENGL_DRAW2D();  // the drawable's viewport again
  glLoadIdentity();
  return faces;
}

}  // namespace app
