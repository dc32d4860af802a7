// SPDX-License-Identifier: MIT
// The hand-over of read-back frames from the drawing thread to the thread
// that encodes them: a fixed set of pixel buffers that circle between the two,
// so that a record of any length holds at most that many frames in memory and
// the drawing waits, instead of piling frames up, when the encoder lags.
// Builds on the standard library's mutex and condition variable.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace app {

using FramePixels = std::vector<std::uint8_t>;

// How a read-back frame's pixels lie, rows from the bottom as GL gives them:
// 3 bytes R, G, B a pixel, or 4 bytes B, G, R and one unused (the order the
// driver keeps its own pixels in, which it hands over without converting).
enum class PixelOrder { RGB, BGRX };
constexpr std::size_t pixel_bytes(PixelOrder ORDER) { return ORDER == PixelOrder::RGB ? 3 : 4; }

class FrameQueue {
 public:
  // BUFFERS pixel buffers in all (at least 1).
  explicit FrameQueue(std::size_t BUFFERS);

  // Drawing side: an empty buffer to read a frame into (its capacity kept
  // from earlier use: the buffer given back last, so that those never needed
  // at once are never filled), waiting while every buffer is in use; nullopt
  // once the queue is closed.
  std::optional<FramePixels> take_empty();
  // Drawing side: a filled buffer for the encoder, or an unused one back.
  void push_full(FramePixels FRAME);
  void give_back(FramePixels FRAME);

  // Encoding side: the next frame, waiting for it; nullopt when the queue
  // is closed and every frame pushed has been taken.
  std::optional<FramePixels> take_full();
  // Encoding side: a buffer done with, for the drawing side to fill again.
  void recycle(FramePixels FRAME);

  // No more frames will come (the encoder still gets those queued); and
  // take_empty no longer waits. Either side may call it, more than once.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FramePixels> empty_, full_;
  bool closed_ = false;
};

}  // namespace app
