// SPDX-License-Identifier: MIT
// The shared work pool: every task of a split runs once, also when the split
// is asked from the pool's own workers, all of them at once (none may wait
// for a worker that waits too), a task's exception reaches the caller
// after the others have run, and a pool the system gives fewer threads than
// asked (or none) still runs every task.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/sky/work_pool.hpp"

namespace {

TEST(WorkPool, EveryTaskOfASplitRunsOnceFromAnyThread) {
  app::WorkPool pool(2);
  struct Case {
    std::int32_t count;
    int callers_on_workers;  // splits asked from inside the pool at once
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{100, 0}, Case{37, 2}, Case{5, 4}}) {
    SCOPED_TRACE(testing::Message() << c.count << " tasks, " << c.callers_on_workers << " from workers");
    const int splits = c.callers_on_workers == 0 ? 1 : c.callers_on_workers;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.count) * static_cast<std::size_t>(splits));
    auto split = [&](int s) {
      pool.split(c.count, [&, s](std::int32_t i) { ++runs[static_cast<std::size_t>(s * c.count + i)]; });
    };
    if (c.callers_on_workers == 0) {
      split(0);
    } else {
      std::mutex m;
      std::condition_variable cv;
      int done = 0;
      for (int s = 0; s < splits; ++s)
        pool.post([&, s] {
          split(s);
          std::lock_guard lock(m);
          ++done;
          cv.notify_all();
        });
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return done == splits; });
    }
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  }
}

TEST(WorkPool, ATasksExceptionReachesTheCallerAfterTheOthersRan) {
  app::WorkPool pool(2);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.split(20,
                          [&](std::int32_t i) {
                            ++ran;
                            if (i == 7) throw std::runtime_error("band 7");
                          }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 20);
}

// The address space the process has mapped now, in bytes.
std::uint64_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// What a new thread's stack takes by default.
std::uint64_t thread_stack_bytes() {
  pthread_attr_t attr;
  std::size_t size = 0;
  pthread_getattr_default_np(&attr);
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// In a process whose address space leaves room for ROOM_STACKS thread
// stacks, a pool of 8 starts as many workers as the system gives, and its
// splits and posted tasks all run. Exits 0 when all is as it should be.
[[noreturn]] void pool_under_a_limit(double room_stacks, std::size_t fewest, std::size_t most) {
  const rlim_t limit = mapped_bytes() + static_cast<rlim_t>(room_stacks * thread_stack_bytes()) + (1u << 20);
  const rlimit as{limit, limit};
  if (setrlimit(RLIMIT_AS, &as) != 0) std::_Exit(10);
  bool ok = true;
  {
    app::WorkPool pool(8);
    if (pool.workers() < fewest || pool.workers() > most) {
      std::fprintf(stderr, "%zu workers\n", pool.workers());
      ok = false;
    }
    std::vector<std::atomic<int>> runs(64);
    pool.split(64, [&](std::int32_t i) { ++runs[static_cast<std::size_t>(i)]; });
    for (const auto& r : runs) ok = ok && r.load() == 1;
    std::mutex m;
    std::condition_variable cv;
    bool posted = false;
    pool.post([&] {
      std::lock_guard lock(m);
      posted = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return posted; });
  }
  std::fflush(stderr);
  std::_Exit(ok ? 0 : 1);
}

TEST(WorkPool, WithFewerThreadsThanAskedOrNoneEveryTaskStillRuns) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    double room_stacks;
    std::size_t fewest, most;
  };
  for (const Case c : {Case{"no room for a thread", 0.0, 0, 0}, Case{"room for a few", 2.5, 1, 7}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(pool_under_a_limit(c.room_stacks, c.fewest, c.most), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
