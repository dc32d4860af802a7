// The shared worker threads (see work_pool.hpp).
#include "app/work_pool.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace app {

namespace {
// The panel's workers: on Linux a thread's niceness is its own, so the
// driver's rasterising threads keep the cores while these wait.
constexpr int BACKGROUND_NICENESS = 10;

std::size_t core_count() { return std::max(1u, std::thread::hardware_concurrency()); }
}  // namespace

WORKPOOL& WORKPOOL::SHARED(bool BACKGROUND) {
  if (BACKGROUND) {
    static WORKPOOL background(core_count(), BACKGROUND_NICENESS);
    return background;
  }
  static WORKPOOL plain(core_count());
  return plain;
}

WORKPOOL::WORKPOOL(std::size_t WORKERS, int NICENESS) {
  threads_.reserve(WORKERS);
  for (std::size_t i = 0; i < WORKERS; ++i) threads_.emplace_back([this, NICENESS] { work(NICENESS); });
}

WORKPOOL::~WORKPOOL() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WORKPOOL::POST(std::function<void()> TASK) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(TASK));
  }
  wake_.notify_one();
}

namespace {

// The tasks of one SPLIT, taken one by one by whoever comes first. A helper
// that comes after the last was taken touches nothing but the counter.
struct Batch {
  std::int32_t count = 0;
  const std::function<void(std::int32_t)>* task = nullptr;
  std::atomic<std::int32_t> next{0}, left{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;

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

}  // namespace

void WORKPOOL::SPLIT(std::int32_t COUNT, const std::function<void(std::int32_t)>& TASK) {
  if (COUNT <= 0) return;
  auto batch = std::make_shared<Batch>();
  batch->count = COUNT;
  batch->task = &TASK;
  batch->left = COUNT;
  const std::size_t helpers = std::min(static_cast<std::size_t>(COUNT - 1), threads_.size());
  for (std::size_t i = 0; i < helpers; ++i) POST([batch] { batch->take(); });
  batch->take();
  std::unique_lock lock(batch->mutex);
  batch->finished.wait(lock, [&] { return batch->left.load(std::memory_order_acquire) == 0; });
  if (batch->error) std::rethrow_exception(batch->error);
}

void WORKPOOL::work(int niceness) {
  if (niceness != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness);
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace app
