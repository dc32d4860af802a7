// SPDX-License-Identifier: MIT
// The start-up's allocator tuning and the heap written ahead (see
// process_tuning.hpp). Builds on glibc's mallopt and malloc_trim and on
// madvise's huge-page advice.
#include "app/run/process_tuning.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace app {

namespace {

#if defined(__GLIBC__)
// glibc's own defaults: blocks of 128 KiB and more are mappings of their own,
// and more than 128 KiB free at the heap's top goes back to the system.
constexpr int DEFAULT_MMAP_THRESHOLD = 128 * 1024;
constexpr int DEFAULT_TRIM_THRESHOLD = 128 * 1024;

// Asks for the whole 2 MiB pages inside BLOCK to be huge pages; a refusal (no
// transparent huge pages) leaves ordinary pages, which is no fault.
void advise_huge_pages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (at + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t end = (at + bytes) & ~(HUGE_PAGE - 1);
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
#endif

}  // namespace

StartupTuning::StartupTuning(bool on) {
#if defined(__GLIBC__)
  if (!on || std::getenv("CLOUDS_NO_TUNING")) return;
  // Blocks of 128 KiB and more would otherwise each be a mapping of their
  // own, fresh (and faulted in again) every time the driver asks for one, and
  // freed heap at the top would go back to the system: both would waste what
  // is written here.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(STARTUP_HEAP_BYTES * 2)) != 1) return;
  active_ = true;
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(STARTUP_HEAP_BYTES * 4)) != 1) return;
  // Taken here, from the main thread's heap, which the driver allocates from.
  void* block = std::malloc(STARTUP_HEAP_BYTES);
  if (!block) return;
  advise_huge_pages(block, STARTUP_HEAP_BYTES);
  try {
    writer_ = std::thread([block] {
      auto* bytes = static_cast<volatile unsigned char*>(block);
      for (std::size_t i = 0; i < STARTUP_HEAP_BYTES; i += 4096) bytes[i] = 0;
      std::free(block);
    });
  } catch (...) {
    std::free(block);  // no second thread: the driver faults its pages in itself
  }
#else
  (void)on;
#endif
}

StartupTuning::~StartupTuning() { finish(); }

void StartupTuning::finish() {
  if (writer_.joinable()) writer_.detach();
  if (!active_) return;
  active_ = false;
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, DEFAULT_MMAP_THRESHOLD);
  mallopt(M_TRIM_THRESHOLD, DEFAULT_TRIM_THRESHOLD);
  release_free_memory();
#endif
}

void StartupTuning::wait() {
  if (writer_.joinable()) writer_.join();
}

void hold_large_blocks() {
#if defined(__GLIBC__)
  // glibc's largest threshold for blocks of their own (half a thread heap),
  // and room above that for the freed heap kept.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace app
