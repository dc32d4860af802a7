// SPDX-License-Identifier: MIT
// A watchdog for tests of code that could block for ever (an open() on a FIFO,
// a read from a device): the body runs on the test's own thread, and if it has
// not returned by the deadline the whole test program fails at once with a
// message, instead of hanging until the test runner gives up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testdeadline {

template <typename F>
void finishes_within(std::chrono::seconds limit, const char* what, F&& body) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      std::fprintf(stderr, "FAIL: %s did not finish within %lld s\n", what, static_cast<long long>(limit.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  body();
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
}

}  // namespace testdeadline
