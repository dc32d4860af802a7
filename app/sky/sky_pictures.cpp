// SPDX-License-Identifier: MIT
// A sky's three pictures made on the work pool (see sky_pictures.hpp).
#include "app/sky/sky_pictures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/output/png_file.hpp"
#include "app/sky/work_pool.hpp"

namespace app {

namespace {

// An exported picture is lit in bands of at least this many rows, at most this many bands.
constexpr std::int32_t LIGHT_BAND_ROWS = 64;
constexpr std::int32_t MOST_LIGHT_BANDS = 32;

// Freed picture buffers kept for the next sky's pictures. glibc gives a
// worker's heap back to the system once a few megabytes lie free at its top,
// as they do when two of a sky's pictures were made by one worker and both
// are let go: then each sky faulted its pictures' pages in afresh, costing as
// much as a third of making 1024 x 1024 pictures, where one thread making
// them one after the other reuses one buffer. Only a sky's worth (three) of
// small buffers are kept, so that large pictures still go back to the system.
constexpr std::size_t KEPT_BUFFERS = 3;
constexpr std::size_t KEPT_BYTES = std::size_t{32} << 20;

struct KeptBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// Set once the kept buffers are gone at exit: pictures freed later go
// straight back to the heap.
constinit std::atomic<bool> kept_closed{false};

struct KeptBuffers {
  std::mutex mutex;
  std::vector<KeptBuffer> buffers;
  std::size_t bytes = 0;
  ~KeptBuffers() { kept_closed = true; }
};

KeptBuffers& kept() {
  static KeptBuffers k;
  return k;
}

}  // namespace

std::uint8_t* take_picture_buffer(std::size_t BYTES) {
  if (!kept_closed) {
    KeptBuffers& k = kept();
    std::vector<KeptBuffer> stale;  // let go outside the lock
    std::lock_guard lock(k.mutex);
    for (auto it = k.buffers.begin(); it != k.buffers.end(); ++it) {
      if (it->size != BYTES) continue;
      std::uint8_t* at = it->bytes.release();
      k.bytes -= BYTES;
      k.buffers.erase(it);
      return at;
    }
    // None of this size: those kept are of another look's size.
    stale.swap(k.buffers);
    k.bytes = 0;
  }
  return new std::uint8_t[BYTES];
}

void give_back_picture_buffer(std::uint8_t* AT, std::size_t BYTES) noexcept {
  std::unique_ptr<std::uint8_t[]> bytes(AT);
  if (!bytes || kept_closed) return;
  KeptBuffers& k = kept();
  std::lock_guard lock(k.mutex);
  if (k.buffers.size() >= KEPT_BUFFERS || k.bytes + BYTES > KEPT_BYTES) return;
  try {
    k.buffers.push_back({std::move(bytes), BYTES});
    k.bytes += BYTES;
  } catch (...) {
    // No room to note it: it goes back to the heap.
  }
}

std::string no_memory_for_clouds(std::int32_t size) {
  return NO_MEMORY_FOR_CLOUDS + std::to_string(size) + " x " + std::to_string(size);
}

struct SkyMaker::State {
  SkyParams params;
  std::optional<SkyEncoding> encoding;
  WorkPool* pool = nullptr;
  std::function<bool()> stopped;
  std::atomic<bool> stop_asked{false};

  bool stopping() const { return stop_asked.load(std::memory_order_relaxed) || (stopped && stopped()); }
  void stop_here() const {
    if (stopping()) throw SkyStopped();
  }

  struct Picture {
    SkyPicture pixels;
    PngPicture png;
    std::vector<PngPart> parts;
    std::vector<std::exception_ptr> part_failures;  // each written by its own part's task alone
    std::atomic<std::int32_t> parts_left{0};
    std::string file, error;
    std::exception_ptr failure;
    // What PROGRESS reads while the work goes on.
    std::atomic<std::int32_t> bands_done{0}, parts_count{0}, parts_done{0};
    std::atomic<bool> done{false};
  };
  std::array<Picture, 3> pictures;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> encoding_from_ns{-1};

  mutable std::mutex mutex;
  mutable std::condition_variable finished;
  std::int32_t left = 0;  // pictures asked for and not done yet

  void picture_done(Picture& p) {
    p.done = true;
    {
      std::lock_guard lock(mutex);
      --left;
    }
    finished.notify_all();
  }

