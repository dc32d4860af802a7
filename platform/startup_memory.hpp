// Memory made ready for the GL driver while it is being loaded. The driver's
// first frame builds its shader variants, vertex buffers and binned scenes in
// megabytes of fresh heap, and on a virtual machine the first write to each
// 4 KiB page is a fault that costs more than the work done with it (see
// huge_pages.hpp). Loading the driver keeps one core busy for about 100 ms
// with the other idle, so a block of the heap is written there in huge pages
// meanwhile and handed back to malloc, which then serves the driver's blocks
// from it. Nothing ever waits for that writing: where it is slow (no huge
// pages, no idle core) the driver simply takes fresh pages as before.
// Internal to platform/.
#pragma once

#include <cstddef>
#include <thread>

namespace platform::detail {

// Bytes of heap written ahead: what the driver allocates from making its
// context to the end of the first frame, with some room.
inline constexpr std::size_t STARTUP_HEAP_BYTES = std::size_t{40} << 20;

// Made just before the driver is loaded: starts writing the block on a thread
// of its own, which hands the block back to malloc when done. Destroying it
// does not wait for that.
class StartupHeap {
 public:
  StartupHeap();
  ~StartupHeap();
  StartupHeap(const StartupHeap&) = delete;
  StartupHeap& operator=(const StartupHeap&) = delete;
  // Waits until the block is written and handed back (for tests).
  void wait();

 private:
  std::thread writer_;
};

}  // namespace platform::detail
