// SPDX-License-Identifier: MIT
// Time to make cloud pictures. The pixel generator at 256, 1024 and 4096, open
// and wrapped, side by side with a plain diamond-square of the same sizes (a
// wrap-around height grid, one noise draw from the same PCG32 per new point, or
// three for the three-estimate mode, and nothing else: no range checks, no
// colour ramp but the plainest, turning the heights into RGBA texels in the
// same buffer) as the floor for this kind of algorithm. Compare
// the two in one run: items per second counts texels, so equal rates across
// sizes mean time in proportion to the pixel count. BM_RatioToFloor gives the
// ratio itself, timing both in turn in every iteration. Then the whole start-up
// texture, upload included, on the tests' offscreen Mesa context.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <time.h>

#include <cstdint>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"
#include "cloudgen/src/pcg32.hpp"
#include "clouds/high_cloud.hpp"
#include "support/gl_context.hpp"

namespace {

constexpr float SCALE = 8.0f;

// Plain diamond-square on a SIZE x SIZE torus (SIZE a power of two): each level
// sets the cells' centres from their four corners, then the edges' midpoints
// from their four neighbours, each plus noise scaled by the cell's edge. The
// heights go into the first SIZE * SIZE bytes of MAP.
template <int DRAWS>
void plain_diamond_square(int size, std::uint32_t seed, std::uint8_t* map) {
  cloudgen::detail::Pcg32 rng(seed);
  const int mask = size - 1;
  auto at = [&](int y, int x) -> std::uint8_t& {
    return map[static_cast<std::size_t>(y & mask) * size + (x & mask)];
  };
  map[0] = static_cast<std::uint8_t>(cloudgen::detail::below(rng.next(), 256));
  for (int step = size; step >= 2; step /= 2) {
    const int h = step / 2;
    const double factor = static_cast<double>(step) / size * 256 * SCALE;
    auto value = [&](int sum4) {
      int total = 0;
      for (int k = 0; k < DRAWS; ++k) {
        const double v = (static_cast<double>(cloudgen::detail::unit_float(rng.next())) - 0.5) * factor;
        int x = sum4 / 4 + static_cast<int>((v + 0x1.8p52) - 0x1.8p52);
        total += x < 0 ? 0 : (x > 255 ? 255 : x);
      }
      return static_cast<std::uint8_t>(total / DRAWS);
    };
    for (int y = 0; y < size; y += step)
      for (int x = 0; x < size; x += step)
        at(y + h, x + h) = value(at(y, x) + at(y + step, x) + at(y, x + step) + at(y + step, x + step));
    for (int y = 0; y < size; y += step)
      for (int x = 0; x < size; x += step) {
        at(y, x + h) = value(at(y, x) + at(y, x + step) + at(y - h, x + h) + at(y + h, x + h));
        at(y + h, x) = value(at(y, x) + at(y + step, x) + at(y + h, x - h) + at(y + h, x + h));
      }
  }
}

// The heights in the first quarter of PIXELS turned into RGBA texels in place,
// last first, through a ramp to the generator's default colour: the same bytes
// the generator writes, by the plainest loop.
void plain_colour(std::uint8_t* pixels, int size) {
  std::uint8_t ramp[256];
  for (int h = 0; h < 256; ++h) ramp[h] = static_cast<std::uint8_t>(150 * h / 255);
  for (std::size_t i = static_cast<std::size_t>(size) * size; i-- > 0;) {
    const std::uint8_t h = pixels[i];
    pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = ramp[h];
    pixels[4 * i + 3] = h;
  }
}

// The floor's picture into PIXELS (SIZE * SIZE * 4 bytes).
void plain_picture(int size, int draws, std::uint32_t seed, std::uint8_t* pixels) {
  if (draws == 3)
    plain_diamond_square<3>(size, seed, pixels);
  else
    plain_diamond_square<1>(size, seed, pixels);
  plain_colour(pixels, size);
}

void BM_PlainDiamondSquare(benchmark::State& state) {
  const auto size = static_cast<int>(state.range(0));
  std::uint32_t seed = 1;
  for (auto _ : state) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    plain_picture(size, static_cast<int>(state.range(1)), seed++, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}

// The picture a case asks for: its size, mode and layout from the arguments.
cloudgen::CLOUDPARAMS bench_params(const benchmark::State& state) {
  cloudgen::CLOUDPARAMS params;
  params.SIZE = static_cast<std::int32_t>(state.range(0));
  params.MODE = static_cast<std::int32_t>(state.range(1));
  params.SEAMLESS = state.range(2) != 0;
  params.SCALE = SCALE;
  return params;
}

void BM_CloudPixels(benchmark::State& state) {
  cloudgen::CLOUDPARAMS params = bench_params(state);
  params.SEED = 1;
  for (auto _ : state) {
    auto pixels = cloudgen::CLOUDPIXELS(params);
    benchmark::DoNotOptimize(pixels.data());
    ++params.SEED;
  }
  state.SetItemsProcessed(state.iterations() * params.SIZE * params.SIZE);
}

// Thread CPU time in seconds: a shared machine that takes the core away for a
// while stops this clock too.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The generator against the floor, one after the other in every iteration, so
// that both see the same machine; "ratio" is the generator's time over the
// floor's (mode 2 against the floor with three draws a point, as it draws
// three). Both write a picture's bytes into the same kind of memory: with
// REUSE (the fourth argument) each into a buffer of its own written before,
// else each into a fresh one, whose pages the first write faults in.
void BM_RatioToFloor(benchmark::State& state) {
  cloudgen::CLOUDPARAMS params = bench_params(state);
  const bool reuse = state.range(3) != 0;
  const std::size_t bytes = cloudgen::CLOUDBYTES(params.SIZE);
  std::vector<std::uint8_t> floor_buffer(reuse ? bytes : 0, 1), generator_buffer(reuse ? bytes : 0, 1);
  double floor_time = 0, generator_time = 0;
  std::uint32_t seed = 1;
  const int draws = params.MODE == 2 ? 3 : 1;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    if (reuse) {
      plain_picture(params.SIZE, draws, seed, floor_buffer.data());
      benchmark::DoNotOptimize(floor_buffer.data());
    } else {
      std::vector<std::uint8_t> pixels(bytes);
      plain_picture(params.SIZE, draws, seed, pixels.data());
      benchmark::DoNotOptimize(pixels.data());
    }
    const double t1 = thread_seconds();
    params.SEED = seed++;
    if (reuse) {
      cloudgen::CLOUDPIXELS(params, generator_buffer);
      benchmark::DoNotOptimize(generator_buffer.data());
    } else {
      auto pixels = cloudgen::CLOUDPIXELS(params);
      benchmark::DoNotOptimize(pixels.data());
    }
    const double t2 = thread_seconds();
    floor_time += t1 - t0;
    generator_time += t2 - t1;
    state.SetIterationTime(t2 - t1);
  }
  state.counters["floor_ms"] = 1e3 * floor_time / static_cast<double>(state.iterations());
  state.counters["ratio"] = generator_time / floor_time;
}

void BM_GenTexHighCloud2D(benchmark::State& state) {
  testsupport::ensure_gl_context(64, 64);
  const auto mode = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    std::uint32_t texture = 0;
    clouds::GENTEXHIGHCLOUD2D(256, 8.0f, 150, 150, 150, mode, texture);
    state.PauseTiming();
    glDeleteTextures(1, &texture);
    state.ResumeTiming();
  }
}

}  // namespace

// Floor and generator interleaved per size, so that a busy machine slows both alike.
BENCHMARK(BM_PlainDiamondSquare)->ArgsProduct({{256}, {1, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloudPixels)->ArgsProduct({{256}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDiamondSquare)->ArgsProduct({{1024}, {1, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudPixels)->ArgsProduct({{1024}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDiamondSquare)->ArgsProduct({{4096}, {1, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudPixels)->ArgsProduct({{4096}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioToFloor)
    ->ArgsProduct({{256, 1024}, {0, 1, 2}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioToFloor)
    ->ArgsProduct({{4096}, {0, 1, 2}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenTexHighCloud2D)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
