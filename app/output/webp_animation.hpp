// SPDX-License-Identifier: MIT
// Animated WebP files of any length written as the frames come. Each frame is
// encoded on its own as a whole still picture (libwebp's encoder), on any
// thread and several at once, and its image chunks go into the file in their
// turn as one animation frame; the container header is completed when the
// record ends. Nothing is compared with the frame before, which the drifting
// clouds change nearly everywhere anyway, so a frame costs one encoding (none
// when it equals the one before) and frames encoded apart make the same file
// as frames encoded one after another. The file is
// made under a temporary name and takes its own name only when complete.
// Builds on libwebp (encoder, and the demuxer to find the image chunks in its
// output), the output file sets, whose one file is written bit by bit, and the
// frame queue's pixel orders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/output/frame_queue.hpp"

namespace app {

class OutputSet;

struct WebpSettings {
  std::int32_t width = 0, height = 0;
  std::int32_t quality = -1;  // -1: lossless; 0..100: lossy at that quality
  std::int32_t fps = 30;  // frames per second the file plays at
};

// One frame made ready for the file by ENCODE, waiting for its turn.
struct WebpFrame {
  std::vector<std::uint8_t> bytes;  // a whole WebP file of the one picture
  bool same = false;  // equal to the frame before: not encoded
};

class WebpAnimation {
 public:
  WebpAnimation(std::string PATH, const WebpSettings& SETTINGS);
  // An animation not finished is abandoned: its temporary file is removed.
  // (Out of line: OutputSet is complete only there.)
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  // Makes the temporary file and writes the header; "" or what went wrong.
  std::string open();
  // One frame made ready: WIDTH x HEIGHT pixels in ORDER, rows from the
  // bottom (as read back from GL), into OUT. PREVIOUS, when given, is the
  // frame before in the same order: a frame equal to it is not encoded but
  // marked SAME. ARGB is the caller's room for the converted pixels, kept from
  // frame to frame. It touches nothing of the file: any thread, several at
  // once. "" or what went wrong.
  std::string encode(const std::uint8_t* PIXELS, PixelOrder ORDER, const std::uint8_t* PREVIOUS, WebpFrame& OUT,
                     std::vector<std::uint32_t>& ARGB) const;
  // The frames ENCODE made, one after another in their order. "" or what
  // went wrong.
  std::string put(WebpFrame FRAME);
  // Writes what is left, completes the header and gives the file its name.
  // A record with no frame leaves no file (an animation needs one).
  std::string finish();
  std::int64_t frames() const { return frames_; }
  // Whether the file is as large as it can be: a WebP file holds at most
  // 4 GiB. The frame that would not fit and those after it are left out,
  // FRAMES() counts those kept, and FINISH completes the file with them.
  bool full() const { return full_; }

 private:
  std::string write_held();
  std::int64_t stamp(std::int64_t frame) const;
  std::string write(const void* bytes, std::size_t size);
  void abandon();

  std::string path_;
  std::unique_ptr<OutputSet> set_;
  WebpSettings settings_;
  std::FILE* file_ = nullptr;
  // The last frame encoded, written once the next different frame comes (or
  // the end): frames equal to it only lengthen its time, as libwebp's own
  // animations do, and cost no encoding.
  std::vector<std::uint8_t> held_;
  std::int64_t held_from_ = -1;  // its first frame; -1: none held
  std::int64_t frames_ = 0;
  std::uint32_t flags_ = 0;  // the frames' features, for the container header
  std::uint64_t size_ = 0;  // bytes written so far
  std::uint64_t most_;  // the most bytes the file may have
  bool full_ = false;
};

}  // namespace app
