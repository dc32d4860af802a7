// SPDX-License-Identifier: MIT
// Recording a run's frames on worker threads (see recorder.hpp).
#include "app/output/recorder.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/webm_video.hpp"
#include "app/output/webp_animation.hpp"
#include "platform/display_loss.hpp"

namespace app {

namespace {

// Buffers circling between drawing and encoding beyond one for each worker:
// the one being drawn into, the frame last written (which the next is
// compared with) and one queued ahead, so that neither side waits for the
// other's short hiccups, and few enough to bound the memory.
constexpr std::size_t SPARE_BUFFERS = 3;

std::size_t encoders_of(const RECORDSETTINGS& s) {
  return static_cast<std::size_t>(std::clamp(s.ENCODERS, std::int32_t{1}, MOSTENCODERS));
}

// Whether PATH is a file name (not only the extension) ending in EXTENSION, in any case.
bool named_with(const std::string& path, const std::string& extension) {
  const std::size_t n = extension.size();
  if (path.size() <= n || path[path.size() - n - 1] == '/') return false;
  std::string tail = path.substr(path.size() - n);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == extension;
}

std::string frame_name(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(index));
  return name;
}

}  // namespace

RECORDKIND RECORDKINDOF(const std::string& PATH) {
  if (!PATH.empty() && PATH.back() == '/') return RECORDKIND::FOLDER;
  if (named_with(PATH, ".webp")) return RECORDKIND::WEBP;
  if (named_with(PATH, ".webm")) return RECORDKIND::WEBM;
  return RECORDKIND::UNKNOWN;
}

std::string CANRECORD(const std::string& PATH) {
  if (RECORDKINDOF(PATH) != RECORDKIND::FOLDER) return CHECKOUTPUTFILE(PATH);
  // The folder is made when the record starts, so that a run that ends
  // before it leaves none behind.
  if (std::string why = CHECKOUTPUTFOLDER(PATH); !why.empty()) return why;
  std::error_code ec;
  if (!std::filesystem::is_directory(PATH, ec)) return {};
  return CHECKOUTPUTFILE(PATH + frame_name(0));
}

// A frame on its way: its pixels (given back once the frame after it is
// written) and what its worker made of them.
struct RECORDER::Slot {
  FRAMEPIXELS pixels;
  PIXELORDER order = PIXELORDER::RGB;  // how the pixels were read back
  std::string error;
  WEBPFRAME webp;
  std::unique_ptr<OUTPUTSET> file;  // a folder's frame, written, not yet in place
};

class RECORDER::Sink {
 public:
  virtual ~Sink() = default;
  virtual std::string open() = 0;
  // The order it takes frames in best; RGB frames are taken too.
  virtual PIXELORDER order() const = 0;
  // Makes frame INDEX ready in SLOT, on any worker, several at once; PREVIOUS
  // is the frame before in the same order, or null. ARGB is the worker's room.
  virtual void encode(Slot& slot, PIXELORDER order, const std::uint8_t* previous, std::int64_t index,
                      const std::string& recipe, std::vector<std::uint32_t>& argb) const = 0;
  // Puts the frame made ready into the output: one at a time, in order.
  virtual std::string put(Slot& slot, std::int64_t index) = 0;
  virtual std::string finish() = 0;
  // Whether the output can take no more frames (then it is finished with
  // those it has), and how many it has then.
  virtual bool full() const { return false; }
  virtual std::int64_t kept() const { return 0; }
};

// A WebP animation: each frame encoded on its own on any worker, the
// encoded frames put into the file in their order.
template <class Encoder>
class RECORDER::EncoderSink : public RECORDER::Sink {
 public:
  template <class Settings>
  EncoderSink(const std::string& path, const Settings& settings) : file_(path, settings) {}
  std::string open() override { return file_.OPEN(); }
  // The driver's own order: read back as it is, converted in one pass.
  PIXELORDER order() const override { return PIXELORDER::BGRX; }
  void encode(Slot& slot, PIXELORDER order, const std::uint8_t* previous, std::int64_t, const std::string&,
              std::vector<std::uint32_t>& argb) const override {
    slot.error = file_.ENCODE(slot.pixels.data(), order, previous, slot.webp, argb);
  }
  std::string put(Slot& slot, std::int64_t) override {
    if (!slot.error.empty()) return slot.error;
    return file_.PUT(std::move(slot.webp));
  }
  std::string finish() override { return file_.FINISH(); }
  bool full() const override { return file_.FULL(); }
  std::int64_t kept() const override { return file_.FRAMES(); }

 private:
  Encoder file_;
};

// A WebM video: VP9 codes each frame against the ones before, so the frames
// are encoded one after another in their turn; the workers only hand them on.
class RECORDER::WebmSink : public RECORDER::Sink {
 public:
  WebmSink(const std::string& path, const WEBMSETTINGS& settings) : file_(path, settings) {}
  std::string open() override { return file_.OPEN(); }
  PIXELORDER order() const override { return PIXELORDER::BGRX; }
  void encode(Slot& slot, PIXELORDER order, const std::uint8_t*, std::int64_t, const std::string&,
              std::vector<std::uint32_t>&) const override {
    slot.order = order;
  }
  std::string put(Slot& slot, std::int64_t) override { return file_.ADD(slot.pixels.data(), slot.order); }
  std::string finish() override { return file_.FINISH(); }

