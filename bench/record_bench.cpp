// SPDX-License-Identifier: MIT
// What recording costs, measured on the real binary in the same run as its
// reference: the frame rate of headless 800 x 600 runs with a lossless WebP
// record against the same runs without (goal: the ratio at least 0.8, the
// encoding running beside the drawing), and the peak memory of a 2,000-frame
// record against a 100-frame one (goal: at most 1.5, frames are encoded as
// they come). Both runs draw the same frames (same size, seed and frame
// count); a record's run counts until its last frame is written. Runs
// alternate, and the ratio is the median of each pair's own, so a machine
// whose load changes slows both sides of a pair alike. The same record made
// with one encoding worker (CLOUDS_THREADS=1) is given beside it, to show what
// the workers beyond the first bring.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace {

struct Figures {
  double fps = 0, peak_mib = 0;
};

// One --benchmark run of FRAMES frames, with a record at RECORD when not empty.
// ONE_THREAD: the run held to one thread of its own (one encoding worker).
Figures benchmark_run(int frames, const std::string& record, bool one_thread = false) {
  std::vector<std::string> args{"--benchmark", std::to_string(frames), "--size", "800x600", "--seed", "7"};
  // Lossless, as the figures in the README were taken.
  if (!record.empty()) args.insert(args.end(), {"--record", record, "--lossless"});
  testsupport::EnvChanges env = testsupport::no_display();
  if (one_thread) env.insert_or_assign("CLOUDS_THREADS", std::optional<std::string>(std::in_place, "1"));
  const testsupport::Finished r = testsupport::run_clouds(args, env);
  std::smatch m;
  if (r.code != 0 || !std::regex_search(r.out, m, std::regex("fps ([0-9.]+) .*peak_rss_mib ([0-9.]+)"))) return {};
  return {std::stod(m[1]), std::stod(m[2])};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_RecordFrameRate(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  std::vector<double> plain, recorded, one, ratios, one_ratios;
  for (auto _ : state) {
    testsupport::TempDir dir;
    for (int round = 0; round < 3; ++round) {
      plain.push_back(benchmark_run(frames, "").fps);
      recorded.push_back(benchmark_run(frames, dir / "r.webp").fps);
      one.push_back(benchmark_run(frames, dir / "one.webp", true).fps);
      // A failed run (no figure) makes its pair's ratio 0, which shows.
      ratios.push_back(plain.back() > 0 ? recorded.back() / plain.back() : 0.0);
      one_ratios.push_back(plain.back() > 0 ? one.back() / plain.back() : 0.0);
    }
  }
  state.counters["fps_plain"] = median(plain);
  state.counters["fps_recording"] = median(recorded);
  state.counters["ratio"] = median(ratios);
  state.counters["ratio_one_encoder"] = median(one_ratios);
}
BENCHMARK(BM_RecordFrameRate)->Arg(80)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RecordMemory(benchmark::State& state) {
  Figures short_run, long_run;
  for (auto _ : state) {
    testsupport::TempDir dir;
    short_run = benchmark_run(100, dir / "short.webp");
    long_run = benchmark_run(2000, dir / "long.webp");
  }
  state.counters["peak_mib_100"] = short_run.peak_mib;
  state.counters["peak_mib_2000"] = long_run.peak_mib;
  state.counters["ratio"] = short_run.peak_mib > 0 ? long_run.peak_mib / short_run.peak_mib : 0.0;
}
BENCHMARK(BM_RecordMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
