// Recording the frames of a run: as one animated WebP file or as numbered PNG
// files in a folder. The drawing thread hands each read-back frame over a
// bounded queue to a worker thread that encodes and writes it, so drawing and
// encoding overlap and memory stays the same for a record of any length.
// Builds on the frame queue, the WebP animation writer, the WebM video writer
// and the PNG writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/output/frame_queue.hpp"

namespace app {

// What a --record path names: FILE.webp or FILE.webm (any case), a folder
// (ending in '/'), or neither (an unknown kind of output).
enum class RECORDKIND { UNKNOWN, WEBP, WEBM, FOLDER };
RECORDKIND RECORDKINDOF(const std::string& PATH);

// The quality of a WebP record without --quality or --lossless, chosen by
// measurement (tools/record_quality.cpp; see docs/usage.md).
inline constexpr std::int32_t DEFAULTRECORDQUALITY = 70;

struct RECORDSETTINGS {
  std::string PATH;
  std::int32_t WIDTH = 0, HEIGHT = 0;
  std::int32_t QUALITY = -1;  // WebP only: -1 lossless, else lossy at 0..100
  std::int32_t FPS = 30;      // WebP and WebM: the frame delay is 1/FPS s
};

// Whether the record can be written at PATH, checked before any window
// opens; a missing folder is made. "" or the reason.
std::string CANRECORD(const std::string& PATH);

class RECORDER {
 public:
  explicit RECORDER(const RECORDSETTINGS& SETTINGS);
  // Stops the worker; a record not finished leaves no file under its name.
  ~RECORDER();
  RECORDER(const RECORDER&) = delete;
  RECORDER& operator=(const RECORDER&) = delete;

  // Opens the output and starts the worker; "" or what went wrong.
  std::string START();
  // Drawing side: an empty buffer for the next frame (waits while all are
  // in use); nullopt once the worker has failed.
  std::optional<FRAMEPIXELS> BUFFER();
  // The pixel order the frames are best read back in: the one the output
  // takes without converting. Frames in RGB are taken as well.
  PIXELORDER ORDER() const;
  // Whether the frames' files carry a recipe (PNG files do, a WebP does not).
  bool TAKESRECIPES() const;
  // Drawing side: a frame read into a buffer (WIDTH x HEIGHT in ORDER() or
  // RGB, rows from the bottom) with its recipe (taken on the drawing side, where the state
  // that drew it is), or a buffer left unused.
  void ADD(FRAMEPIXELS FRAME, std::string RECIPE = {});
  void GIVEBACK(FRAMEPIXELS FRAME);
  // Whether writing has failed (the run should end; FINISH says why).
  bool FAILED() const { return failed_; }
  // Frames handed in and frames written so far.
  std::int64_t ADDED() const { return added_; }
  std::int64_t WRITTEN() const { return written_; }
  // Writes the frames still queued and completes the output; "" or what
  // went wrong (then no file is left under the record's name).
  std::string FINISH();

 private:
  class Sink;
  template <class Encoder>
  class EncoderSink;
  class FolderSink;
  void work();

  RECORDSETTINGS settings_;
  FRAMEQUEUE queue_;
  std::unique_ptr<Sink> sink_;
  std::thread worker_;
  std::atomic<bool> failed_{false};
  std::atomic<std::int64_t> written_{0};
  std::int64_t added_ = 0;
  std::mutex mutex_;  // for the two below
  std::string error_;
  std::deque<std::string> recipes_;  // of the frames queued, in the same order
};

}  // namespace app
