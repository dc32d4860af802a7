// SPDX-License-Identifier: MIT
// Recording the frames of a run: as one animated WebP file or as numbered PNG
// files in a folder. The drawing thread hands each read-back frame over a
// bounded queue to worker threads, as many as the frames need up to the
// record's ENCODERS, each encoding a frame of its own; the frames go into the
// output strictly in their order, so drawing and encoding overlap, the output
// is the same as one worker's, and memory stays the same for a record of any
// length: a frame's buffer comes back only once the frame after it is
// written, so the frames held, encoded or not, never outnumber the queue's
// buffers.
// Builds on the frame queue, the WebP animation writer, the WebM video writer
// and the PNG writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/output/frame_queue.hpp"

namespace app {

// What a --record path names: FILE.webp or FILE.webm (any case), a folder
// (ending in '/'), or neither (an unknown kind of output).
enum class RecordKind { UNKNOWN, WEBP, WEBM, FOLDER };
RecordKind record_kind_of(const std::string& PATH);

// The quality of a WebP record without --quality or --lossless, chosen by
// measurement (tools/record_quality.cpp; see docs/usage.md).
inline constexpr std::int32_t DEFAULT_RECORD_QUALITY = 70;

struct RecordSettings {
  std::string path;
  std::int32_t width = 0, height = 0;
  std::int32_t quality = -1;  // WebP only: -1 lossless, else lossy at 0..100
  std::int32_t fps = 30;  // WebP and WebM: the frame delay is 1/FPS s
  // The most worker threads encoding frames at once (1..MOST_ENCODERS); more
  // start only while frames wait for one.
  std::int32_t encoders = 1;
};

inline constexpr std::int32_t MOST_ENCODERS = 8;

// Whether the record can be written at PATH, checked before any window
// opens. A missing folder is not made yet: START makes it, and a record that
// writes no frame into it removes it again. "" or the reason.
std::string can_record(const std::string& PATH);

class Recorder {
 public:
  explicit Recorder(const RecordSettings& SETTINGS);
  // Stops the worker; a record not finished leaves no file under its name.
  // While a record is under way, a lost display finishes it with the frames
  // so far before the process ends.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Opens the output and starts the worker; "" or what went wrong.
  std::string start();
  // Drawing side: an empty buffer for the next frame (waits while all are
  // in use); nullopt once the worker has failed.
  std::optional<FramePixels> buffer();
  // The pixel order the frames are best read back in: the one the output
  // takes without converting. Frames in RGB are taken as well.
  PixelOrder order() const;
  // Whether the frames' files carry a recipe (PNG files do, a WebP does not).
  bool takes_recipes() const;
  // Drawing side: a frame read into a buffer (WIDTH x HEIGHT in ORDER() or
  // RGB, rows from the bottom) with its recipe (taken on the drawing side, where the state
  // that drew it is), or a buffer left unused.
  void add(FramePixels FRAME, std::string RECIPE = {});
  void give_back(FramePixels FRAME);
  // Whether writing has failed (the run should end; FINISH says why).
  bool failed() const { return failed_; }
  // Frames handed in and frames written so far.
  std::int64_t added() const { return added_; }
  std::int64_t written() const { return written_; }
  // The frame buffers there are (the most frames a record holds at once),
  // the most frames the workers held at once (encoding, encoded and waiting
  // for their turn, or the last written, which the next is compared with),
  // and the workers started so far.
  std::size_t buffers() const { return buffers_; }
  std::size_t most_held() const;
  std::size_t started() const;
  // Writes the frames still queued and completes the output; "" or what
  // went wrong (then no file is left under the record's name, or the message
  // says which frames were kept: a WebP record that reached the 4 GiB such a
  // file holds is completed with the frames that fit).
  std::string finish();

 private:
  class Sink;
  template <class Encoder>
  class EncoderSink;
  class WebmSink;
  class FolderSink;
  struct Slot;
  void work();
  void hand_in(std::int64_t index, std::unique_ptr<Slot> slot);
  void start_worker();
  void end_workers();

  RecordSettings settings_;
  std::size_t encoders_;  // the most workers
  std::size_t buffers_;
  FrameQueue queue_;
  std::unique_ptr<Sink> sink_;
  std::atomic<bool> failed_{false};
  bool full_ = false;  // the output took no more frames: finished with those it has
  std::atomic<std::int64_t> written_{0};
  std::int64_t added_ = 0;
  // Held while a worker takes the next frame, so that frames are numbered in
  // the order they came.
  std::mutex take_mutex_;
  mutable std::mutex mutex_;  // for those below
  std::string error_;
  std::deque<std::string> recipes_;  // of the frames queued, in the same order
  std::vector<std::thread> workers_;
  std::size_t started_ = 0;
  bool ending_ = false;  // no more workers start
  std::int64_t taken_ = 0;  // frames taken by the workers
  // The frame taken last, which the next is compared with: its buffer comes
  // back only once the frame after it is written.
  const std::uint8_t* last_taken_ = nullptr;
  std::size_t last_taken_size_ = 0;
  std::map<std::int64_t, std::unique_ptr<Slot>> ready_;  // encoded, waiting for their turn
  bool writing_ = false;  // a worker is putting frames out
  std::optional<FramePixels> last_written_;
  std::size_t held_ = 0, most_held_ = 0;
};

}  // namespace app
