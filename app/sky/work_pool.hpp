// SPDX-License-Identifier: MIT
// A small pool of worker threads shared by everything that makes a sky's
// pictures: as many workers as the process may use CPUs (cpu_budget.hpp), started on first use
// and kept for the rest of the run, taking tasks in the order they came and,
// with none queued, the tasks still untaken of a split that is running: so a
// split wakes only the workers that are idle, and one busy with a task of
// its own joins in as soon as it is done. Two such pools exist at most: one
// at the usual priority (start-up and export, where the caller waits) and
// one below it (the panel's new skies, made while the frames go on), since an
// unprivileged thread cannot raise its priority again once lowered. Builds on
// the C++ standard library's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

class WorkPool {
 public:
  // The pool of the usual priority, or (BACKGROUND) the one whose workers
  // yield to the frames.
  static WorkPool& shared(bool BACKGROUND);

  // Starts WORKERS threads, or as many as the system gives (see WORKERS()).
  explicit WorkPool(std::size_t WORKERS, int NICENESS = 0);
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;
  // Finishes the tasks already posted, then ends the workers.
  ~WorkPool();

  // TASK runs on a worker; in a pool that could start none, on the caller's
  // thread before POST returns. It must not throw: what it makes or fails it
  // hands over itself.
  void post(std::function<void()> TASK);

  // Runs TASK(0) .. TASK(COUNT - 1) on the calling thread and on whichever
  // workers are or come free meanwhile, and returns when all have returned, throwing
  // again the first exception a task threw. The caller may be a worker of
  // this pool: it takes tasks itself and only waits for those already running
  // elsewhere, so nothing waits for a worker that is waiting too.
  void split(std::int32_t COUNT, const std::function<void(std::int32_t)>& TASK);

  // The workers it has: fewer than asked when the system refused threads.
  std::size_t workers() const { return threads_.size(); }

 private:
  struct Batch;
  void work(int niceness);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::shared_ptr<Batch>> open_;  // splits with tasks not yet taken
  std::size_t idle_ = 0;  // workers asleep, waiting for work
  std::atomic<std::uint64_t> posted_{0};  // tasks and splits posted so far
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace app
