// SPDX-License-Identifier: MIT
// The bounded hand-over of frames between drawing and encoding (see frame_queue.hpp).
#include "app/output/frame_queue.hpp"

#include <utility>

namespace app {

FrameQueue::FrameQueue(std::size_t BUFFERS) { empty_.resize(BUFFERS == 0 ? 1 : BUFFERS); }

std::optional<FramePixels> FrameQueue::take_empty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !empty_.empty(); });
  if (closed_) return std::nullopt;
  // The buffer given back last: those a record needs no more of stay unfilled.
  FramePixels frame = std::move(empty_.back());
  empty_.pop_back();
  frame.clear();
  return frame;
}

void FrameQueue::push_full(FramePixels FRAME) {
  {
    const std::lock_guard lock(mutex_);
    full_.push_back(std::move(FRAME));
  }
  changed_.notify_all();
}

void FrameQueue::give_back(FramePixels FRAME) { recycle(std::move(FRAME)); }

std::optional<FramePixels> FrameQueue::take_full() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !full_.empty(); });
  if (full_.empty()) return std::nullopt;
  FramePixels frame = std::move(full_.front());
  full_.pop_front();
  return frame;
}

void FrameQueue::recycle(FramePixels FRAME) {
  {
    const std::lock_guard lock(mutex_);
    empty_.push_back(std::move(FRAME));
  }
  changed_.notify_all();
}

void FrameQueue::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace app
