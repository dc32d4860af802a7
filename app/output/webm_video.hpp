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

struct WEBMSETTINGS {
  std::int32_t WIDTH = 0, HEIGHT = 0;  // even sizes are kept; an odd one loses its last column or row
  std::int32_t FPS = 30;
};

class WEBMVIDEO {
 public:
  WEBMVIDEO(std::string PATH, const WEBMSETTINGS& SETTINGS);
  // A video not finished is abandoned: its temporary file is removed.
  ~WEBMVIDEO();
  WEBMVIDEO(const WEBMVIDEO&) = delete;
  WEBMVIDEO& operator=(const WEBMVIDEO&) = delete;

  // Makes the temporary file, the encoder and the muxer; "" or what went wrong.
  std::string OPEN();
  // One frame: WIDTH x HEIGHT pixels in ORDER, rows from the bottom. "" or what went wrong.
  std::string ADD(const std::uint8_t* PIXELS, PIXELORDER ORDER = PIXELORDER::RGB);
  // Encodes what the encoder holds, completes the file and gives it its name.
  // A video with no frame leaves no file (and says so).
  std::string FINISH();

 private:
  struct State;
  std::string path_;
  WEBMSETTINGS settings_;
  std::unique_ptr<State> state_;
};

}  // namespace app
