// Memory made ready for the GL driver while it is being loaded. The driver's
// first frame builds its shader variants, vertex buffers and binned scenes in
// megabytes of fresh heap, and on a virtual machine the first write to each
// 4 KiB page is a fault that costs more than the work done with it (see
// huge_pages.hpp). Loading the driver keeps one core busy for about 100 ms
// with the other idle, so a block of the heap is written there in huge pages
// meanwhile and handed back to malloc, which then serves the driver's blocks
// from it. Internal to platform/.
#pragma once

#include <cstddef>
#include <thread>

namespace platform::detail {

// Bytes of heap written ahead: what the driver allocates from making its
// context to the end of the first frame, with some room.
inline constexpr std::size_t STARTUP_HEAP_BYTES = std::size_t{24} << 20;

// Lives across the driver's loading: made before it, destroyed after it.
class StartupHeap {
 public:
  StartupHeap();
  ~StartupHeap();
  StartupHeap(const StartupHeap&) = delete;
  StartupHeap& operator=(const StartupHeap&) = delete;

 private:
  void* block_ = nullptr;
  std::thread writer_;
};

}  // namespace platform::detail
