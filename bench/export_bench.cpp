// SPDX-License-Identifier: MIT
// Time to make and write a sky's three cloud pictures at 1024, 4096 and 8192,
// the ways measured side by side in every iteration, so that a machine busy
// with other work slows them alike:
// - BM_Export: the three generated and PNG-encoded one after the other on one
//   thread, each file in one stream (serial_s), against the export as it is
//   made, all at once on the work pool, each file's rows compressed in parts
//   (parallel_s); parallel_to_serial is the wall-time ratio (goal: at most 0.6
//   on 2 cores), size_to_serial the files' bytes (goal: at most 1.15);
// - BM_ExportBefore: the serial way against the way an export was made before
//   (libpng's default settings: every filter tried on each row, zlib level 6),
//   slow, so kept apart (serial_to_before, size_to_before);
// - BM_SkyPixels: the demo's generation alone (start-up and the panel), three
//   pictures one after the other against sky_pixels (parallel_to_serial).
// Each reports the load average of the last minute at its end (load_1min):
// ratios taken on a busy machine say little.
// Builds on the app's sky module (encode_sky, sky_pixels) and libpng.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/sky/sky.hpp"
#include "app/sky/work_pool.hpp"
#include "cloudgen/src/cloud_params.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

const std::array<std::uint32_t, 3> SEEDS = {cloudgen::DERIVEDSEED(7, 0), cloudgen::DERIVEDSEED(7, 1),
                                            cloudgen::DERIVEDSEED(7, 2)};

app::CloudLook look_of(const benchmark::State& state) {
  app::CloudLook look;
  look.size = static_cast<std::int32_t>(state.range(0));
  return look;
}

// The export as it was: generate, then libpng's simplified writer with its
// defaults, picture after picture. Returns the bytes written.
std::size_t export_before(const app::CloudLook& look) {
  std::size_t total = 0;
  for (std::int32_t i = 0; i <= 2; ++i) {
    const std::vector<std::uint8_t> pixels = cloudgen::CLOUDPIXELS(app::cloud_params_of(SEEDS[i], i, look));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = static_cast<png_uint_32>(look.size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    png_image_write_get_memory_size(image, bytes, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> file(bytes);
    png_image_write_to_memory(&image, file.data(), &bytes, 0, pixels.data(), 0, nullptr);
    png_image_free(&image);
    total += bytes;
  }
  return total;
}

std::size_t export_now(const app::CloudLook& look, bool side_by_side) {
  std::array<std::string, 3> errors;
  const std::array<std::string, 3> files = app::encode_sky(SEEDS, look, {}, errors, side_by_side);
  return files[0].size() + files[1].size() + files[2].size();
}

// The first call on the pool starts its threads and their malloc arenas; at
// small sizes that one-off cost would outweigh the work, so small cases run
// each way once before timing (large ones amortise it within one iteration).
constexpr std::int32_t WARM_UP_UP_TO = 1024;

double load_1min() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void BM_Export(benchmark::State& state) {
  const app::CloudLook look = look_of(state);
  double serial = 0, parallel = 0;
  std::size_t bytes_serial = 0, bytes_parallel = 0;
  if (look.size <= WARM_UP_UP_TO) {
    export_now(look, false);
    export_now(look, true);
  }
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    bytes_serial = export_now(look, false);
    serial += seconds_since(t);
    t = Clock::now();
    bytes_parallel = export_now(look, true);
    parallel += seconds_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["serial_s"] = serial / n;
  state.counters["parallel_s"] = parallel / n;
  state.counters["parallel_to_serial"] = parallel / serial;
  state.counters["size_to_serial"] = static_cast<double>(bytes_parallel) / static_cast<double>(bytes_serial);
  state.counters["load_1min"] = load_1min();
}
BENCHMARK(BM_Export)->Arg(1024)->Iterations(6)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Export)->Arg(4096)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Export)->Arg(8192)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ExportBefore(benchmark::State& state) {
  const app::CloudLook look = look_of(state);
  double before = 0, serial = 0;
  std::size_t bytes_before = 0, bytes_serial = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    bytes_before = export_before(look);
    before += seconds_since(t);
    t = Clock::now();
    bytes_serial = export_now(look, false);
    serial += seconds_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["before_s"] = before / n;
  state.counters["serial_s"] = serial / n;
  state.counters["serial_to_before"] = serial / before;
  state.counters["size_to_before"] = static_cast<double>(bytes_serial) / static_cast<double>(bytes_before);
  state.counters["load_1min"] = load_1min();
}
BENCHMARK(BM_ExportBefore)->Arg(1024)->Arg(4096)->Arg(8192)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The demo's three textures, generation only (the upload stays on the GL thread).
void BM_SkyPixels(benchmark::State& state) {
  const app::CloudLook look = look_of(state);
  app::SkyParams params;
  for (std::int32_t i = 0; i <= 2; ++i)
    params[static_cast<std::size_t>(i)] = app::cloud_params_of(SEEDS[i], i, look);
  double serial = 0, parallel = 0;
  if (look.size <= WARM_UP_UP_TO) {
    for (const auto& p : params) benchmark::DoNotOptimize(cloudgen::CLOUDPIXELS(p));
    benchmark::DoNotOptimize(app::sky_pixels(params));
  }
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    for (const auto& p : params) benchmark::DoNotOptimize(cloudgen::CLOUDPIXELS(p));
    serial += seconds_since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(app::sky_pixels(params));
    parallel += seconds_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["serial_ms"] = 1000 * serial / n;
  state.counters["parallel_ms"] = 1000 * parallel / n;
  state.counters["parallel_to_serial"] = parallel / serial;
  state.counters["load_1min"] = load_1min();
}
BENCHMARK(BM_SkyPixels)->Arg(1024)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkyPixels)->Arg(4096)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkyPixels)->Arg(8192)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the machine gives at the moment to work that shares nothing: as many
// small pictures (1024, each thread its own buffer, written before) made at
// once as the pool has workers, against one made alone; on a machine whose
// cores slow each other down (shared caches, memory, other processes) no
// split of one picture can beat it.
double independent_speedup(app::WorkPool& pool) {
  constexpr int PICTURES = 4;
  cloudgen::CLOUDPARAMS params;
  params.SIZE = 1024;
  params.MODE = 1;
  const auto workers = static_cast<std::int32_t>(std::max<std::size_t>(pool.workers(), 1));
  std::vector<std::vector<std::uint8_t>> buffers(static_cast<std::size_t>(workers),
                                                 std::vector<std::uint8_t>(cloudgen::CLOUDBYTES(params.SIZE)));
  auto make = [&](std::int32_t w) {
    for (int k = 0; k < PICTURES; ++k) cloudgen::CLOUDPIXELS(params, buffers[static_cast<std::size_t>(w)]);
  };
  pool.split(workers, make);
  Clock::time_point t = Clock::now();
  make(0);
  const double alone = seconds_since(t);
  t = Clock::now();
  pool.split(workers, make);
  return workers * alone / seconds_since(t);
}

