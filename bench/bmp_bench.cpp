// SPDX-License-Identifier: MIT
// Time to decode a 1024 x 1024 24-bit BMP: from bytes in memory (the decoder
// alone) and from a file through LoadImageA (read, decode, enter the handle).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bmp_writer.hpp"
#include "platform/bitmap_file.hpp"
#include "platform/win32.hpp"

namespace {

const std::vector<std::uint8_t>& picture() {
  static const std::vector<std::uint8_t> bytes = bmptest::make_bmp(bmptest::rgb24(1024, 1024));
  return bytes;
}

}  // namespace

static void BM_DecodeBmp24_1024(benchmark::State& state) {
  const auto& bytes = picture();
  for (auto _ : state) {
    auto decoded = platform::detail::decode_bitmap(bytes);
    benchmark::DoNotOptimize(decoded.bitmap->pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeBmp24_1024)->Unit(benchmark::kMillisecond);

static void BM_LoadImageBmp24_1024(benchmark::State& state) {
  const std::string path = bmptest::temp_dir("bmpbench") + "/big.bmp";
  bmptest::write_file(path, picture());
  for (auto _ : state) {
    const platform::HANDLE h = platform::LoadImageA(0, path.c_str(), platform::IMAGE_BITMAP, 0, 0,
                                                    platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE);
    benchmark::DoNotOptimize(h);
    platform::DeleteObject(h);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadImageBmp24_1024)->Unit(benchmark::kMillisecond);
