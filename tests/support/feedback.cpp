// SPDX-License-Identifier: MIT
// Feedback-mode capture for tests: runs a drawing callback under
// glRenderMode(GL_FEEDBACK) and decodes the buffer into primitives.
#include "support/feedback.hpp"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>

namespace testsupport {
namespace {

// Floats per vertex for GL_3D_COLOR_TEXTURE in RGBA mode: 3 + 4 + 4.
constexpr std::size_t kVertexFloats = 11;

struct Unprojector {
  std::array<GLdouble, 16> modelview{};
  std::array<GLdouble, 16> projection{};
  std::array<GLint, 4> viewport{};

  Unprojector() {
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    glGetIntegerv(GL_VIEWPORT, viewport.data());
  }

  void apply(FeedbackVertex& v) const {
    GLdouble ox = 0, oy = 0, oz = 0;
    if (gluUnProject(v.x, v.y, v.z, modelview.data(), projection.data(), viewport.data(), &ox, &oy, &oz) ==
        GL_TRUE) {
      v.ox = ox;
      v.oy = oy;
      v.oz = oz;
    }
  }
};

FeedbackVertex read_vertex(const std::vector<GLfloat>& buf, std::size_t& i, const Unprojector& un) {
  FeedbackVertex v;
  v.x = buf[i + 0];
  v.y = buf[i + 1];
  v.z = buf[i + 2];
  v.r = buf[i + 3];
  v.g = buf[i + 4];
  v.b = buf[i + 5];
  v.a = buf[i + 6];
  v.s = buf[i + 7];
  v.t = buf[i + 8];
  v.p = buf[i + 9];
  v.q = buf[i + 10];
  i += kVertexFloats;
  un.apply(v);
  return v;
}

std::vector<FeedbackPrimitive> decode(const std::vector<GLfloat>& buf, std::size_t used, const Unprojector& un) {
  std::vector<FeedbackPrimitive> out;
  std::size_t i = 0;
  while (i < used) {
    FeedbackPrimitive prim;
    prim.token = static_cast<GLenum>(buf[i++]);
    std::size_t count = 0;
    switch (prim.token) {
      case GL_POINT_TOKEN:
      case GL_BITMAP_TOKEN:
      case GL_DRAW_PIXEL_TOKEN:
      case GL_COPY_PIXEL_TOKEN: count = 1; break;
      case GL_LINE_TOKEN:
      case GL_LINE_RESET_TOKEN: count = 2; break;
      case GL_POLYGON_TOKEN: count = static_cast<std::size_t>(buf[i++]); break;
      case GL_PASS_THROUGH_TOKEN: prim.pass_through = buf[i++]; break;
      default: ADD_FAILURE() << "unknown feedback token " << buf[i - 1]; return out;
    }
    for (std::size_t k = 0; k < count && i + kVertexFloats <= used; ++k)
      prim.vertices.push_back(read_vertex(buf, i, un));
    out.push_back(std::move(prim));
  }
  return out;
}

}  // namespace

void use_ortho_view(double hx, double hy, double hz) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-hx, hx, -hy, hy, -hz, hz);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

std::vector<FeedbackPrimitive> capture_feedback(const std::function<void()>& draw) {
  const Unprojector un;
  std::size_t capacity = std::size_t{1} << 16;
  for (int attempt = 0; attempt < 12; ++attempt, capacity *= 4) {
    std::vector<GLfloat> buf(capacity);
    glFeedbackBuffer(static_cast<GLsizei>(capacity), GL_3D_COLOR_TEXTURE, buf.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    if (used >= 0) return decode(buf, static_cast<std::size_t>(used), un);
  }
  ADD_FAILURE() << "feedback buffer overflowed even at " << capacity << " floats";
  return {};
}

std::vector<std::vector<FeedbackVertex>> capture_polygons(const std::function<void()>& draw) {
  std::vector<std::vector<FeedbackVertex>> polys;
  for (auto& prim : capture_feedback(draw))
    if (prim.token == GL_POLYGON_TOKEN) polys.push_back(std::move(prim.vertices));
  return polys;
}

std::vector<FeedbackVertex> capture_vertices(const std::function<void()>& draw) {
  std::vector<FeedbackVertex> all;
  for (auto& prim : capture_feedback(draw)) all.insert(all.end(), prim.vertices.begin(), prim.vertices.end());
  return all;
}

}  // namespace testsupport
