// SPDX-License-Identifier: MIT
// The cost of clouds that change shape (--evolve): frames of the demo at
// 800 x 600 on the offscreen Mesa context with the texture in view made anew
// on the workers as the shapes' time runs on, against the same frames with
// still shapes in the same run. Counters: "ratio", the evolving frames' rate
// over the still ones' (the goal at 256: at least 0.9), "handover_worst",
// the slowest frame that handed a texture to GL over the median evolving
// frame (the goal at 1024: at most 1.5, as for a new look's hand-over), and
// "worst", the slowest evolving frame of any kind over the median one.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/sky_history.hpp"
#include "app/demo/sun.hpp"
#include "app/panel/panel.hpp"
#include "app/run/entry.hpp"
#include "app/sky/sky.hpp"
#include "support/gl_context.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Each of a run's frames as the loop draws them, finished: its seconds, and
// whether it handed a texture to GL.
struct Frames {
  std::vector<double> seconds;
  std::vector<double> handing_over;  // the seconds of the frames that did
  double longest_step = 0;  // the longest of those frames' steps of the sky (its GL calls)
};

Frames frame_times(int frames) {
  Frames run;
  for (int k = 0; k < frames; ++k) {
    const bool handing_over = app::sky_handing_over();
    const std::uint32_t shown = app::TEXCLOUD[app::SELMODE];
    const Clock::time_point start = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT);
    app::OPENGL_DRAW();
    // The drawing finished first, so that the step's own time (the sky's
    // GL calls) is seen apart from it, and adds to it as if it could not
    // overlap the drawing.
    glFinish();
    const Clock::time_point step = Clock::now();
    app::panel_frame();
    const double step_seconds = std::chrono::duration<double>(Clock::now() - step).count();
    glFinish();
    run.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // A texture that goes over in one call is seen by its new name.
    if (handing_over || app::sky_handing_over() || app::TEXCLOUD[app::SELMODE] != shown) {
      run.handing_over.push_back(run.seconds.back());
      run.longest_step = std::max(run.longest_step, step_seconds);
    }
  }
  return run;
}

double total(const std::vector<double>& t) {
  double s = 0;
  for (double x : t) s += x;
  return s;
}

// The value below which the share SHARE of T lies.
double quantile(std::vector<double> t, double share) {
  const auto at = static_cast<std::ptrdiff_t>(share * static_cast<double>(t.size() - 1));
  std::nth_element(t.begin(), t.begin() + at, t.end());
  return t[static_cast<std::size_t>(at)];
}

double median(const std::vector<double>& t) { return quantile(t, 0.5); }

// SUN: both runs with the sun on, each texture handed over lit.
void evolve_against_still(benchmark::State& state, bool sun) {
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
  app::sun_settings.on = sun;
  app::sun_settings.light.azimuth = 40;
  app::sun_settings.light.elevation = 30;
  app::panel_start(app::PanelSettings{});
  // Still and evolving runs take turns after a warm-up, so that a change of
  // the machine's load falls on both alike.
  constexpr int FRAMES = 100, TURNS = 5;
  double ratio = 0, median_ratio = 0, worst = 0, handover_worst = 0, still_worst = 0, handovers = 0,
         longest_step = 0, step_over_median = 0, handover_p99 = 0, still_p99 = 0;
  for (auto _ : state) {
    frame_times(20);
    double still_total = 0, evolving_total = 0;
    std::vector<double> still, evolving, handing_over;
    for (int turn = 0; turn < TURNS; ++turn) {
      app::evolve_rate = 0.0f;
      const Frames still_run = frame_times(FRAMES);
      still_total += total(still_run.seconds);
      still.insert(still.end(), still_run.seconds.begin(), still_run.seconds.end());
      app::evolve_rate = 8.0f;
      const Frames run = frame_times(FRAMES);
      evolving_total += total(run.seconds);
      evolving.insert(evolving.end(), run.seconds.begin(), run.seconds.end());
      handing_over.insert(handing_over.end(), run.handing_over.begin(), run.handing_over.end());
      longest_step = std::max(longest_step, run.longest_step);
      app::evolve_rate = 0.0f;
      frame_times(4);  // lets the last sky in the making land
    }
    ratio = still_total / evolving_total;
    const double m = median(evolving);
    worst = *std::max_element(evolving.begin(), evolving.end()) / m;
    if (!handing_over.empty()) {
      handover_worst = *std::max_element(handing_over.begin(), handing_over.end()) / m;
      handover_p99 = quantile(handing_over, 0.99) / m;
    }
    handovers = static_cast<double>(handing_over.size()) / TURNS;
    still_worst = *std::max_element(still.begin(), still.end()) / median(still);
    still_p99 = quantile(still, 0.99) / median(still);
    median_ratio = median(still) / m;
    step_over_median = longest_step / m;
  }
  app::panel_stop();
  app::sun_settings.on = false;
  state.counters["ratio"] = ratio;
  // The same of the median frames, which a busy machine's odd slow frame
  // moves less.
  state.counters["median_ratio"] = median_ratio;
  state.counters["worst"] = worst;
  // The frames that hand a texture to GL, against the median evolving frame
  // (the goal at 1024: at most 1.5), how many of each run's hundred frames
  // did, and the slowest still frame against the median still one: the
  // machine's own unevenness, which "worst" includes.
  state.counters["handover_worst"] = handover_worst;
  state.counters["handovers"] = handovers;
  state.counters["still_worst"] = still_worst;
  // The same of the slowest hundredth of each kind.
  state.counters["handover_p99"] = handover_p99;
  state.counters["still_p99"] = still_p99;
  // The GL thread's own part of a hand-over: the longest step of the sky in
  // a frame that handed a texture over, in ms and against the median frame.
  state.counters["longest_step_ms"] = longest_step * 1e3;
  state.counters["step_over_median"] = step_over_median;
  double load[1] = {0};
  state.counters["load_1min"] = getloadavg(load, 1) == 1 ? load[0] : -1.0;
}
void BM_Evolve(benchmark::State& state) { evolve_against_still(state, false); }
BENCHMARK(BM_Evolve)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the sun on (--sun 40,30) in both runs: the goal at 256 is
// that of evolving without it, at least 0.9.
void BM_EvolveWithSun(benchmark::State& state) { evolve_against_still(state, true); }
BENCHMARK(BM_EvolveWithSun)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