 private:
  WEBMVIDEO file_;
};

class RECORDER::FolderSink : public RECORDER::Sink {
 public:
  explicit FolderSink(const RECORDSETTINGS& s) : settings_(s) {}
  ~FolderSink() override { forget_folders(); }
  std::string open() override {
    if (std::string why = MAKEOUTPUTFOLDER(settings_.PATH, &made_); !why.empty()) {
      forget_folders();
      return why;
    }
    return CHECKOUTPUTFILE(settings_.PATH + frame_name(0));
  }
  // What the PNG files hold.
  PIXELORDER order() const override { return PIXELORDER::RGB; }
  // The frame's file is written whole on the worker, but takes its name only
  // in its turn, so that a failed frame leaves none after it.
  void encode(Slot& slot, PIXELORDER, const std::uint8_t*, std::int64_t index, const std::string& recipe,
              std::vector<std::uint32_t>&) const override {
    PNGPICTURE picture;
    picture.WIDTH = settings_.WIDTH;
    picture.HEIGHT = settings_.HEIGHT;
    picture.CHANNELS = 3;
    picture.BOTTOMUP = true;
    // A frame sequence is written as fast as the frames come, not as small as can be.
    picture.LEVEL = 1;
    picture.PIXELS = slot.pixels;
    picture.TEXTKEY = RECIPEKEY;
    picture.TEXT = recipe;
    slot.file = std::make_unique<OUTPUTSET>();
    slot.error = slot.file->ADD(settings_.PATH + frame_name(index),
                                [&](std::FILE* file) { return WRITEPNG(file, picture); });
  }
  std::string put(Slot& slot, std::int64_t index) override {
    std::string error = slot.error;
    if (error.empty()) error = slot.file->COMMIT();
    slot.file.reset();
    if (error.empty())
      written_ = index + 1;
    else if (written_ > 0)
      error += "; the frames before it, " + frame_name(0) + " to " + frame_name(written_ - 1) + ", are kept in '" +
               settings_.PATH + "'";
    return error;
  }
  std::string finish() override {
    forget_folders();
    return {};
  }

 private:
  // The folders made for a record that wrote no frame go again.
  void forget_folders() {
    if (written_ == 0)
      for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) rmdir(folder->c_str());
    made_.clear();
  }
  RECORDSETTINGS settings_;
  std::vector<std::string> made_;  // outermost first
  std::int64_t written_ = 0;
};

namespace {

// The record under way, which a lost display finishes before the process
// ends: the frames so far are kept, as when a signal ends the run.
std::atomic<RECORDER*> live{nullptr};

void finish_live_record() {
  RECORDER* record = live.exchange(nullptr);
  if (!record) return;
  const std::string error = record->FINISH();
  if (!error.empty()) std::fprintf(stderr, "clouds: %s\n", error.c_str());
  std::fflush(stderr);
}

}  // namespace

RECORDER::RECORDER(const RECORDSETTINGS& SETTINGS)
    : settings_(SETTINGS), encoders_(encoders_of(SETTINGS)), buffers_(encoders_ + SPARE_BUFFERS), queue_(buffers_) {
  const RECORDKIND kind = RECORDKINDOF(settings_.PATH);
  if (kind == RECORDKIND::FOLDER)
    sink_ = std::make_unique<FolderSink>(settings_);
  else if (kind == RECORDKIND::WEBM)
    sink_ =
        std::make_unique<WebmSink>(settings_.PATH, WEBMSETTINGS{settings_.WIDTH, settings_.HEIGHT, settings_.FPS});
  else
    sink_ = std::make_unique<EncoderSink<WEBPANIMATION>>(
        settings_.PATH, WEBPSETTINGS{settings_.WIDTH, settings_.HEIGHT, settings_.QUALITY, settings_.FPS});
}

RECORDER::~RECORDER() {
  RECORDER* self = this;
  live.compare_exchange_strong(self, nullptr);
  queue_.CLOSE();
  end_workers();
}

std::string RECORDER::START() {
  if (std::string error = sink_->open(); !error.empty()) return error;
  {
    const std::lock_guard lock(mutex_);
    start_worker();
  }
  live = this;
  platform::SetDisplayLossHandler(finish_live_record);
  return {};
}

// With mutex_ held.
void RECORDER::start_worker() {
  if (ending_ || started_ >= encoders_) return;
  try {
    workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // The record goes on with the workers it has; without one it cannot start.
    if (started_ == 0) throw;
    encoders_ = started_;
    return;
  }
  ++started_;
}

void RECORDER::end_workers() {
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
}

