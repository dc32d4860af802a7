// The progress line on a terminal's stderr (see progress.hpp).
#include "app/progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(250);

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

PROGRESSLINE::PROGRESSLINE(std::string WHAT, std::string UNIT, std::int64_t TOTAL, std::chrono::milliseconds AFTER)
    : what_(std::move(WHAT)),
      unit_(std::move(UNIT)),
      total_(TOTAL),
      after_(AFTER),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      last_draw_(start_) {}

PROGRESSLINE::~PROGRESSLINE() {
  if (shown_ && !ended_) END(last_done_);
}

std::string PROGRESSLINE::TEXT(const std::string& WHAT, const std::string& UNIT, std::int64_t DONE,
                               std::int64_t TOTAL, double SECONDS) {
  char line[160];
  const double rate = SECONDS > 0.0 ? static_cast<double>(DONE) / SECONDS : 0.0;
  const std::string unit_rate = UNIT == "frames" ? "fps" : UNIT + "/s";
  int n = TOTAL > 0 ? std::snprintf(line, sizeof line, "%s: %lld of %lld %s, %.1f %s", WHAT.c_str(),
                                    static_cast<long long>(DONE), static_cast<long long>(TOTAL), UNIT.c_str(),
                                    rate, unit_rate.c_str())
                    : std::snprintf(line, sizeof line, "%s: %lld %s, %.1f %s", WHAT.c_str(),
                                    static_cast<long long>(DONE), UNIT.c_str(), rate, unit_rate.c_str());
  std::string text(line, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (TOTAL > 0 && DONE < TOTAL) {
    if (rate > 0.0)
      text += ", " + std::to_string(std::llround(static_cast<double>(TOTAL - DONE) / rate)) + " s left";
    else
      text += ", time left not known yet";
  }
  return text;
}

void PROGRESSLINE::draw(std::int64_t done) {
  const Clock::time_point now = Clock::now();
  // "\r" back to the line's start; "\033[K" clears what a longer line left.
  std::fprintf(stderr, "\r%s\033[K", TEXT(what_, unit_, done, total_, seconds_between(start_, now)).c_str());
  std::fflush(stderr);
  shown_ = true;
  last_draw_ = now;
}

void PROGRESSLINE::UPDATE(std::int64_t DONE) {
  last_done_ = DONE;
  if (!terminal_ || ended_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < after_) return;
  if (shown_ && now - last_draw_ < REDRAW_EVERY) return;
  draw(DONE);
}

void PROGRESSLINE::END(std::int64_t DONE) {
  last_done_ = DONE;
  if (!terminal_ || ended_) return;
  ended_ = true;
  if (!shown_ && Clock::now() - start_ < after_) return;
  draw(DONE);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace app
