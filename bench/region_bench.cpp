// SPDX-License-Identifier: MIT
// Window regions from pictures, each measured beside its reference in the same run:
//  - the opaque-run scan of a 32-bit picture against a plain loop that reads the
//    same memory once (ScanWords/… against PlainRead/… at the same side), and
//    the scan's paths for processors without AVX-512 on the same picture
//    (ScanWordsAVX2/disc, ScanWordsSSE2/disc);
//  - the scan fed into batches and one region (ScanIntoRegion/…), and the whole
//    BITMAPTOREGION on a 1-bit checkerboard file (BitmapToRegion/side) against the
//    scan alone of the same checkerboard (ScanWords/checker/side). A checkerboard is
//    the hardest picture for a region: every other pixel is a rectangle of its own
//    and no two neighbouring rows are alike, so the time must grow with the pixels;
//  - FreshMemory/side: writing, once, as many bytes of memory fresh from the system
//    as BITMAPTOREGION must on the checkerboard (its 32-bit copy, 4 bytes a pixel,
//    and the region, a span of 8 bytes every other pixel), in ordinary pages as
//    BITMAPTOREGION's own blocks are. Each first write to a page is a page fault,
//    which on a virtual machine can cost more than the scan.
// Compare the lines of one run: the machines are shared, so times alone say little.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "bmp_writer.hpp"
#include "framework/window/bitmap_region.hpp"
#include "platform/win32.hpp"

namespace {

constexpr std::uint32_t MAGENTA = 0xFF00FF;

// A picture as a 32-bit DIB section holds it: bottom-up rows of SIDE words.
struct Words {
  std::int32_t side = 0;
  std::vector<std::uint32_t> words;
  const std::uint8_t* top_row() const {
    return reinterpret_cast<const std::uint8_t*>(words.data()) + static_cast<std::size_t>(side - 1) * side * 4;
  }
  std::ptrdiff_t row_step() const { return -static_cast<std::ptrdiff_t>(side) * 4; }
};

// A large disc on a magenta background with scattered magenta specks inside,
// so rows hold several runs: a window picture of the usual kind.
const Words& disc() {
  static const Words w = [] {
    Words p{1024, std::vector<std::uint32_t>(1024u * 1024u)};
    const int side = p.side;
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int dx = x - side / 2, dy = y - side / 2;
        const bool inside = dx * dx + dy * dy < (side / 2 - 8) * (side / 2 - 8) && (seed >> 24) > 8;
        p.words[static_cast<std::size_t>(side - 1 - y) * side + x] = inside ? 0x00306090u + (seed & 0x0F) : MAGENTA;
      }
    return p;
  }();
  return w;
}

// The checkerboard as the 32-bit copy BITMAPTOREGION scans: black where x + y is
// even (opaque), magenta elsewhere.
const Words& checker_words(std::int32_t side) {
  static std::map<std::int32_t, Words> made;
  auto [it, fresh] = made.try_emplace(side);
  if (fresh) {
    it->second.side = side;
    it->second.words.resize(static_cast<std::size_t>(side) * side);
    for (std::int32_t y = 0; y < side; ++y)
      for (std::int32_t x = 0; x < side; ++x)
        it->second.words[static_cast<std::size_t>(side - 1 - y) * side + x] = (x + y) % 2 ? MAGENTA : 0;
  }
  return it->second;
}