std::size_t RECORDER::MOSTHELD() const {
  const std::lock_guard lock(mutex_);
  return most_held_;
}

std::size_t RECORDER::STARTED() const {
  const std::lock_guard lock(mutex_);
  return started_;
}

void RECORDER::work() {
  const std::size_t pixels = static_cast<std::size_t>(settings_.WIDTH) * settings_.HEIGHT;
  const PIXELORDER best = sink_->order();
  std::vector<std::uint32_t> argb;  // kept from frame to frame
  for (;;) {
    auto slot = std::make_unique<Slot>();
    std::int64_t index = 0;
    std::string recipe;
    const std::uint8_t* previous = nullptr;
    {
      const std::lock_guard take(take_mutex_);
      std::optional<FRAMEPIXELS> frame = queue_.TAKEFULL();
      if (!frame) return;
      slot->pixels = std::move(*frame);
      const std::lock_guard lock(mutex_);
      index = taken_++;
      recipe = std::move(recipes_.front());
      recipes_.pop_front();
      if (last_taken_size_ == slot->pixels.size()) previous = last_taken_;
      last_taken_ = slot->pixels.data();
      last_taken_size_ = slot->pixels.size();
      most_held_ = std::max(most_held_, ++held_);
    }
    // Once writing has failed the frames left are only kept till the end.
    if (!failed_) {
      const std::size_t size = slot->pixels.size();
      if (size == pixels * PIXELBYTES(best))
        sink_->encode(*slot, best, previous, index, recipe, argb);
      else if (size == pixels * PIXELBYTES(PIXELORDER::RGB))
        sink_->encode(*slot, PIXELORDER::RGB, previous, index, recipe, argb);
      else
        slot->error = "the window's size changed during the record, which keeps the size it began with";
    }
    hand_in(index, std::move(slot));
  }
}

// Frame INDEX made ready: the worker that finds none putting frames out does
// it, for as many as are ready in turn, so that a frame waits only for those
// before it.
void RECORDER::hand_in(std::int64_t index, std::unique_ptr<Slot> slot) {
  std::unique_lock lock(mutex_);
  ready_.emplace(index, std::move(slot));
  if (writing_) return;
  writing_ = true;
  for (auto next = ready_.find(written_); !failed_ && next != ready_.end(); next = ready_.find(written_)) {
    std::unique_ptr<Slot> frame = std::move(next->second);
    ready_.erase(next);
    lock.unlock();
    std::string error = sink_->put(*frame, written_);
    if (error.empty() && sink_->full()) {
      full_ = true;
      error = "the record stopped after " + std::to_string(sink_->kept()) +
              " frames, the most that fit in the 4 GiB a WebP file can hold; '" + settings_.PATH +
              "' was kept with them";
    }
    lock.lock();
    if (!error.empty()) {
      error_ = error;
      failed_ = true;
      // The drawing side waits for no more buffers. The frames held stay
      // until the workers end: one may still be compared with them.
      queue_.CLOSE();
      ready_.emplace(written_, std::move(frame));
      break;
    }
    // The frame before this one is compared with no more.
    if (last_written_) {
      queue_.RECYCLE(std::move(*last_written_));
      --held_;
    }
    last_written_ = std::move(frame->pixels);
    ++written_;
  }
  writing_ = false;
}

std::optional<FRAMEPIXELS> RECORDER::BUFFER() {
  if (failed_) return std::nullopt;
  return queue_.TAKEEMPTY();
}

PIXELORDER RECORDER::ORDER() const { return sink_->order(); }

bool RECORDER::TAKESRECIPES() const { return RECORDKINDOF(settings_.PATH) == RECORDKIND::FOLDER; }

void RECORDER::ADD(FRAMEPIXELS FRAME, std::string RECIPE) {
  {
    const std::lock_guard lock(mutex_);
    recipes_.push_back(std::move(RECIPE));
    ++added_;
    // Two frames waiting, this one and one before it that no worker has
    // taken: the workers fall behind the drawing, and another one starts.
    if (added_ - taken_ >= 2) start_worker();
  }
  queue_.PUSHFULL(std::move(FRAME));
}

void RECORDER::GIVEBACK(FRAMEPIXELS FRAME) { queue_.GIVEBACK(std::move(FRAME)); }

std::string RECORDER::FINISH() {
  RECORDER* self = this;
  live.compare_exchange_strong(self, nullptr);
  queue_.CLOSE();
  end_workers();
  // What a failure left (a folder's frames written but not in place) goes first.
  ready_.clear();
  if (full_) {
    // Complete, only shorter than asked: said, and the run fails (exit 1), so
    // that a script learns that it has fewer frames than it asked for.
    if (std::string error = sink_->finish(); !error.empty()) return error;
    const std::lock_guard lock(mutex_);
    return error_;
  }
  if (failed_) {
    sink_.reset();  // an unfinished WebP file removes its temporary file
    const std::lock_guard lock(mutex_);
    return error_;
  }
  return sink_->finish();
}

}  // namespace app