// One large picture alone, the way the panel's texture size makes one: made
// on one thread against its bands on the work pool (speedup; goal: at least
// 10 on 15 cores, 1.8 on 2), into buffers of the same kind on both sides;
// independent is what the machine gives at once to work that shares nothing
// (see independent_speedup), taken in every iteration too.
void BM_OnePicture(benchmark::State& state) {
  cloudgen::CLOUDPARAMS params;
  params.SIZE = static_cast<std::int32_t>(state.range(0));
  params.SEED = SEEDS[1];
  params.MODE = 1;
  app::WorkPool& pool = app::WorkPool::shared(false);
  const cloudgen::BANDRUNNER run = [&](std::int32_t count, const std::function<void(std::int32_t)>& band) {
    pool.split(count, band);
  };
  std::vector<std::uint8_t> serial_buffer(static_cast<std::size_t>(params.SIZE) * params.SIZE * 4),
      parallel_buffer(serial_buffer.size());
  // Both buffers written once, so neither side pays for fresh pages.
  cloudgen::CLOUDPIXELS(params, serial_buffer);
  cloudgen::CLOUDPIXELSBANDED(params, parallel_buffer, run);
  double serial = 0, parallel = 0, independent = 0;
  for (auto _ : state) {
    independent += independent_speedup(pool);
    Clock::time_point t = Clock::now();
    cloudgen::CLOUDPIXELS(params, serial_buffer);
    serial += seconds_since(t);
    t = Clock::now();
    cloudgen::CLOUDPIXELSBANDED(params, parallel_buffer, run);
    parallel += seconds_since(t);
  }
  if (serial_buffer != parallel_buffer) state.SkipWithError("the banded picture differs from the serial one");
  const double n = static_cast<double>(state.iterations());
  state.counters["serial_ms"] = 1000 * serial / n;
  state.counters["parallel_ms"] = 1000 * parallel / n;
  state.counters["speedup"] = serial / parallel;
  state.counters["independent"] = independent / n;
  state.counters["workers"] = static_cast<double>(pool.workers());
  state.counters["load_1min"] = load_1min();
}
BENCHMARK(BM_OnePicture)->Arg(4096)->Arg(8192)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
