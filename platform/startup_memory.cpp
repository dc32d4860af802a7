// The heap written ahead while the GL driver loads (see startup_memory.hpp).
// Builds on glibc's mallopt and the huge-page advice.
#include "platform/startup_memory.hpp"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/huge_pages.hpp"

namespace platform::detail {

StartupHeap::StartupHeap() {
#if defined(__GLIBC__)
  // Blocks of 128 KiB and more would otherwise each be a mapping of their
  // own, fresh (and faulted in again) every time the driver asks for one, and
  // freed heap at the top would go back to the system: both would waste what
  // is written here.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(STARTUP_HEAP_BYTES * 2)) != 1) return;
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
    std::free(block);  // no second thread: the driver faults its pages in itself, as before
  }
#endif
}

StartupHeap::~StartupHeap() {
  if (writer_.joinable()) writer_.detach();
}

void StartupHeap::wait() {
  if (writer_.joinable()) writer_.join();
}

}  // namespace platform::detail
