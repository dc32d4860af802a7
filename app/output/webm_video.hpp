// SPDX-License-Identifier: MIT
// WebM videos of any length written as the frames come: each frame turned
// into 4:2:0 YUV (BT.601, limited range, as players take it), encoded as VP9
// by libvpx in constant quality, and its packet written as a block of the
// WebM (Matroska) container: the EBML header, a segment with the one video
// track, clusters of blocks, each cluster starting at a key frame. The
// container is written here: Debian's libwebm holds only its parser, not its
// muxer, and libavformat's muxer would load some 150 libraries at every start.
// The file is made under a temporary name and takes its own name only when
// complete. Builds on libvpx, the output file sets (one file written bit by
// bit, seeked back for the segment's size) and the frame queue's pixel orders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/output/frame_queue.hpp"

namespace app {

struct WebmSettings {
  std::int32_t width = 0, height = 0;  // even sizes are kept; an odd one loses its last column or row
  std::int32_t fps = 30;
};

class WebmVideo {
 public:
  WebmVideo(std::string PATH, const WebmSettings& SETTINGS);
  // A video not finished is abandoned: its temporary file is removed.
  ~WebmVideo();
  WebmVideo(const WebmVideo&) = delete;
  WebmVideo& operator=(const WebmVideo&) = delete;

  // Makes the temporary file, the encoder and the muxer; "" or what went wrong.
  std::string open();
  // One frame: WIDTH x HEIGHT pixels in ORDER, rows from the bottom. "" or what went wrong.
  std::string add(const std::uint8_t* PIXELS, PixelOrder ORDER = PixelOrder::RGB);
  // Encodes what the encoder holds, completes the file and gives it its name.
  // A video with no frame leaves no file (and says so).
  std::string finish();

 private:
  struct State;
  std::string path_;
  WebmSettings settings_;
  std::unique_ptr<State> state_;
};

}  // namespace app