  // Generates picture I, then (for files) hands its parts to the pool.
  static void generate(const std::shared_ptr<State>& s, std::size_t i) {
    Picture& p = s->pictures[i];
    try {
      // Each level's rows in bands, so that a worker left without a picture
      // of its own helps with one still in the making.
      // A stop is seen between bands: before each level and each band.
      const State* state = s.get();
      s->stop_here();
      p.pixels = SkyPicture(cloudgen::CLOUDBYTES(s->params[i].SIZE));
      cloudgen::CLOUDPIXELSBANDED(s->params[i], p.pixels,
                                  [state, &p](std::int32_t count, const std::function<void(std::int32_t)>& band) {
                                    state->stop_here();
                                    state->pool->split(count, [state, &band, &p](std::int32_t b) {
                                      state->stop_here();
                                      band(b);
                                      p.bands_done.fetch_add(1, std::memory_order_relaxed);
                                    });
                                  });
      if (s->encoding) s->stop_here();
    } catch (...) {
      p.failure = std::current_exception();
      s->picture_done(p);
      return;
    }
    if (!s->encoding) {
      s->picture_done(p);
      return;
    }
    if (s->encoding->light) {
      // Only alpha is read across rows, so bands of rows are lit at once.
      const std::int32_t side = s->params[i].SIZE;
      const std::int32_t bands = std::clamp(side / LIGHT_BAND_ROWS, 1, MOST_LIGHT_BANDS);
      const clouds::SunLight light = *s->encoding->light;
      s->pool->split(bands, [&](std::int32_t band) {
        clouds::light_cloud_rows(p.pixels, side, light, side * band / bands, side * (band + 1) / bands);
      });
    }
    p.png.width = p.png.height = s->params[i].SIZE;
    p.png.channels = 4;
    p.png.pixels = p.pixels;
    p.png.level = s->encoding->level;
    p.png.zlib_parts = s->encoding->zlib_parts;
    p.png.text_key = s->encoding->text_key;
    p.png.text = s->encoding->text;
    const std::int32_t count = png_part_count(p.png);
    try {
      p.parts.resize(static_cast<std::size_t>(count));
      p.part_failures.resize(static_cast<std::size_t>(count));
    } catch (...) {
      p.failure = std::current_exception();
      p.pixels = {};
      s->picture_done(p);
      return;
    }
    p.parts_left = count;
    p.parts_count = count;
    std::int64_t none = -1;
    s->encoding_from_ns.compare_exchange_strong(
        none,
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - s->start).count());
    for (std::int32_t k = 0; k < count; ++k) s->pool->post([s, i, k] { encode(s, i, k); });
  }

  // Compresses part K of picture I; the last part to finish joins the file.
  static void encode(const std::shared_ptr<State>& s, std::size_t i, std::int32_t k) {
    Picture& p = s->pictures[i];
    const auto at = static_cast<std::size_t>(k);
    try {
      s->stop_here();
      p.parts[at] = png_encode_part(p.png, k);
    } catch (...) {
      p.part_failures[at] = std::current_exception();
    }
    p.parts_done.fetch_add(1, std::memory_order_relaxed);
    if (p.parts_left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    for (const std::exception_ptr& e : p.part_failures)
      if (e && !p.failure) p.failure = e;
    if (!p.failure) {
      try {
        p.error = png_join(p.png, p.parts, p.file);
      } catch (...) {
        p.failure = std::current_exception();
        p.file = {};
      }
    }
    p.parts = {};
    p.pixels = {};
    s->picture_done(p);
  }
};

SkyMaker::SkyMaker(const SkyParams& PARAMS, std::optional<SkyEncoding> ENCODING, bool BACKGROUND,
                   std::function<bool()> STOPPED, SkyPictureSet PICTURES)
    : state_(std::make_shared<State>()) {
  state_->params = PARAMS;
  state_->encoding = std::move(ENCODING);
  state_->stopped = std::move(STOPPED);
  state_->pool = &WorkPool::shared(BACKGROUND);
  for (std::size_t i = 0; i < 3; ++i) {
    if (has_sky_picture(PICTURES, i))
      ++state_->left;
    else
      state_->pictures[i].done = true;
  }
  // All are counted before the first is posted: a pool without workers makes
  // it at once, and it must not find the others uncounted.
  for (std::size_t i = 0; i < 3; ++i)
    if (has_sky_picture(PICTURES, i)) state_->pool->post([s = state_, i] { State::generate(s, i); });
}

SkyMaker::~SkyMaker() { wait(); }

bool SkyMaker::ready() const {
  std::lock_guard lock(state_->mutex);
  return state_->left == 0;
}

void SkyMaker::wait() const {
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [&] { return state_->left == 0; });
}

void SkyMaker::stop() { state_->stop_asked.store(true, std::memory_order_relaxed); }

SkyProgress SkyMaker::progress() const {
  SkyProgress progress;
  for (std::size_t i = 0; i < 3; ++i) {
    const State::Picture& p = state_->pictures[i];
    progress.pictures[i] = {p.bands_done.load(std::memory_order_relaxed), p.parts_count.load(),
                            p.parts_done.load(std::memory_order_relaxed), p.done.load()};
  }
  const std::int64_t from = state_->encoding_from_ns.load();
  progress.encoding_from = from < 0 ? -1.0 : static_cast<double>(from) / 1e9;
  return progress;
}

SkyPicture SkyMaker::take_pixels(std::size_t I) {
  State::Picture& p = state_->pictures[I];
  if (p.failure) std::rethrow_exception(p.failure);
  return std::move(p.pixels);
}

std::string SkyMaker::take_file(std::size_t I, std::string& ERROR) {
  State::Picture& p = state_->pictures[I];
  if (p.failure) std::rethrow_exception(p.failure);
  ERROR = p.error;
  return std::move(p.file);
}

std::array<SkyPicture, 3> sky_pixels(const SkyParams& PARAMS) {
  SkyMaker work(PARAMS, std::nullopt, false);
  work.wait();
  std::array<SkyPicture, 3> pixels;
  for (std::size_t i = 0; i < 3; ++i) pixels[i] = work.take_pixels(i);
  return pixels;
}

}  // namespace app
