// SPDX-License-Identifier: MIT
// The cost of clouds that change shape (--evolve): frames of the demo at
// 800 x 600 on the offscreen Mesa context with the sky made anew on the
// workers as the shapes' time runs on, against the same frames with still
// shapes in the same run. Counters: "ratio", the evolving frames' rate over
// the still ones' (the goal at 256: at least 0.9), and "worst", the slowest
// evolving frame over the median one (the goal at 1024: at most 1.5, as for
// a new look's hand-over).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/scene.hpp"
#include "app/panel/panel.hpp"
#include "app/run/entry.hpp"
#include "app/sky/sky.hpp"
#include "support/gl_context.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds of each of FRAMES frames as the loop draws them, each finished.
std::vector<double> frame_times(int frames) {
  std::vector<double> times;
  for (int k = 0; k < frames; ++k) {
    const Clock::time_point start = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT);
    app::OPENGL_DRAW();
    app::panel_frame();
    glFinish();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return times;
}

double total(const std::vector<double>& t) {
  double s = 0;
  for (double x : t) s += x;
  return s;
}

void BM_Evolve(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  testsupport::ensure_gl_context(800, 600);
  app::reset_state();
  app::set_up_gl();
  app::sky_settings.seeded = true;
  app::sky_settings.seed = 5;
  app::sky_settings.look.size = static_cast<std::int32_t>(state.range(0));
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures");
  app::OPENGL_CREATELIST();
  std::filesystem::current_path(old);
  app::panel_start(app::PanelSettings{});
  // Still and evolving runs take turns after a warm-up, so that a change of
  // the machine's load falls on both alike.
  constexpr int FRAMES = 100, TURNS = 3;
  double ratio = 0, worst = 0;
  for (auto _ : state) {
    frame_times(20);
    double still = 0, evolving_total = 0;
    std::vector<double> evolving;
    for (int turn = 0; turn < TURNS; ++turn) {
      app::evolve_rate = 0.0f;
      still += total(frame_times(FRAMES));
      app::evolve_rate = 8.0f;
      const std::vector<double> times = frame_times(FRAMES);
      evolving_total += total(times);
      evolving.insert(evolving.end(), times.begin(), times.end());
      app::evolve_rate = 0.0f;
      frame_times(4);  // lets the last sky in the making land
    }
    ratio = still / evolving_total;
    const double slowest = *std::max_element(evolving.begin(), evolving.end());
    std::nth_element(evolving.begin(), evolving.begin() + evolving.size() / 2, evolving.end());
    worst = slowest / evolving[evolving.size() / 2];
  }
  app::panel_stop();
  state.counters["ratio"] = ratio;
  state.counters["worst"] = worst;
}
BENCHMARK(BM_Evolve)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
