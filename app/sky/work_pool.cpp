// SPDX-License-Identifier: MIT
// The shared worker threads (see work_pool.hpp).
#include "app/sky/work_pool.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>

#include "app/sky/cpu_budget.hpp"

namespace app {

namespace {
// The panel's workers: on Linux a thread's niceness is its own, so the
// driver's rasterising threads keep the cores while these wait.
constexpr int BACKGROUND_NICENESS = 10;

std::size_t core_count() { return usable_cpus(); }

// How long a thread left without work watches for more before it sleeps.
// A picture's steps come one after the other with little between them, and
// waking a sleeping thread costs tens of microseconds (on a virtual machine
// more), as much as a small step takes; the watch is short enough that it
// costs nothing worth counting when no work comes.
constexpr auto WATCH = std::chrono::microseconds(60);

// Waits up to WATCH for DONE() to hold; true when it did.
template <class Done>
bool watch_for(Done done) {
  const auto until = std::chrono::steady_clock::now() + WATCH;
  for (int polls = 0;; ++polls) {
    if (done()) return true;
    if ((polls & 15) == 15 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}
}  // namespace

// The tasks of one SPLIT, taken one by one by whoever comes first. A helper
// that comes after the last was taken touches nothing but the counter.
struct WorkPool::Batch {
  std::int32_t count = 0;
  const std::function<void(std::int32_t)>* task = nullptr;
  std::atomic<std::int32_t> next{0}, left{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;

  bool taken() const { return next.load(std::memory_order_relaxed) >= count; }

  void take() {
    for (;;) {
      const std::int32_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        (*task)(i);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
      }
      if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard lock(mutex);
        finished.notify_all();
      }
    }
  }
};

WorkPool& WorkPool::shared(bool BACKGROUND) {
  if (BACKGROUND) {
    static WorkPool background(core_count(), BACKGROUND_NICENESS);
    return background;
  }
  static WorkPool plain(core_count());
  return plain;
}

WorkPool::WorkPool(std::size_t WORKERS, int NICENESS) {
  threads_.reserve(WORKERS);
  for (std::size_t i = 0; i < WORKERS; ++i) {
    try {
      threads_.emplace_back([this, NICENESS] { work(NICENESS); });
    } catch (const std::system_error&) {
      // The system gives no more threads (too little memory for their
      // stacks, a limit on processes): the pool works with those it has,
      // and with none the callers' threads do all the work.
      break;
    }
  }
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkPool::post(std::function<void()> TASK) {
  if (threads_.empty()) {
    TASK();
    return;
  }
  bool idle;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(TASK));
    posted_.fetch_add(1, std::memory_order_release);
    idle = idle_ > 0;
  }
  if (idle) wake_.notify_one();
}

void WorkPool::split(std::int32_t COUNT, const std::function<void(std::int32_t)>& TASK) {
  if (COUNT <= 0) return;
  auto batch = std::make_shared<Batch>();
  batch->count = COUNT;
  batch->task = &TASK;
  batch->left = COUNT;
  // Open to any worker that comes free while the bands last: one busy with
  // a task of its own looks in when it is done, so only the idle are woken.
  std::size_t wake = 0;
  if (COUNT > 1) {
    std::lock_guard lock(mutex_);
    open_.push_back(batch);
    posted_.fetch_add(1, std::memory_order_release);
    wake = std::min(static_cast<std::size_t>(COUNT - 1), idle_);
  }
  for (std::size_t i = 0; i < wake; ++i) wake_.notify_one();
  batch->take();
  if (COUNT > 1) {
    std::lock_guard lock(mutex_);
    std::erase(open_, batch);
  }
  const auto all_done = [&] { return batch->left.load(std::memory_order_acquire) == 0; };
  if (!watch_for(all_done)) {
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, all_done);
  }
  if (batch->error) std::rethrow_exception(batch->error);
}

void WorkPool::work(int niceness) {
  if (niceness != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
  for (;;) {
    std::function<void()> task;
    std::shared_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (!tasks_.empty()) {
          task = std::move(tasks_.front());
          tasks_.pop_front();
          break;
        }
        std::erase_if(open_, [](const std::shared_ptr<Batch>& b) { return b->taken(); });
        if (!open_.empty()) {
          batch = open_.front();
          break;
        }
        if (ending_) return;
        // Watched outside the lock, and counted idle only once asleep, so
        // that a split wakes none of the watching.
        const std::uint64_t seen = posted_.load(std::memory_order_relaxed);
        lock.unlock();
        watch_for([&] { return posted_.load(std::memory_order_acquire) != seen; });
        lock.lock();
        if (posted_.load(std::memory_order_relaxed) != seen || ending_) continue;
        ++idle_;
        wake_.wait(lock);
        --idle_;
      }
    }
    if (task)
      task();
    else
      batch->take();
  }
}

}  // namespace app
