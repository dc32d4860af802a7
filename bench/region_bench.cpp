// The opaque-run scan on a 1024 × 1024 32-bit picture against a plain loop that
// reads the same memory once, word by word; and the whole path from scan to
// one region (batches through ExtCreateRegion and CombineRgn).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/window/bitmap_region.hpp"
#include "platform/win32.hpp"

namespace {

constexpr int SIDE = 1024;

// A bottom-up picture as a DIB section holds it: a large disc with a magenta
// background and scattered magenta specks inside, so rows hold several runs.
const std::vector<std::uint32_t>& picture() {
  static const std::vector<std::uint32_t> words = [] {
    std::vector<std::uint32_t> w(static_cast<std::size_t>(SIDE) * SIDE);
    std::uint32_t seed = 12345;
    for (int y = 0; y < SIDE; ++y)
      for (int x = 0; x < SIDE; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int dx = x - SIDE / 2, dy = y - SIDE / 2;
        const bool inside = dx * dx + dy * dy < (SIDE / 2 - 8) * (SIDE / 2 - 8) && (seed >> 24) > 8;
        w[static_cast<std::size_t>(SIDE - 1 - y) * SIDE + x] = inside ? 0x00306090u + (seed & 0x0F) : 0x00FF00FFu;
      }
    return w;
  }();
  return words;
}

struct CountRuns : framework::RunSink {
  std::int64_t runs = 0;
  void add(std::int32_t, std::int32_t, std::int32_t) override { ++runs; }
};

void BM_ScanWords(benchmark::State& state) {
  const auto& words = picture();
  const auto* top = reinterpret_cast<const std::uint8_t*>(words.data()) + static_cast<std::size_t>(SIDE - 1) * SIDE * 4;
  const auto window = framework::MAKECOLOURWINDOW(0xFF00FF, 1);
  std::int64_t runs = 0;
  for (auto _ : state) {
    CountRuns sink;
    framework::SCANWORDS(top, -SIDE * 4, SIDE, SIDE, window, sink);
    runs = sink.runs;
    benchmark::DoNotOptimize(sink.runs);
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_ScanWords)->Unit(benchmark::kMillisecond);

// The floor: every word read once, row by row from the top, nothing decided.
void BM_PlainRead(benchmark::State& state) {
  const auto& words = picture();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (int y = SIDE - 1; y >= 0; --y) {
      const std::uint32_t* row = words.data() + static_cast<std::size_t>(y) * SIDE;
      for (int x = 0; x < SIDE; ++x) sum += row[x];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_ScanIntoRegion(benchmark::State& state) {
  const auto& words = picture();
  const auto* top = reinterpret_cast<const std::uint8_t*>(words.data()) + static_cast<std::size_t>(SIDE - 1) * SIDE * 4;
  const auto window = framework::MAKECOLOURWINDOW(0xFF00FF, 1);
  for (auto _ : state) {
    framework::REGIONBATCHER batcher;
    framework::SCANWORDS(top, -SIDE * 4, SIDE, SIDE, window, batcher);
    batcher.finish();
    platform::DeleteObject(batcher.result());
  }
  state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
}
BENCHMARK(BM_ScanIntoRegion)->Unit(benchmark::kMillisecond);

}  // namespace
