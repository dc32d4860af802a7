// SPDX-License-Identifier: MIT
// The skies asked for and the skies before (see sky_history.hpp).
#include "app/demo/sky_history.hpp"

#include <array>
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
  // reached, the start-up sky's (a loop's frames count from it), the
  // textures asked of the job anew at a shapes' time (oldest first, each
  // with its tag), and the time of the texture in view put in place for the
  // next frame.
  double evolve_phase = 0.0, evolve_start = 0.0;
  struct Remake {
    std::uint64_t tag;
    std::int32_t texture;
    float time;
  };
  std::deque<Remake> remakes;
  std::optional<float> shape_shown;
  // The shapes' time each texture on screen shows, known by the texture's
  // name: only the texture in view evolves, and one that comes into view is
  // made at the sky's time then. A texture of another name was made
  // elsewhere (at start-up) and is of the sky's time.
  struct MadeAt {
    std::uint32_t name = 0;
    float time = 0.0f;
  };
  std::array<MadeAt, 3> made_at{};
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

// The textures of PICTURES on screen now show the shapes of TIME.
void made_at(SkyPictureSet pictures, float time) {
  History& h = history();
  for (std::int32_t i = 0; i <= 2; ++i)
    if (has_sky_picture(pictures, static_cast<std::size_t>(i)))
      h.made_at[static_cast<std::size_t>(i)] = History::MadeAt{TEXCLOUD[i], time};
}

// Whether texture INDEX on screen shows the shapes of another time than TIME.
bool made_at_other_time(std::int32_t index, float time) {
  const History::MadeAt& made = history().made_at[static_cast<std::size_t>(index)];
  return made.name != 0 && made.name == TEXCLOUD[index] && made.time != time;
}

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
  made_at(ALL_SKY_PICTURES, request.sky.look.shape_time);
}

// The sky of tag FAILED could not be made: it, and those before it that were
// not made either, are asked for no more, and the sky on screen stays. The
// count of asks moves on, so that whatever follows the sky asked for (the
// panel's seed field) shows the sky on screen again unless a newer one waits.
// A texture made anew at a shapes' time that could not be made leaves the
// skies asked for as they are: its tags count apart from theirs.
void failed(const SkyHandover::Failure& failure) {
  History& h = history();
  if (failure.tag & EVOLVE_TAG) {
    while (!h.remakes.empty() && h.remakes.front().tag <= failure.tag) h.remakes.pop_front();
  } else {
    while (!h.asked.empty() && h.asked.front().tag <= failure.tag) h.asked.pop_front();
  }
  h.failure = failure.why;
  ++h.asks;
  std::fprintf(stderr, "clouds: %s; the sky on screen stays\n", failure.why.c_str());
  std::fflush(stderr);
}

// Asks the job for the texture in view anew with the shapes of TIME.
void remake_in_view(float time) {
  History& h = history();
  SkySettings sky = sky_settings;
  sky.look.shape_time = time;
  h.remakes.push_back(History::Remake{EVOLVE_TAG | h.next_tag++, SELMODE, time});
  h.job.start(params_of(sky), h.remakes.back().tag, only_sky_picture(SELMODE));
}

// Whether the texture in view may be asked for anew now: the job is free, or
// busy only with a texture that is out of view by now, which the one in view
// then replaces unless it is already being handed over.
bool may_remake_in_view() {
  const History& h = history();
  if (!h.job.busy()) return true;
  return h.asked.empty() && !h.remakes.empty() && h.remakes.back().texture != SELMODE;
}

// The job put what it made in place: true for a sky asked for, false for a
// texture made anew at the shapes' time, whose time becomes the sky's with
// the next frame if it is the one in view.
bool landed() {
  History& h = history();
  if (!(h.job.done() & EVOLVE_TAG)) {
    shown(h.job.done());
    return true;
  }
  // Those asked for before it were made no more.
  while (!h.remakes.empty() && h.remakes.front().tag < h.job.done()) h.remakes.pop_front();
  if (!h.remakes.empty() && h.remakes.front().tag == h.job.done()) {
    const History::Remake made = h.remakes.front();
    h.remakes.pop_front();
    made_at(only_sky_picture(made.texture), made.time);
    if (made.texture == SELMODE) h.shape_shown = made.time;
  }
  return false;
}

void finish_job() {
  History& h = history();
  while (h.job.busy()) {
    h.job.finish();
    if (const std::optional<SkyHandover::Failure> failure = h.job.take_failure()) failed(*failure);
    landed();
  }
}

// Evolving clouds: the texture in view made anew at the shapes' time as the
// frames go on, on the workers, and handed to GL as a new look is, whenever
// no other sky is in the making; the other two are made when they come into
// view. A loop's frame k takes its time exactly, made and handed over after
// frame k - 1, so that the shapes come back to the first frame's when the
// loop starts again.
void evolve() {
  History& h = history();
  if (evolve_rate <= 0.0f) {
    // Still shapes after evolving ones: a texture left behind while out of
    // view is made at the sky's time when it comes into view. The sky's time
    // is the one put in place for the next frame, if there is one: the time
    // on screen now would make the texture just put in place again at it,
    // and that one again at the newer time, frame after frame.
    const float time = h.shape_shown.value_or(sky_settings.look.shape_time);
    if (may_remake_in_view() && made_at_other_time(SELMODE, time)) remake_in_view(time);
    return;
  }
  if (loop_frame >= 0) {
    const std::int64_t next = (loop_frame + 1) % LOOP_LENGTH;
    // A sky asked for goes first: the texture in view is made from it.
    finish_job();
    remake_in_view(shape_time_at(h.evolve_start + static_cast<double>(evolve_rate) * next / LOOP_LENGTH));
    finish_job();
    return;
  }
  h.evolve_phase += static_cast<double>(evolve_rate) / LOOP_LENGTH;
  h.evolve_phase -= std::floor(h.evolve_phase);
  if (may_remake_in_view()) remake_in_view(shape_time_at(h.evolve_phase));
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

bool sky_handing_over() { return history().job.handing_over(); }

void start_skies() {
  History& h = history();
  h.evolve_start = h.evolve_phase = sky_settings.look.shape_time;
  made_at(ALL_SKY_PICTURES, sky_settings.look.shape_time);
}

bool step_sky() {
  History& h = history();
  // The sky put in place in the frame before is the one this frame drew.
  if (h.shape_shown) sky_settings.look.shape_time = *h.shape_shown;
  h.shape_shown.reset();
  const bool done = h.job.step();
  if (const std::optional<SkyHandover::Failure> failure = h.job.take_failure()) failed(*failure);
  const bool asked_shown = done && landed();
  evolve();
  return asked_shown;
}

void finish_sky() {
  History& h = history();
  finish_job();
  if (h.shape_shown) sky_settings.look.shape_time = *h.shape_shown;
  h.shape_shown.reset();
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
  h.remakes.clear();
  h.made_at = {};
}

}  // namespace app
