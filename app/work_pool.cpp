// The shared worker threads (see work_pool.hpp).
#include "app/work_pool.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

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
