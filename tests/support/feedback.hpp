// SPDX-License-Identifier: MIT
// Captures what actually reaches GL's rasteriser, using feedback mode
// (glFeedbackBuffer + glRenderMode(GL_FEEDBACK), GL_3D_COLOR_TEXTURE): every point,
// line and polygon with its window position, colour and texture coordinate, and
// the window position mapped back to object space through the matrices and
// viewport in force when the capture began. Needs a current GL context (see
// gl_context.hpp). Feedback reports geometry after culling and clipping: callers
// that want every primitive disable GL_CULL_FACE and keep the geometry inside the
// view volume.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace testsupport {

struct FeedbackVertex {
  float x = 0, y = 0, z = 0;  // window coordinates (z in the depth range)
  float r = 0, g = 0, b = 0, a = 0;  // colour after lighting
  float s = 0, t = 0, p = 0, q = 0;  // texture coordinate
  double ox = 0, oy = 0, oz = 0;  // object coordinates (unprojected)
};

struct FeedbackPrimitive {
  // GL_POINT_TOKEN, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN, GL_POLYGON_TOKEN,
  // GL_BITMAP_TOKEN, GL_DRAW_PIXEL_TOKEN, GL_COPY_PIXEL_TOKEN or GL_PASS_THROUGH_TOKEN.
  GLenum token = 0;
  std::vector<FeedbackVertex> vertices;
  float pass_through = 0;  // value of a GL_PASS_THROUGH_TOKEN
};

// Loads an orthographic projection of the box x -hx..hx, y -hy..hy, z -hz..hz
// and an identity model-view matrix, so that object coordinates come back
// through feedback undistorted.
void use_ortho_view(double hx, double hy, double hz);

// Runs draw() in feedback mode and returns the primitives in the order GL
// produced them. draw() may be run again with a larger buffer if the first one
// overflows, so it must be repeatable.
std::vector<FeedbackPrimitive> capture_feedback(const std::function<void()>& draw);

// Only the polygons, each as its list of vertices.
std::vector<std::vector<FeedbackVertex>> capture_polygons(const std::function<void()>& draw);

// The vertices of every primitive, in order.
std::vector<FeedbackVertex> capture_vertices(const std::function<void()>& draw);

}  // namespace testsupport
