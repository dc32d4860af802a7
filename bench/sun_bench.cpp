// SPDX-License-Identifier: MIT
// What the sun costs, each figure a ratio against the same work without it
// measured in the same run, in turns so that a load that comes and goes on
// the machine falls on both alike:
// - a whole frame at 800 x 600 on the offscreen Mesa context (sky, lit
//   slab, fog, the shadows' second pass), waited for with glFinish (goal <=
//   1.15 for the median of the turns' ratios);
// - a cloud picture at 1024 made and lit against one made alone, both on one
//   thread (goal <= 1.5).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/sun.hpp"
#include "app/run/entry.hpp"
#include "app/sky/sky.hpp"
#include "cloudgen/src/cloud_params.hpp"
#include "clouds/cloud_light.hpp"
#include "support/gl_context.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Frames in turns of BLOCK with the sun and BLOCK without; the first frame of
// each turn (the textures lit or unlit again) is left out of the timing.
constexpr int BLOCK = 12;

void BM_FrameWithSunAgainstWithout(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  testsupport::ensure_gl_context(800, 600);
  app::set_up_gl();
  app::sky_settings.seeded = true;
  app::sky_settings.seed = 7;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures");
  app::OPENGL_CREATELIST();
  std::filesystem::current_path(old);
  app::sun_settings.light.azimuth = 225;
  app::sun_settings.light.elevation = 40;

  double with = 0, without = 0;
  std::int64_t frames = 0;
  // Each pair of turns gives a ratio; their median is the figure, so that a
  // burst of other work on the machine during one turn does not make it.
  std::vector<double> ratios;
  for (auto _ : state) {
    double turn[2] = {0, 0};
    for (const bool sun : {false, true}) {
      app::sun_settings.on = sun;
      for (int i = 0; i <= BLOCK; ++i) {
        const Clock::time_point t = Clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        app::OPENGL_DRAW();
        glFinish();
        if (i > 0) turn[sun] += ms_since(t);
      }
    }
    without += turn[0];
    with += turn[1];
    ratios.push_back(turn[1] / turn[0]);
    frames += BLOCK;
  }
  app::sun_settings.on = false;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ms_without"] = without / frames;
  state.counters["ms_with_sun"] = with / frames;
  state.counters["ratio"] = with / without;
  state.counters["median_ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_FrameWithSunAgainstWithout)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseRealTime();

void BM_LitPictureAgainstUnlit(benchmark::State& state) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = static_cast<std::int32_t>(state.range(0));
  p.MODE = 1;
  clouds::SunLight sun;
  sun.azimuth = 270;
  sun.elevation = 10;
  std::vector<std::uint8_t> pixels(cloudgen::CLOUDBYTES(p.SIZE));
  double lit = 0, unlit = 0;
  std::uint32_t seed = 1;
  for (auto _ : state) {
    for (const bool light : {false, true}) {
      p.SEED = seed;
      const Clock::time_point t = Clock::now();
      cloudgen::CLOUDPIXELS(p, pixels);
      if (light) clouds::light_cloud_pixels(pixels, p.SIZE, sun);
      benchmark::DoNotOptimize(pixels.data());
      (light ? lit : unlit) += ms_since(t);
    }
    ++seed;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ms_unlit"] = unlit / n;
  state.counters["ms_lit"] = lit / n;
  state.counters["ratio"] = lit / unlit;
}
BENCHMARK(BM_LitPictureAgainstUnlit)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace
