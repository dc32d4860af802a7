// SPDX-License-Identifier: MIT
// The progress line on a terminal's stderr (see progress.hpp).
#include "app/output/progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <system_error>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(250);

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

// isatty is asked once, here. last_draw_ copies start_, which works because start_ is declared
// before it.
ProgressLine::ProgressLine(std::string WHAT, std::string UNIT, std::int64_t TOTAL, std::chrono::milliseconds AFTER)
    : what_(std::move(WHAT)),
      unit_(std::move(UNIT)),
      total_(TOTAL),
      after_(AFTER),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      last_draw_(start_) {}

// Reached without end(), as on an early return, the line closes with the last count given to
// update().
ProgressLine::~ProgressLine() {
  if (shown_ && !ended_) end(last_done_);
}

// 120 of 400 frames after 4 s give a rate of 30.0 fps and 280 / 30, rounded to 9 s left.
std::string ProgressLine::text(const std::string& WHAT, const std::string& UNIT, std::int64_t DONE,
                               std::int64_t TOTAL, double SECONDS) {
  std::string text = WHAT + ": " + std::to_string(DONE);
  if (TOTAL > 0) text += " of " + std::to_string(TOTAL);
  text += " " + UNIT;
  const double rate = SECONDS > 0.0 ? static_cast<double>(DONE) / SECONDS : 0.0;
  // A rate says something for many quick steps (frames), not for a few long ones.
  if (UNIT == "frames") {
    char figure[32];
    std::snprintf(figure, sizeof figure, ", %.1f fps", rate);
    text += figure;
  }
  // With no step done there is no rate to divide by, so the time spent stands in for the time
  // left.
  if (TOTAL > 0 && DONE < TOTAL) {
    if (DONE > 0 && rate > 0.0)
      text += ", " + std::to_string(std::llround(static_cast<double>(TOTAL - DONE) / rate)) + " s left";
    else
      text += ", " + std::to_string(std::llround(SECONDS)) + " s so far";
  }
  return text;
}

void ProgressLine::draw(const std::string& text) {
  // "\r" back to the line's start; "\033[K" clears what a longer line left.
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
  last_draw_ = Clock::now();
}

double ProgressLine::seconds() const { return seconds_between(start_, Clock::now()); }

// The first draw waits only for after_; later ones also keep REDRAW_EVERY apart.
bool ProgressLine::due() const {
  if (!terminal_ || ended_) return false;
  const Clock::time_point now = Clock::now();
  if (now - start_ < after_) return false;
  return !shown_ || now - last_draw_ >= REDRAW_EVERY;
}

void ProgressLine::update(std::int64_t DONE) {
  // Kept even when nothing is drawn, since the destructor needs the newest count.
  last_done_ = DONE;
  if (due()) draw(text(what_, unit_, DONE, total_, seconds()));
}

void ProgressLine::update_text(const std::string& TEXT_) {
  if (due()) draw(TEXT_);
}

void ProgressLine::end(std::int64_t DONE) {
  last_done_ = DONE;
  end_text(text(what_, unit_, DONE, total_, seconds()));
}

void ProgressLine::end_text(const std::string& TEXT_) {
  if (!terminal_ || ended_) return;
  // Set before the test of after_, so that quick work stays silent and no later update can draw.
  ended_ = true;
  if (!shown_ && Clock::now() - start_ < after_) return;
  // Drawn without asking due(), so the last figures show even just after a redraw.
  draw(TEXT_);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

ProgressTicker::ProgressTicker(std::function<std::string(double SECONDS)> TEXT, std::chrono::milliseconds AFTER)
    : text_(std::move(TEXT)), line_("", "", 0, AFTER) {
  try {
    // The thread uses text_ and line_, both declared before ticker_ and so already built. TEXT
    // runs on this thread while the work goes on.
    ticker_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        line_.update_text(text_(line_.seconds()));
        // Shorter than REDRAW_EVERY: draws come about every third pass, and the destructor waits
        // about 100 ms at most for the sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the work goes on without the moving line.
  }
}

ProgressTicker::~ProgressTicker() {
  if (ticker_.joinable()) {
    ticker_.request_stop();
    // ProgressLine has no lock, so the thread must be gone before the last line is drawn here.
    ticker_.join();
  }
  line_.end_text(text_(line_.seconds()));
}

}  // namespace app
