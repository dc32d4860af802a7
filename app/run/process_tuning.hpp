// SPDX-License-Identifier: MIT
// Process-wide memory tuning the demo chooses for itself at start-up: how
// glibc's allocator treats large blocks while the GL driver makes its first
// frame, and the heap written ahead for that frame. The window layer and the
// libraries do none of this; only the program's entry switches it on, so a
// program that links them keeps the allocator's own behaviour.
// Builds on glibc's mallopt and malloc_trim; elsewhere every call does nothing.
#pragma once

#include <cstddef>
#include <thread>

namespace app {

// Bytes of heap written ahead: what the driver allocates from making its
// context to the end of the first frame, with some room.
inline constexpr std::size_t STARTUP_HEAP_BYTES = std::size_t{40} << 20;

// The tuning of one start-up, from just before the GL driver makes its first
// window to the end of the first frame.
//
// What it buys: Mesa's first frame builds its shader variants, vertex buffers
// and binned scenes in megabytes of fresh heap, and on a virtual machine the
// first write to each 4 KiB page is a fault that costs more than the work done
// with it. While the driver loads (one core busy for about 100 ms, the other
// idle) a block of the heap is written on a thread of its own in huge pages
// and handed back to malloc, which then serves the driver's blocks from it.
// Nothing waits for that writing: where it is slow (no huge pages, no idle
// core) the driver takes fresh pages as it would anyway.
// Measured by: build/bench/startup_bench (with and without CLOUDS_NO_TUNING=1
// in the environment of the demo it starts) and
// `build/clouds --headless --frames 2 --verbose` (the first frame's stage).
//
// While it lasts, large blocks stay in the heap instead of being mappings of
// their own, and freed heap is not given back; finish() puts glibc's
// thresholds back and returns what is free to the system, so that a long run
// or a big export does not keep memory it no longer uses.
class StartupTuning {
 public:
  // ON false (or CLOUDS_NO_TUNING set in the environment) does nothing at all.
  explicit StartupTuning(bool on = true);
  ~StartupTuning();  // finish()
  StartupTuning(const StartupTuning&) = delete;
  StartupTuning& operator=(const StartupTuning&) = delete;

  // After the first frame: the allocator's usual thresholds again, and the
  // free heap back to the system. Does not wait for the writing thread, which
  // hands its block back to malloc whenever it is done. Safe to call twice.
  void finish();
  // Waits until the block is written and handed back (for tests).
  void wait();

 private:
  bool active_ = false;
  std::thread writer_;
};

// For a record's frames: large blocks stay in the heap once freed, for the
// next frame's encoding to take again. libwebp allocates and frees its
// megabytes of working buffers for every frame; as mappings of their own they
// would be faulted in afresh each time, which on a virtual machine costs more
// CPU than the encoding itself. Measured by: the page faults of
// `build/clouds --benchmark 40 --record r.webp` (perf stat) and
// build/bench/record_bench.
void hold_large_blocks();

// Hands the free memory at the heap's top and in its middle back to the
// system (glibc's malloc_trim); for after a large piece of work.
void release_free_memory();

}  // namespace app
