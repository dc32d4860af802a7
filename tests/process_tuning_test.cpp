// The allocator tuning of the program's start-up: while it lasts, blocks come
// from heap already written instead of fresh pages that fault one by one; once
// it is finished, memory that is freed goes back to the system again instead
// of staying with the process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/run/process_tuning.hpp"

namespace {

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

double resident_mib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Resident memory kept after 96 MiB of 1 MiB blocks (the size of the driver's
// and the generator's buffers) were written and freed.
double mib_kept_after_freeing() {
  const double before = resident_mib();
  std::vector<void*> blocks;
  for (int i = 0; i < 96; ++i) {
    auto* block = static_cast<unsigned char*>(std::malloc(std::size_t{1} << 20));
    EXPECT_NE(block, nullptr);
    std::memset(block, 1, std::size_t{1} << 20);
    blocks.push_back(block);
  }
  for (void* block : blocks) std::free(block);
  return resident_mib() - before;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer has an allocator of its own that keeps freed blocks in
// quarantine, so glibc's heap, which the tuning sets up, is not used.
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "the heap is AddressSanitizer's, not glibc's"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

// First: the tuning leaves the allocator changed for the rest of the process.
TEST(ProcessTuning, OffChangesNothing) {
  SKIP_UNDER_ASAN();
  app::StartupTuning tuning(false);
  EXPECT_LT(mib_kept_after_freeing(), 16.0);
  constexpr std::size_t bytes = app::STARTUP_HEAP_BYTES / 2;
  EXPECT_GT(faults_writing(bytes), static_cast<long>(bytes / 4096) / 2);
}

TEST(ProcessTuning, BlocksDuringStartUpComeFromMemoryAlreadyWritten) {
  SKIP_UNDER_ASAN();
  constexpr std::size_t bytes = app::STARTUP_HEAP_BYTES / 2;
  constexpr long pages = static_cast<long>(bytes / 4096);
  // Before: malloc maps a block this large afresh, one fault per page.
  ASSERT_GT(faults_writing(bytes), pages / 2);
  app::StartupTuning tuning;
  tuning.wait();
  // During: the same request is served from the written heap, twice over.
  EXPECT_LT(faults_writing(bytes), pages / 100);
  EXPECT_LT(faults_writing(bytes), pages / 100);
}

TEST(ProcessTuning, FreedMemoryStaysOnlyUntilStartUpIsFinished) {
  SKIP_UNDER_ASAN();
  const double before = resident_mib();
  app::StartupTuning tuning;
  tuning.wait();
  // During start-up the heap keeps what is freed (the written block too), for
  // the first frame's blocks.
  mib_kept_after_freeing();
  EXPECT_GT(resident_mib() - before, 96.0);
  tuning.finish();
  EXPECT_LT(resident_mib() - before, 16.0) << "finishing gives the free heap back";
}
}  // namespace
