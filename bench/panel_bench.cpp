// SPDX-License-Identifier: MIT
// What the control panel costs the frame loop at 800 x 600 on the offscreen
// Mesa context, each as a ratio against frames of the same run:
// - BM_PanelShown: frames with the panel drawn against frames without it,
//   interleaved so that a machine busy with other work slows both alike
//   (goal: the panel shown costs at most 10 % of the frame rate, that is
//   shown_frame_ratio at most 1.11);
// - BM_LookChange: a new look at cloud size 1024 made while frames run (three
//   pictures on the background workers, a band of a texture handed to GL a
//   frame): the longest frame from the request until the new sky is in place
//   against the median frame of the run (worst_over_median), the longest of the frames
//   that hand textures (or bands of them) to GL against the same median
//   (goal: upload_over_median at most 1.5), and the longest time the GL
//   thread spent in one hand-over (longest_step_ms).
//   It reports the load average of the last minute too (load_1min).
// - BM_KeyR/SIZE: the key R pressed with clouds of SIZE texels: the longest
//   frame from the press until the new sky is drawn, and the median frame of
//   that time, against the median frame of the run (worst_over_median,
//   during_over_median), beside what making the sky on the drawing thread
//   takes, as R once did (drawing_thread_ms, over the median frame in
//   stall_over_median);
// - BM_KeyP/SIZE: the same for the key P (a save of the frame and the three
//   clouds), beside the save made at once on the drawing thread.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/sky_history.hpp"
#include "app/panel/panel.hpp"
#include "app/panel/view_save.hpp"
#include "app/run/entry.hpp"
#include "app/sky/sky.hpp"
#include "app/sky/sky_handover.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32_types.hpp"
#include "support/gl_context.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void ensure_started() {
  static bool started = false;
  if (started) return;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  testsupport::ensure_gl_context(800, 600);
  app::set_up_gl();
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures");
  app::sky_settings.seeded = true;
  app::sky_settings.seed = 11;
  app::OPENGL_CREATELIST();
  std::filesystem::current_path(old);
  app::panel_start(app::PanelSettings{});
  started = true;
}

