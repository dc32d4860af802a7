// SPDX-License-Identifier: MIT
// The bounded hand-over of frames between drawing and encoding (see frame_queue.hpp).
#include "app/output/frame_queue.hpp"

#include <utility>

namespace app {

FRAMEQUEUE::FRAMEQUEUE(std::size_t BUFFERS) { empty_.resize(BUFFERS == 0 ? 1 : BUFFERS); }

std::optional<FRAMEPIXELS> FRAMEQUEUE::TAKEEMPTY() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !empty_.empty(); });
  if (closed_) return std::nullopt;
  // The buffer given back last: those a record needs no more of stay unfilled.
  FRAMEPIXELS frame = std::move(empty_.back());
  empty_.pop_back();
  frame.clear();
  return frame;
}

void FRAMEQUEUE::PUSHFULL(FRAMEPIXELS FRAME) {
  {
    const std::lock_guard lock(mutex_);
    full_.push_back(std::move(FRAME));
  }
  changed_.notify_all();
}

void FRAMEQUEUE::GIVEBACK(FRAMEPIXELS FRAME) { RECYCLE(std::move(FRAME)); }

std::optional<FRAMEPIXELS> FRAMEQUEUE::TAKEFULL() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !full_.empty(); });
  if (full_.empty()) return std::nullopt;
  FRAMEPIXELS frame = std::move(full_.front());
  full_.pop_front();
  return frame;
}

void FRAMEQUEUE::RECYCLE(FRAMEPIXELS FRAME) {
  {
    const std::lock_guard lock(mutex_);
    empty_.push_back(std::move(FRAME));
  }
  changed_.notify_all();
}

void FRAMEQUEUE::CLOSE() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace app
