// SPDX-License-Identifier: MIT
// The demo's start-up against a bare SDL program, both as processes started
// here in turns: the time from starting the process to its first frame shown
// and finished (its first SDL_GL_SwapWindow returning, then glFinish), on
// SDL's offscreen driver with an 800 x 600 window. The bare program
// (bench/bare_gl_window) opens a GL window of the same size, clears and swaps
// once: the floor any SDL/GL program pays.
// A preloaded probe (bench/first_frame_probe) reports the moment of the first
// frame and ends the process, so neither tear-down is counted.
// Reports the median of each and their ratio (the goal: at most 1.5). The
// demo runs on for three more frames, each finished before the next, to give
// an ordinary frame's time (the mean of its third and fourth) and the floor
// that sets under the ratio: no start-up that draws a frame can come in under
// the bare program plus one such frame (`floor_ratio`; the bare program's own
// clear and swap count in both, so the floor lies a little above the true one);
// `to_floor` is the demo against that floor, the median of each turn's own.
// The probe also times each frame from its first clear to shown and
// finished: `first_drawn_ms` for the first frame against `drawn_ms` for an
// ordinary one shows what the same GL calls cost the driver the first time
// (MESA_SHADER_CACHE_DISABLE=true in the environment shows how much of it
// Mesa's shader cache already saves).
// CLOUDS_NO_TUNING=1 in the environment starts the demo without its start-up
// tuning (app/run/process_tuning.hpp), to see what the tuning buys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The milliseconds from a program's start to each of its first frames
// shown, and those each frame took from its first clear to being shown.
struct Frames {
  std::vector<double> shown, draws;
};

// Starts argv in folder `dir` and returns its first `frames` frames; fewer
// when the program showed fewer.
Frames frame_times_ms(const std::vector<std::string>& argv, const std::string& dir, int frames) {
  Frames times;
  int fds[2];
  if (pipe(fds) != 0) return times;
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("LD_PRELOAD=") ||
        entry.starts_with("FIRST_FRAME_FD=") || entry.starts_with("PROBE_FRAMES="))
      continue;
    env_text.push_back(entry);
  }
  env_text.push_back("SDL_VIDEODRIVER=offscreen");
  env_text.push_back(std::string("LD_PRELOAD=") + FIRST_FRAME_PROBE);
  env_text.push_back("FIRST_FRAME_FD=" + std::to_string(fds[1]));
  env_text.push_back("PROBE_FRAMES=" + std::to_string(frames));
  std::vector<char*> env, args;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // the demo reads its pictures from here
  pid_t pid = 0;
  const long long started = now_ns();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  std::filesystem::current_path(old);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    std::string text;
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    constexpr std::string_view DRAWS = "drawn ";
    for (std::size_t at = 0, end = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      if (text.compare(at, DRAWS.size(), DRAWS) == 0)
        times.draws.push_back(static_cast<double>(std::atoll(text.c_str() + at + DRAWS.size())) / 1e6);
      else
        times.shown.push_back(static_cast<double>(std::atoll(text.c_str() + at) - started) / 1e6);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return times;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration starts the bare program and the demo once, in turns, so that
// both see the same machine load; the iteration time is the demo's.
void BM_StartUp(benchmark::State& state) {
  const std::vector<std::string> bare{BARE_GL_WINDOW, "800", "600"};
  constexpr int DEMO_FRAMES = 4;
  const std::vector<std::string> demo{CLOUDS_BINARY_DIR "/clouds", "--windowed", "--frames",
                                      std::to_string(DEMO_FRAMES)};
  std::vector<double> bare_ms, demo_ms, frame_ms, to_floor, first_draws, draws;
  for (auto _ : state) {
    const std::vector<double> b = frame_times_ms(bare, CLOUDS_BINARY_DIR, 1).shown;
    const Frames demo_frames = frame_times_ms(demo, CLOUDS_BINARY_DIR, DEMO_FRAMES);
    const std::vector<double>& d = demo_frames.shown;
    if (b.empty() || d.size() < DEMO_FRAMES || demo_frames.draws.size() < DEMO_FRAMES) {
      state.SkipWithError("a program ended before showing its frames");
      return;
    }
    bare_ms.push_back(b[0]);
    demo_ms.push_back(d[0]);
    frame_ms.push_back((d[3] - d[1]) / 2);
    to_floor.push_back(d[0] / (b[0] + frame_ms.back()));
    first_draws.push_back(demo_frames.draws[0]);
    draws.push_back((demo_frames.draws[2] + demo_frames.draws[3]) / 2);
    state.SetIterationTime(d[0] / 1000.0);
  }
  const double b = median(bare_ms), d = median(demo_ms), f = median(frame_ms);
  state.counters["bare_ms"] = b;
  state.counters["demo_ms"] = d;
  state.counters["ratio"] = b > 0 ? d / b : 0;
  state.counters["frame_ms"] = f;
  state.counters["floor_ratio"] = b > 0 ? (b + f) / b : 0;
  // The demo against its floor, the median of each pair's own ratio.
  state.counters["to_floor"] = median(to_floor);
  // The first frame's drawing, from its clear to shown and finished, against
  // an ordinary frame's (the mean of the third and fourth) drawn the same
  // way: the same GL calls, so the difference is what the first time costs.
  state.counters["first_drawn_ms"] = median(first_draws);
  state.counters["drawn_ms"] = median(draws);
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace
