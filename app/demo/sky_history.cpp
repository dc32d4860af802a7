// SPDX-License-Identifier: MIT
// The skies asked for and the skies before (see sky_history.hpp).
#include "app/demo/sky_history.hpp"

#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/sky/sky_handover.hpp"

namespace app {

namespace {

constexpr std::size_t HISTORY = 64;  // skies that Back can return to

struct History {
  SKYHANDOVER job{app::TEXCLOUD};
  // Asked for and not on screen yet, oldest first, each with the tag the job
  // knows it by.
  struct Request {
    std::uint64_t tag;
    SKYSETTINGS sky;
    std::uint64_t gesture;
    bool back;  // asked for by Back: the sky it replaces is not remembered
  };
  std::deque<Request> asked;
  std::deque<SKYSETTINGS> before;  // skies before the one on screen, newest last
  std::uint64_t next_tag = 1, next_gesture = 1, asks = 0;
  std::uint64_t shown_gesture = 0;  // the gesture that asked for the sky on screen
  std::string failure;  // why the last sky asked for is not there, or ""
  // Evolving clouds (EVOLVE > 0): the shapes' time the running frames have
  // reached, the start-up sky's (a loop's frames count from it), the time of
  // the sky the job makes, and that of one put in place for the next frame.
  double evolve_phase = 0.0, evolve_start = 0.0;
  float evolve_making = 0.0f;
  std::optional<float> shape_shown;
};

// The tags of the skies an evolving sky's shapes ask for: they are no step of
// the history and no sky asked for, only the one on screen at a later time.
constexpr std::uint64_t EVOLVE_TAG = std::uint64_t{1} << 63;

History& history() {
  static History h;
  return h;
}

// A point on the shapes' closed path, 0 to below 1.
float shape_time_at(double phase) {
  const auto t = static_cast<float>(phase - std::floor(phase));
  return t < 1.0f ? t : 0.0f;
}

SKYPARAMS params_of(const SKYSETTINGS& sky) { return PARAMSOFSKY(sky); }

void ask(const SKYSETTINGS& want, std::uint64_t gesture, bool back) {
  History& h = history();
  const std::uint64_t tag = h.next_tag++;
  h.job.START(params_of(want), tag);
  h.asked.push_back(History::Request{tag, want, gesture, back});
  ++h.asks;
}

// The job put the sky of tag DONE on screen: it becomes SKY. The one it
// replaces is remembered for Back, unless Back asked for this one or it came
// from the same gesture as this one.
void shown(std::uint64_t done) {
  History& h = history();
  while (!h.asked.empty() && h.asked.front().tag != done) h.asked.pop_front();  // made no more
  if (h.asked.empty()) return;
  const History::Request request = h.asked.front();
  h.asked.pop_front();
  const bool same_gesture = request.gesture != 0 && request.gesture == h.shown_gesture;
  if (!request.back && !same_gesture) {
    h.before.push_back(SKY);
    if (h.before.size() > HISTORY) h.before.pop_front();
  }
  h.shown_gesture = request.back ? 0 : request.gesture;
  const bool verbose = SKY.VERBOSE;
  SKY = request.sky;
  SKY.VERBOSE = verbose;
  h.failure.clear();
}

// The sky of tag FAILED could not be made: it, and those before it that were
// not made either, are asked for no more, and the sky on screen stays. The
// count of asks moves on, so that whatever follows the sky asked for (the
// panel's seed field) shows the sky on screen again unless a newer one waits.
void failed(const SKYHANDOVER::Failure& failure) {
  History& h = history();
  while (!h.asked.empty() && h.asked.front().tag <= failure.tag) h.asked.pop_front();
  h.failure = failure.why;
  ++h.asks;
  std::fprintf(stderr, "clouds: %s; the sky on screen stays\n", failure.why.c_str());
  std::fflush(stderr);
}

// Evolving clouds: the sky on screen made anew at the shapes' time as the
// frames go on, on the workers, and handed to GL as a new look is, whenever
// no other sky is in the making. A loop's frame k takes its time exactly,
// made and handed over after frame k - 1, so that the shapes come back to the
// first frame's when the loop starts again.
void evolve() {
  History& h = history();
  if (EVOLVE <= 0.0f) return;
  SKYSETTINGS sky = SKY;
  if (LOOPFRAME >= 0) {
    const std::int64_t next = (LOOPFRAME + 1) % LOOPLENGTH;
    sky.LOOK.SHAPETIME = shape_time_at(h.evolve_start + static_cast<double>(EVOLVE) * next / LOOPLENGTH);
  } else {
    h.evolve_phase += static_cast<double>(EVOLVE) / LOOPLENGTH;
    h.evolve_phase -= std::floor(h.evolve_phase);
    if (h.job.BUSY()) return;
    sky.LOOK.SHAPETIME = shape_time_at(h.evolve_phase);
  }
  h.evolve_making = sky.LOOK.SHAPETIME;
  h.job.START(params_of(sky), EVOLVE_TAG | h.next_tag++);
  if (LOOPFRAME >= 0) {
    h.job.FINISH();
    h.shape_shown = h.evolve_making;
  }
}

}  // namespace

SKYSETTINGS WANTEDSKY() {
  const History& h = history();
  return h.asked.empty() ? SKY : h.asked.back().sky;
}

void ASKSKY(const SKYSETTINGS& WANT, std::uint64_t GESTURE) { ask(WANT, GESTURE, false); }

SKYSETTINGS SEEDEDSKY(SKYSETTINGS WANT, std::uint32_t SEED) {
  WANT.SEEDED = true;
  WANT.SEED = SEED;
  for (std::int32_t i = 0; i <= 2; ++i) WANT.SEEDS[static_cast<std::size_t>(i)] = cloudgen::DERIVEDSEED(SEED, i);
  return WANT;
}

void ASKNEWSEED(const char* WHY) {
  const SKYSETTINGS want = SEEDEDSKY(WANTEDSKY(), CLOCKSEED());
  if (WHY && SKY.VERBOSE) {
    std::fprintf(stderr, "clouds: seed %u (%s)\n", want.SEED, WHY);
    std::fflush(stderr);
  }
  ask(want, 0, false);
}

std::uint64_t NEWGESTURE() { return history().next_gesture++; }

bool CANGOBACK() { return !history().before.empty(); }

void GOBACK() {
  History& h = history();
  if (h.before.empty()) return;
  const SKYSETTINGS previous = h.before.back();
  h.before.pop_back();
  ask(previous, 0, true);
}

std::uint64_t SKYASKS() { return history().asks; }

bool SKYBUSY() { return history().job.BUSY(); }

void STARTSKIES() {
  History& h = history();
  h.evolve_start = h.evolve_phase = SKY.LOOK.SHAPETIME;
}

bool STEPSKY() {
  History& h = history();
  // The sky put in place in the frame before is the one this frame drew.
  if (h.shape_shown) SKY.LOOK.SHAPETIME = *h.shape_shown;
  h.shape_shown.reset();
  const bool done = h.job.STEP();
  if (const std::optional<SKYHANDOVER::Failure> failure = h.job.take_failure()) failed(*failure);
  bool asked_shown = false;
  if (done) {
    if (h.job.DONE() & EVOLVE_TAG) {
      h.shape_shown = h.evolve_making;
    } else {
      shown(h.job.DONE());
      asked_shown = true;
    }
  }
  evolve();
  return asked_shown;
}

void FINISHSKY() {
  History& h = history();
  while (h.job.BUSY()) {
    h.job.FINISH();
    if (const std::optional<SKYHANDOVER::Failure> failure = h.job.take_failure()) failed(*failure);
    if (!(h.job.DONE() & EVOLVE_TAG)) shown(h.job.DONE());
  }
}

const std::string& SKYFAILURE() { return history().failure; }

void DROPSKIES() {
  History& h = history();
  h.job.DROP();
  h.asked.clear();
  h.before.clear();
  h.shown_gesture = 0;
  h.failure.clear();
  h.shape_shown.reset();
}

}  // namespace app
