// SPDX-License-Identifier: MIT
// The cost of the layer's message queue under a flood: a round of two new
// posts (a pointer move and a key press, which do not merge) and one take of
// the oldest message, as a frame takes it, on a queue kept full at its bound
// of 10000 — where a post must first push an older move out — against a
// round on a queue a few messages long (which takes two, to stay short). The goal is a full queue costing about
// what a short one does (counter full_over_short under 2): no scan grows with the queue's length however long a
// flood lasts.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstddef>

#include "platform/message_queue.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace {

namespace p = platform;

void empty_queue() {
  p::MSG m;
  while (p::PeekMessageA(&m, 0, 0, 0, p::PM_REMOVE)) {
  }
}

// Thread messages (no window), so no display is needed.
void flood_round(std::size_t i, bool full) {
  p::MSG m;
  p::PeekMessageA(&m, 0, 0, 0, p::PM_REMOVE);
  if (!full) p::PeekMessageA(&m, 0, 0, 0, p::PM_REMOVE);
  p::PostMessageA(0, p::WM_MOUSEMOVE, 0, static_cast<p::LPARAM>(i & 0xFFFF));
  p::PostMessageA(0, p::WM_KEYDOWN, 'A' + i % 26, 1);
}

// Fills the queue to its bound, or to a few messages.
void prepare(bool full) {
  empty_queue();
  const std::size_t rounds = full ? p::detail::MESSAGE_QUEUE_LIMIT : 2;
  for (std::size_t i = 0; i < rounds; ++i) flood_round(i, true);
}

// This thread's processor time in seconds: on a shared machine the wall
// clock would count other programs' turns too.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor seconds per round, with the queue full or short.
double seconds_per_round(bool full, std::size_t rounds) {
  prepare(full);
  const double start = thread_seconds();
  for (std::size_t i = 0; i < rounds; ++i) flood_round(i, full);
  return (thread_seconds() - start) / static_cast<double>(rounds);
}

// range(0): 1 with the queue full, 0 with it short.
void BM_FloodRound(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  prepare(full);
  std::size_t i = 0;
  for (auto _ : state) flood_round(i++, full);
  state.counters["queued"] = static_cast<double>(p::detail::queued_messages());
  empty_queue();
}
BENCHMARK(BM_FloodRound)->Arg(0)->Arg(1);

// Both in one run, as a ratio that does not depend on the machine's speed.
void BM_FullOverShort(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) {
    const double short_queue = seconds_per_round(false, 200000);
    const double full_queue = seconds_per_round(true, 200000);
    ratio = full_queue / short_queue;
  }
  state.counters["full_over_short"] = ratio;
  empty_queue();
}
BENCHMARK(BM_FullOverShort)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
