// The heap written ahead while the GL driver loads: blocks asked for after it
// must come from memory already written, not from fresh pages that fault one
// by one, and without it a block of that size is still a fresh mapping (so the
// test can tell the two apart on this system).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/startup_memory.hpp"

namespace {

namespace d = platform::detail;

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Page faults taken by writing a fresh malloc block of BYTES once.
long faults_writing(std::size_t bytes) {
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  EXPECT_NE(block, nullptr);
  const long before = minor_faults();
  std::memset(block, 1, bytes);
  asm volatile("" : : "r"(block) : "memory");  // the writes must happen though the block is freed
  const long taken = minor_faults() - before;
  std::free(block);
  return taken;
}

TEST(StartupHeap, BlocksAfterTheLoadComeFromMemoryAlreadyWritten) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer has an allocator of its own that keeps freed blocks in
  // quarantine, so glibc's heap, which the write-ahead prepares, is not used.
  GTEST_SKIP() << "the heap is AddressSanitizer's, not glibc's";
#endif
  constexpr std::size_t bytes = d::STARTUP_HEAP_BYTES / 2;
  constexpr long pages = static_cast<long>(bytes / 4096);
  // Before: malloc maps a block this large afresh, one fault per page.
  ASSERT_GT(faults_writing(bytes), pages / 2);
  {
    d::StartupHeap heap;
    heap.wait();
  }
  // After: the same request is served from the written heap, twice over.
  EXPECT_LT(faults_writing(bytes), pages / 100);
  EXPECT_LT(faults_writing(bytes), pages / 100);
}

}  // namespace
