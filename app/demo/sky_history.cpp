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
  SkyHandover job{app::TEXCLOUD};
  // Asked for and not on screen yet, oldest first, each with the tag the job
  // knows it by.
  struct Request {
    std::uint64_t tag;
    SkySettings sky;
    std::uint64_t gesture;
    bool back;  // asked for by Back: the sky it replaces is not remembered
  };
  std::deque<Request> asked;
  std::deque<SkySettings> before;  // skies before the one on screen, newest last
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

SkyParams params_of(const SkySettings& sky) { return params_of_sky(sky); }

void ask(const SkySettings& want, std::uint64_t gesture, bool back) {
  History& h = history();
  const std::uint64_t tag = h.next_tag++;
  h.job.start(params_of(want), tag);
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
    h.before.push_back(sky_settings);
    if (h.before.size() > HISTORY) h.before.pop_front();
  }
  h.shown_gesture = request.back ? 0 : request.gesture;
  const bool verbose = sky_settings.verbose;
  sky_settings = request.sky;
  sky_settings.verbose = verbose;
  h.failure.clear();
}

// The sky of tag FAILED could not be made: it, and those before it that were
// not made either, are asked for no more, and the sky on screen stays. The
// count of asks moves on, so that whatever follows the sky asked for (the
// panel's seed field) shows the sky on screen again unless a newer one waits.
void failed(const SkyHandover::Failure& failure) {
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
  if (evolve_rate <= 0.0f) return;
  SkySettings sky = sky_settings;
  if (loop_frame >= 0) {
    const std::int64_t next = (loop_frame + 1) % LOOP_LENGTH;
    sky.look.shape_time = shape_time_at(h.evolve_start + static_cast<double>(evolve_rate) * next / LOOP_LENGTH);
  } else {
    h.evolve_phase += static_cast<double>(evolve_rate) / LOOP_LENGTH;
    h.evolve_phase -= std::floor(h.evolve_phase);
    if (h.job.busy()) return;
    sky.look.shape_time = shape_time_at(h.evolve_phase);
  }
  h.evolve_making = sky.look.shape_time;
  h.job.start(params_of(sky), EVOLVE_TAG | h.next_tag++);
  if (loop_frame >= 0) {
    h.job.finish();
    h.shape_shown = h.evolve_making;
  }
}

}  // namespace

SkySettings wanted_sky() {
  const History& h = history();
  return h.asked.empty() ? sky_settings : h.asked.back().sky;
}

void ask_sky(const SkySettings& WANT, std::uint64_t GESTURE) { ask(WANT, GESTURE, false); }

SkySettings seeded_sky(SkySettings WANT, std::uint32_t SEED) {
  WANT.seeded = true;
  WANT.seed = SEED;
  for (std::int32_t i = 0; i <= 2; ++i) WANT.seeds[static_cast<std::size_t>(i)] = cloudgen::DERIVEDSEED(SEED, i);
  return WANT;
}

void ask_new_seed(const char* WHY) {
  const SkySettings want = seeded_sky(wanted_sky(), clock_seed());
  if (WHY && sky_settings.verbose) {
    std::fprintf(stderr, "clouds: seed %u (%s)\n", want.seed, WHY);
    std::fflush(stderr);
  }
  ask(want, 0, false);
}

std::uint64_t new_gesture() { return history().next_gesture++; }

bool can_go_back() { return !history().before.empty(); }

void go_back() {
  History& h = history();
  if (h.before.empty()) return;
  const SkySettings previous = h.before.back();
  h.before.pop_back();
  ask(previous, 0, true);
}

std::uint64_t sky_asks() { return history().asks; }

bool sky_busy() { return history().job.busy(); }

void start_skies() {
  History& h = history();
  h.evolve_start = h.evolve_phase = sky_settings.look.shape_time;
}

bool step_sky() {
  History& h = history();
  // The sky put in place in the frame before is the one this frame drew.
  if (h.shape_shown) sky_settings.look.shape_time = *h.shape_shown;
  h.shape_shown.reset();
  const bool done = h.job.step();
  if (const std::optional<SkyHandover::Failure> failure = h.job.take_failure()) failed(*failure);
  bool asked_shown = false;
  if (done) {
    if (h.job.done() & EVOLVE_TAG) {
      h.shape_shown = h.evolve_making;
    } else {
      shown(h.job.done());
      asked_shown = true;
    }
  }
  evolve();
  return asked_shown;
}

void finish_sky() {
  History& h = history();
  while (h.job.busy()) {
    h.job.finish();
    if (const std::optional<SkyHandover::Failure> failure = h.job.take_failure()) failed(*failure);
    if (!(h.job.done() & EVOLVE_TAG)) shown(h.job.done());
  }
}

const std::string& last_sky_failure() { return history().failure; }

void drop_skies() {
  History& h = history();
  h.job.drop();
  h.asked.clear();
  h.before.clear();
  h.shown_gesture = 0;
  h.failure.clear();
  h.shape_shown.reset();
}

}  // namespace app
