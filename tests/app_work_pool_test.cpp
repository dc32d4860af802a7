// The shared work pool: every task of a split runs once, also when the split
// is asked from the pool's own workers, all of them at once (none may wait
// for a worker that waits too), and a task's exception reaches the caller
// after the others have run.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/sky/work_pool.hpp"

namespace {

TEST(WorkPool, EveryTaskOfASplitRunsOnceFromAnyThread) {
  app::WORKPOOL pool(2);
  struct Case {
    std::int32_t count;
    int callers_on_workers;  // splits asked from inside the pool at once
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{100, 0}, Case{37, 2}, Case{5, 4}}) {
    SCOPED_TRACE(testing::Message() << c.count << " tasks, " << c.callers_on_workers << " from workers");
    const int splits = c.callers_on_workers == 0 ? 1 : c.callers_on_workers;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.count) * static_cast<std::size_t>(splits));
    auto split = [&](int s) {
      pool.SPLIT(c.count, [&, s](std::int32_t i) { ++runs[static_cast<std::size_t>(s * c.count + i)]; });
    };
    if (c.callers_on_workers == 0) {
      split(0);
    } else {
      std::mutex m;
      std::condition_variable cv;
      int done = 0;
      for (int s = 0; s < splits; ++s)
        pool.POST([&, s] {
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
  app::WORKPOOL pool(2);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.SPLIT(20,
                          [&](std::int32_t i) {
                            ++ran;
                            if (i == 7) throw std::runtime_error("band 7");
                          }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 20);
}

}  // namespace
