// Time to make one 256 x 256 high-cloud texture in each mode, upload included,
// on the tests' offscreen Mesa context. Start-up makes three of them; the aim is
// well under a frame's time each (under 2 ms).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "clouds/high_cloud.hpp"
#include "support/gl_context.hpp"

static void BM_GenTexHighCloud2D(benchmark::State& state) {
  testsupport::ensure_gl_context(64, 64);
  const auto mode = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    std::uint32_t texture = 0;
    cloudgen::GENTEXHIGHCLOUD2D(256, 8.0f, 150, 150, 150, mode, texture);
    state.PauseTiming();
    glDeleteTextures(1, &texture);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GenTexHighCloud2D)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
