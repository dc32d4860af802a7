// Time to make and write a sky's three cloud pictures, measured side by side
// in every iteration: the way an export was made before (the three generated
// and PNG-encoded one after the other with libpng's default settings: every
// filter tried on each row, zlib level 6), the same work one after the other
// with the writer's present settings, and the present export (each picture
// generated and encoded on a thread of its own). Also the demo's start-up
// generation alone, serial and side by side. Counters give the ratios:
// parallel_to_serial (the present settings both ways), to_before (the present
// export against the way before) and size_to_before (the files' bytes).
// Build on the app's sky module (ENCODESKY, SKYPIXELS) and libpng.
#include <benchmark/benchmark.h>

#include <png.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/sky.hpp"
#include "cloudgen/cloudgen.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

const std::array<std::uint32_t, 3> SEEDS = {cloudgen::DERIVEDSEED(7, 0), cloudgen::DERIVEDSEED(7, 1),
                                            cloudgen::DERIVEDSEED(7, 2)};

app::CLOUDLOOK look_of(const benchmark::State& state) {
  app::CLOUDLOOK look;
  look.SIZE = static_cast<std::int32_t>(state.range(0));
  return look;
}

// The export as it was: generate, then libpng's simplified writer with its
// defaults, picture after picture. Returns the bytes written.
std::size_t export_before(const app::CLOUDLOOK& look) {
  std::size_t total = 0;
  for (std::int32_t i = 0; i <= 2; ++i) {
    const std::vector<std::uint8_t> pixels = cloudgen::CLOUDPIXELS(app::CLOUDPARAMSOF(SEEDS[i], i, look));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = static_cast<png_uint_32>(look.SIZE);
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

std::size_t export_now(const app::CLOUDLOOK& look, bool side_by_side) {
  std::array<std::string, 3> errors;
  const std::array<std::string, 3> files = app::ENCODESKY(SEEDS, look, {}, errors, side_by_side);
  return files[0].size() + files[1].size() + files[2].size();
}

void BM_ExportSideBySide(benchmark::State& state) {
  const app::CLOUDLOOK look = look_of(state);
  double before = 0, serial = 0, parallel = 0;
  std::size_t bytes_before = 0, bytes_now = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    bytes_before = export_before(look);
    before += seconds_since(t);
    t = Clock::now();
    export_now(look, false);
    serial += seconds_since(t);
    t = Clock::now();
    bytes_now = export_now(look, true);
    parallel += seconds_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["before_s"] = before / n;
  state.counters["serial_s"] = serial / n;
  state.counters["parallel_s"] = parallel / n;
  state.counters["parallel_to_serial"] = parallel / serial;
  state.counters["to_before"] = parallel / before;
  state.counters["size_to_before"] = static_cast<double>(bytes_now) / static_cast<double>(bytes_before);
}
BENCHMARK(BM_ExportSideBySide)->Arg(1024)->Arg(4096)->Arg(8192)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

// The demo's three start-up textures, generation only (the upload stays on the GL thread).
void BM_SkyPixelsSideBySide(benchmark::State& state) {
  const app::CLOUDLOOK look = look_of(state);
  std::array<cloudgen::CLOUDPARAMS, 3> params;
  for (std::int32_t i = 0; i <= 2; ++i) params[i] = app::CLOUDPARAMSOF(SEEDS[i], i, look);
  double serial = 0, parallel = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    for (const auto& p : params) benchmark::DoNotOptimize(cloudgen::CLOUDPIXELS(p));
    serial += seconds_since(t);
    t = Clock::now();
    benchmark::DoNotOptimize(app::SKYPIXELS(params));
    parallel += seconds_since(t);
  }
  state.counters["parallel_to_serial"] = parallel / serial;
}
BENCHMARK(BM_SkyPixelsSideBySide)->Arg(1024)->Arg(4096)->Arg(8192)->Iterations(3)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