// The folder of the checkerboard files, removed when the benchmark ends.
const std::string& file_dir() {
  static const struct Folder {
    std::string path = bmptest::temp_dir("region-bench");
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  return folder.path;
}

// The same checkerboard as a 1-bit BMP file (colour 0 black, colour 1 magenta).
const std::string& checker_file(std::int32_t side) {
  static std::map<std::int32_t, std::string> made;
  auto [it, fresh] = made.try_emplace(side);
  if (fresh) {
    bmptest::BmpPicture s;
    s.width = side;
    s.height = side;
    s.bits = 1;
    s.palette = {0x000000, MAGENTA};
    s.colors_used = 2;
    const std::size_t stride = bmptest::stride_of(side, 1);
    s.pixels.assign(stride * static_cast<std::size_t>(side), 0);
    for (std::int32_t row = 0; row < side; ++row) {
      const std::int32_t y = side - 1 - row;  // file rows are bottom-up
      // Bits run from the byte's top bit: column x is magenta where x + y is odd.
      const std::uint8_t pattern = y % 2 ? 0xAA : 0x55;
      for (std::size_t i = 0; i < static_cast<std::size_t>(side + 7) / 8; ++i) s.pixels[row * stride + i] = pattern;
    }
    it->second = file_dir() + "/checker-" + std::to_string(side) + ".bmp";
    bmptest::write_file(it->second, bmptest::make_bmp(s));
  }
  return it->second;
}

struct CountRuns : framework::RunSink {
  std::int64_t runs = 0;
  void add(std::int32_t, std::int32_t, std::int32_t) override { ++runs; }
  void add_row(std::int32_t, const std::int32_t*, std::size_t count) override {
    runs += static_cast<std::int64_t>(count / 2);
  }
};

// PATH names the vector code to time; without it, the one scan_words picks.
void scan_words(benchmark::State& state, const Words& p,
                std::optional<framework::word_scan::PATH> path = std::nullopt) {
  if (path && !framework::word_scan::available(*path)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const auto window = framework::make_colour_window(MAGENTA, 1);
  std::int64_t runs = 0;
  for (auto _ : state) {
    CountRuns sink;
    if (path)
      framework::word_scan::scan(*path, p.top_row(), p.row_step(), p.side, p.side, window, sink);
    else
      framework::scan_words(p.top_row(), p.row_step(), p.side, p.side, window, sink);
    runs = sink.runs;
    benchmark::DoNotOptimize(sink.runs);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.words.size()) * 4);
  state.counters["runs"] = static_cast<double>(runs);
}

// The floor: every word read once, row by row from the top, nothing decided,
// as fast as plain code reads memory: 16-byte loads ORed into four
// accumulators, so that neither one chain of additions nor the loop's own
// steps hold the reads back.
void plain_read(benchmark::State& state, const Words& p) {
  using Lanes = std::uint64_t __attribute__((vector_size(16)));
  for (auto _ : state) {
    Lanes acc[4] = {};
    for (std::int32_t y = p.side - 1; y >= 0; --y) {
      const auto* row =
          reinterpret_cast<const std::uint8_t*>(p.words.data() + static_cast<std::size_t>(y) * p.side);
      const std::size_t bytes = static_cast<std::size_t>(p.side) * 4;
      std::size_t i = 0;
      for (; i + 64 <= bytes; i += 64)
        for (int k = 0; k < 4; ++k) {
          Lanes v;
          std::memcpy(&v, row + i + 16 * k, 16);
          acc[k] |= v;
        }
      for (; i + 16 <= bytes; i += 16) {
        Lanes v;
        std::memcpy(&v, row + i, 16);
        acc[0] |= v;
      }
    }
    const Lanes all = acc[0] | acc[1] | acc[2] | acc[3];
    std::uint64_t folded = all[0] | all[1];
    benchmark::DoNotOptimize(folded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.words.size()) * 4);
}

void BM_ScanWords_disc(benchmark::State& state) { scan_words(state, disc()); }
void BM_PlainRead_disc(benchmark::State& state) { plain_read(state, disc()); }
// The paths for processors without AVX-512, or without AVX2 either.
void BM_ScanWordsAVX2_disc(benchmark::State& state) { scan_words(state, disc(), framework::word_scan::PATH::AVX2); }
void BM_ScanWordsSSE2_disc(benchmark::State& state) { scan_words(state, disc(), framework::word_scan::PATH::SSE2); }
void BM_ScanWords_checker(benchmark::State& state) {
  scan_words(state, checker_words(static_cast<std::int32_t>(state.range(0))));
}
void BM_PlainRead_checker(benchmark::State& state) {
  plain_read(state, checker_words(static_cast<std::int32_t>(state.range(0))));
}

void scan_into_region(benchmark::State& state, const Words& p) {
  const auto window = framework::make_colour_window(MAGENTA, 1);
  for (auto _ : state)
    platform::DeleteObject(framework::scan_to_region(p.top_row(), p.row_step(), p.side, p.side, window));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.words.size()) * 4);
}

void BM_ScanIntoRegion_disc(benchmark::State& state) { scan_into_region(state, disc()); }
void BM_ScanIntoRegion_checker(benchmark::State& state) {
  scan_into_region(state, checker_words(static_cast<std::int32_t>(state.range(0))));
}

void BM_BitmapToRegion_checker(benchmark::State& state) {
  const std::int32_t side = static_cast<std::int32_t>(state.range(0));
  const std::string& path = checker_file(side);
  for (auto _ : state) {
    const platform::HRGN region = framework::BITMAPTOREGION(path, MAGENTA, 1);
    if (region == 0) state.SkipWithError("no region");
    platform::DeleteObject(region);
  }
  state.counters["rects"] = static_cast<double>(side) * side / 2;
}

void BM_FreshMemory_checker(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(8 * state.range(0) * state.range(0));
  for (auto _ : state) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    std::memset(block, 1, bytes);
    benchmark::DoNotOptimize(block);
    ::munmap(block, bytes);
  }
}

BENCHMARK(BM_ScanWords_disc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead_disc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWordsAVX2_disc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWordsSSE2_disc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanIntoRegion_disc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWords_checker)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead_checker)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanIntoRegion_checker)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshMemory_checker)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapToRegion_checker)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond);

}  // namespace
