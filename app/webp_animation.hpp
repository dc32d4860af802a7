// Animated WebP files of any length written as the frames come. libwebp's
// animation encoder keeps every encoded frame in memory until the end, so it
// is handed a short run of frames at a time; each run's frames are taken out
// of its output (with libwebp's demuxer) and appended to the file, whose
// container header is completed when the record ends. The file is made under
// a temporary name and takes its own name only when complete.
// Builds on libwebp (encoder, animation encoder, demuxer) and the output file
// sets, whose one file is written bit by bit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace app {

class OUTPUTSET;

struct WEBPSETTINGS {
  std::int32_t WIDTH = 0, HEIGHT = 0;
  std::int32_t QUALITY = -1;  // -1: lossless; 0..100: lossy at that quality
  std::int32_t FPS = 30;      // frames per second the file plays at
};

class WEBPANIMATION {
 public:
  WEBPANIMATION(std::string PATH, const WEBPSETTINGS& SETTINGS);
  // An animation not finished is abandoned: its temporary file is removed.
  // (Out of line: OUTPUTSET is complete only there.)
  ~WEBPANIMATION();
  WEBPANIMATION(const WEBPANIMATION&) = delete;
  WEBPANIMATION& operator=(const WEBPANIMATION&) = delete;

  // Makes the temporary file and writes the header; "" or what went wrong.
  std::string OPEN();
  // One frame: WIDTH x HEIGHT RGB pixels, rows from the bottom (as read back
  // from GL). "" or what went wrong.
  std::string ADD(const std::uint8_t* RGB);
  // Writes what is left, completes the header and gives the file its name.
  // A record with no frame leaves no file (an animation needs one).
  std::string FINISH();
  std::int64_t FRAMES() const { return frames_; }

 private:
  struct Run;
  std::string start_run();
  std::string end_run();
  std::string write(const void* bytes, std::size_t size);
  void abandon();

  std::string path_;
  std::unique_ptr<OUTPUTSET> set_;
  WEBPSETTINGS settings_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<Run> run_;
  std::int64_t frames_ = 0;
  std::uint32_t flags_ = 0;  // the frames' features, for the container header
  std::uint64_t size_ = 0;   // bytes written so far
};

}  // namespace app