// One frame as the loop draws it (the panel's step included), waited for; ms.
double frame_ms() {
  const auto t0 = Clock::now();
  glClear(GL_COLOR_BUFFER_BIT);
  app::OPENGL_DRAW();
  app::panel_frame();
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void toggle_panel() {
  framework::GLWNDPROC(framework::HWINDOW, platform::WM_KEYDOWN, platform::VK_F1, 0);
  framework::GLWNDPROC(framework::HWINDOW, platform::WM_KEYUP, platform::VK_F1, 0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_PanelShown(benchmark::State& state) {
  ensure_started();
  // The panel's first frame sets up its font texture: not a frame of the steady state.
  if (!app::panel_shown()) toggle_panel();
  frame_ms();
  toggle_panel();
  std::vector<double> hidden, shown;
  for (auto _ : state) {
    hidden.push_back(frame_ms());
    toggle_panel();
    shown.push_back(frame_ms());
    toggle_panel();
  }
  const double h = median(hidden), s = median(shown);
  state.counters["hidden_fps"] = 1000.0 / h;
  state.counters["shown_fps"] = 1000.0 / s;
  state.counters["shown_frame_ratio"] = s / h;
}
BENCHMARK(BM_PanelShown)->Unit(benchmark::kMillisecond)->MinTime(10.0)->UseRealTime();

void BM_LookChange(benchmark::State& state) {
  ensure_started();
  if (app::panel_shown()) toggle_panel();
  std::uint32_t seed = 100;
  double worst_ratio = 0.0, worst_ms = 0.0, median_ms = 0.0, longest_step_ms = 0.0, worst_upload_ratio = 0.0;
  for (auto _ : state) {
    std::vector<double> frames;
    for (int i = 0; i < 10; ++i) frames.push_back(frame_ms());
    app::SkyHandover job{app::TEXCLOUD};
    app::SkyParams params;
    for (std::int32_t i = 0; i <= 2; ++i)
      params[static_cast<std::size_t>(i)] = app::sky_cloud(seed, i, 1024, false);
    ++seed;
    job.start(params);
    std::vector<double> during, uploads;
    while (job.busy()) {
      const auto t0 = Clock::now();
      glClear(GL_COLOR_BUFFER_BIT);
      app::OPENGL_DRAW();
      const auto s0 = Clock::now();
      const bool handing_over = job.handing_over();
      const bool upload = job.step() || handing_over || job.handing_over();
      if (upload)
        longest_step_ms =
            std::max(longest_step_ms, std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
      glFinish();
      during.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (upload) uploads.push_back(during.back());
    }
    // The first frame that draws with the new textures belongs to the change too.
    during.push_back(frame_ms());
    for (int i = 0; i < 10; ++i) frames.push_back(frame_ms());
    frames.insert(frames.end(), during.begin(), during.end());
    const double m = median(frames), w = *std::max_element(during.begin(), during.end());
    if (!uploads.empty())
      worst_upload_ratio = std::max(worst_upload_ratio, *std::max_element(uploads.begin(), uploads.end()) / m);
    if (w / m > worst_ratio) {
      worst_ratio = w / m;
      worst_ms = w;
      median_ms = m;
    }
  }
  state.counters["median_frame_ms"] = median_ms;
  state.counters["worst_frame_ms"] = worst_ms;
  state.counters["worst_over_median"] = worst_ratio;
  // The frames that hand textures to GL, against the median: the GL
  // thread's own part of a change (goal: at most 1.5), and the longest time
  // it spent in one hand-over.
  state.counters["upload_over_median"] = worst_upload_ratio;
  state.counters["longest_step_ms"] = longest_step_ms;
  double load[1] = {0};
  state.counters["load_1min"] = getloadavg(load, 1) == 1 ? load[0] : -1.0;
}
BENCHMARK(BM_LookChange)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void key(char k, bool down) {
  framework::GLWNDPROC(framework::HWINDOW, down ? platform::WM_KEYDOWN : platform::WM_KEYUP,
                       static_cast<platform::WPARAM>(k), 0);
}

// Frames of the run around a key pressed (for one frame) while the work it
// starts lasts (BUSY), against the run's median frame; REFERENCE does the
// same work on the drawing thread, as the key once did.
void key_frames(benchmark::State& state, char k, const std::function<bool()>& busy,
                const std::function<void()>& reference) {
  ensure_started();
  if (app::panel_shown()) toggle_panel();
  app::sky_settings.look.size = static_cast<std::int32_t>(state.range(0));
  app::make_sky(app::TEXCLOUD);
  double worst = 0, during_median = 0, run_median = 0, stall = 0;
  std::size_t during_frames = 0;
  for (auto _ : state) {
    std::vector<double> frames, during;
    for (int i = 0; i < 10; ++i) frames.push_back(frame_ms());
    key(k, true);
    during.push_back(frame_ms());
    key(k, false);
    while (busy()) during.push_back(frame_ms());
    during.push_back(frame_ms());  // the first frame with what the key made
    for (int i = 0; i < 10; ++i) frames.push_back(frame_ms());
    const Clock::time_point t0 = Clock::now();
    reference();
    stall = std::max(stall, ms_since(t0));
    frames.insert(frames.end(), during.begin(), during.end());
    run_median = median(frames);
    worst = std::max(worst, *std::max_element(during.begin(), during.end()) / run_median);
    during_median = std::max(during_median, median(during) / run_median);
    during_frames = std::max(during_frames, during.size());
  }
  state.counters["worst_over_median"] = worst;
  state.counters["during_over_median"] = during_median;
  state.counters["median_frame_ms"] = run_median;
  state.counters["frames_during"] = static_cast<double>(during_frames);
  state.counters["drawing_thread_ms"] = stall;
  state.counters["stall_over_median"] = stall / run_median;
  double load[1] = {0};
  state.counters["load_1min"] = getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void BM_KeyR(benchmark::State& state) {
  key_frames(
      state, 'R', [] { return app::sky_busy(); },
      [] {
        // The sky made at once and put in place, as R once made it.
        app::sky_settings.seeded = true;
        app::sky_settings.seed = app::clock_seed();
        app::make_sky(app::TEXCLOUD);
      });
  app::drop_skies();
}
BENCHMARK(BM_KeyR)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_KeyP(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("clouds-keyp-bench-" + std::to_string(getpid()));
  ensure_started();
  app::panel_stop();
  app::panel_start(app::PanelSettings{false, dir.string()});
  key_frames(
      state, 'P', [] { return app::panel_saving(); },
      [&] {
        std::string why;
        app::save_view(dir.string(), "reference", false, why);
      });
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KeyP)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
