// SPDX-License-Identifier: MIT
// The demo's frame and start-up cost at 800 x 600 on the offscreen Mesa
// context: frames per second of OPENGL_DRAW (with glFinish, so the driver's
// rasterising is counted), the CPU time spent issuing a frame without waiting
// for the driver, and the time from the open window to the first finished
// frame (GL set-up, light, the seven textures, one frame).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/scene.hpp"
#include "app/run/entry.hpp"
#include "support/gl_context.hpp"

namespace {

// The same start-up calls as the program's entry, from the folder that holds
// the scene pictures.
void start_up() {
  app::set_up_gl();
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures");
  app::OPENGL_CREATELIST();
  std::filesystem::current_path(old);
}

void open_context() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  testsupport::ensure_gl_context(800, 600);
}

bool started = false;
void ensure_started() {
  open_context();
  if (!started) start_up();
  started = true;
}

// A whole frame as the loop draws it, waited for: frames per second.
void BM_Frame(benchmark::State& state) {
  ensure_started();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    app::OPENGL_DRAW();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Issuing a frame only (our code plus the driver's vertex intake), with the
// rasterising of the previous frames finished outside the timing.
void BM_FrameIssue(benchmark::State& state) {
  ensure_started();
  for (auto _ : state) {
    app::OPENGL_DRAW();
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FrameIssue)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// From the open window to the first finished frame: OPENGL_INIT through
// OPENGL_CREATELIST, then one frame. Every pass makes seven new textures, as
// the program does once.
void BM_StartUp(benchmark::State& state) {
  open_context();
  using clock = std::chrono::steady_clock;
  double set_up = 0, first_frame = 0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    start_up();
    glFinish();
    const auto t1 = clock::now();
    glClear(GL_COLOR_BUFFER_BIT);
    app::OPENGL_DRAW();
    glFinish();
    const auto t2 = clock::now();
    set_up += std::chrono::duration<double, std::milli>(t1 - t0).count();
    first_frame += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["set_up_ms"] = set_up / n;  // GL set-up, light, seven textures
  state.counters["first_frame_ms"] = first_frame / n;
  started = true;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
