// SPDX-License-Identifier: MIT
// The rendering toolkit's per-frame work on llvmpipe in the offscreen context:
// the scene's 24 boxes and its teapot (32 x 32 cells for each of 32 patch
// meshes), lit by light 0 with back-face culling, as each frame draws them.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <array>

#include "app/demo/scene.hpp"
#include "framework/render/gl_setup.hpp"
#include "framework/render/lights.hpp"
#include "framework/render/shapes.hpp"
#include "support/gl_context.hpp"

using namespace framework;

namespace {

void draw_boxes() {
  for (const app::SceneBox& b : app::SCENE_BOXES) CUBO2(b.x, b.y, b.z, b.x1, b.y1, b.z1, b.x2, b.y2, b.z2, 0.5f);
}

void draw_teapot(std::int32_t res) {
  glPushMatrix();
  glTranslatef(0, 0, 7.5f);
  glRotatef(90, -1, 0, 0);
  PUTGLTEAPOT(0, 0, 0, 1, res);
  glPopMatrix();
}

// The frame's set-up: sky, perspective, lit and culled, viewed from a distance.
void begin_frame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  OPENGL_INIT(100.0, 0.0, 0.4666666666666667, 0.7333333333333333, 0.9411764705882353);
  glTranslatef(0, -2, -20);
  glRotatef(25, 1, 0, 0);
  PUTGLPOINTLIGHT(GL_LIGHT0, 0, 0, 10, 0, 0.1f);
}

// Start-up as the program does it, then one untimed frame so that the driver's
// one-off shader compilation does not land in the first benchmark's figure.
void prepare() {
  testsupport::ensure_gl_context(800, 600);
  OPENGL_INIT(100.0, 0.0, 0.4666666666666667, 0.7333333333333333, 1.0);
  SETGLREFRACTIVE();
  SETGLLIGHT(GL_LIGHT0, 0, 0, 0, 0.1f);
  begin_frame();
  draw_boxes();
  draw_teapot(32);
  glFinish();
}

void BM_FrameBoxesAndTeapot(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    begin_frame();
    draw_boxes();
    draw_teapot(32);
    glFinish();
  }
}
BENCHMARK(BM_FrameBoxesAndTeapot)->Unit(benchmark::kMillisecond);

void BM_Boxes(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    begin_frame();
    draw_boxes();
    glFinish();
  }
}
BENCHMARK(BM_Boxes)->Unit(benchmark::kMillisecond);

void BM_Teapot(benchmark::State& state) {
  prepare();
  const auto res = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    begin_frame();
    draw_teapot(res);
    glFinish();
  }
}
BENCHMARK(BM_Teapot)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
