// SPDX-License-Identifier: MIT
// The progress line of long outputs (a record, large exported clouds): on
// stderr, redrawn in place, with the steps done of all, the rate and the time
// left, and only when stderr is a terminal, so that logs and pipes get
// nothing. Builds on POSIX isatty and the steady clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace app {

class ProgressLine {
 public:
  // WHAT names the work ("recording"), UNIT its steps ("frames"); TOTAL 0:
  // not known in advance (no time left is shown). AFTER: how long the work
  // must have run before the line first shows, so that quick work stays quiet.
  ProgressLine(std::string WHAT, std::string UNIT, std::int64_t TOTAL,
               std::chrono::milliseconds AFTER = std::chrono::milliseconds(0));
  // Ends the line if one was shown.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // DONE steps are done; the line is redrawn at most a few times a second.
  void update(std::int64_t DONE);
  // The line with DONE as the last figures, and the cursor on a new line.
  void end(std::int64_t DONE);
  // The same two with a line of the caller's own (for work whose steps are
  // not one count); SECONDS() is how long the work has run.
  void update_text(const std::string& TEXT);
  void end_text(const std::string& TEXT);
  double seconds() const;

  // The line's text: "recording: 120 of 400 frames, 30.5 fps, 9 s left".
  static std::string text(const std::string& WHAT, const std::string& UNIT, std::int64_t DONE, std::int64_t TOTAL,
                          double SECONDS);

 private:
  void draw(const std::string& text);
  bool due() const;

  std::string what_, unit_;
  std::int64_t total_;
  std::chrono::milliseconds after_;
  bool terminal_;
  bool shown_ = false, ended_ = false;
  std::int64_t last_done_ = 0;
  std::chrono::steady_clock::time_point start_, last_draw_;
};

// A progress line for work of a few long steps, redrawn by a thread of its
// own so that the time shown moves on while a step runs: TEXT gives the
// line for the seconds the work has run. Ended, with TEXT's last line, when
// it goes.
class ProgressTicker {
 public:
  ProgressTicker(std::function<std::string(double SECONDS)> TEXT, std::chrono::milliseconds AFTER);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

 private:
  std::function<std::string(double)> text_;
  ProgressLine line_;
  std::jthread ticker_;
};

}  // namespace app
