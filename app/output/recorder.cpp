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

std::size_t encoders_of(const RecordSettings& s) {
  return static_cast<std::size_t>(std::clamp(s.encoders, std::int32_t{1}, MOST_ENCODERS));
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

RecordKind record_kind_of(const std::string& PATH) {
  if (!PATH.empty() && PATH.back() == '/') return RecordKind::FOLDER;
  if (named_with(PATH, ".webp")) return RecordKind::WEBP;
  if (named_with(PATH, ".webm")) return RecordKind::WEBM;
  return RecordKind::UNKNOWN;
}

std::string can_record(const std::string& PATH) {
  if (record_kind_of(PATH) != RecordKind::FOLDER) return check_output_file(PATH);
  // The folder is made when the record starts, so that a run that ends
  // before it leaves none behind.
  if (std::string why = check_output_folder(PATH); !why.empty()) return why;
  std::error_code ec;
  if (!std::filesystem::is_directory(PATH, ec)) return {};
  return check_output_file(PATH + frame_name(0));
}

// A frame on its way: its pixels (given back once the frame after it is
// written) and what its worker made of them.
struct Recorder::Slot {
  FramePixels pixels;
  PixelOrder order = PixelOrder::RGB;  // how the pixels were read back
  std::string error;
  WebpFrame webp;
  std::unique_ptr<OutputSet> file;  // a folder's frame, written, not yet in place
};

class Recorder::Sink {
 public:
  virtual ~Sink() = default;
  virtual std::string open() = 0;
  // The order it takes frames in best; RGB frames are taken too.
  virtual PixelOrder order() const = 0;
  // Makes frame INDEX ready in SLOT, on any worker, several at once; PREVIOUS
  // is the frame before in the same order, or null. ARGB is the worker's room.
  virtual void encode(Slot& slot, PixelOrder order, const std::uint8_t* previous, std::int64_t index,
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
class Recorder::EncoderSink : public Recorder::Sink {
 public:
  template <class Settings>
  EncoderSink(const std::string& path, const Settings& settings) : file_(path, settings) {}
  std::string open() override { return file_.open(); }
  // The driver's own order: read back as it is, converted in one pass.
  PixelOrder order() const override { return PixelOrder::BGRX; }
  void encode(Slot& slot, PixelOrder order, const std::uint8_t* previous, std::int64_t, const std::string&,
              std::vector<std::uint32_t>& argb) const override {
    slot.error = file_.encode(slot.pixels.data(), order, previous, slot.webp, argb);
  }
  std::string put(Slot& slot, std::int64_t) override {
    if (!slot.error.empty()) return slot.error;
    return file_.put(std::move(slot.webp));
  }
  std::string finish() override { return file_.finish(); }
  bool full() const override { return file_.full(); }
  std::int64_t kept() const override { return file_.frames(); }

 private:
  Encoder file_;
};

// A WebM video: VP9 codes each frame against the ones before, so the frames
// are encoded one after another in their turn; the workers only hand them on.
class Recorder::WebmSink : public Recorder::Sink {
 public:
  WebmSink(const std::string& path, const WebmSettings& settings) : file_(path, settings) {}
  std::string open() override { return file_.open(); }
  PixelOrder order() const override { return PixelOrder::BGRX; }
  void encode(Slot& slot, PixelOrder order, const std::uint8_t*, std::int64_t, const std::string&,
              std::vector<std::uint32_t>&) const override {
    slot.order = order;
  }
  std::string put(Slot& slot, std::int64_t) override { return file_.add(slot.pixels.data(), slot.order); }
  std::string finish() override { return file_.finish(); }

 private:
  WebmVideo file_;
};

class Recorder::FolderSink : public Recorder::Sink {
 public:
  explicit FolderSink(const RecordSettings& s) : settings_(s) {}
  ~FolderSink() override { forget_folders(); }
  std::string open() override {
    if (std::string why = make_output_folder(settings_.path, &made_); !why.empty()) {
      forget_folders();
      return why;
    }
    return check_output_file(settings_.path + frame_name(0));
  }
  // What the PNG files hold.
  PixelOrder order() const override { return PixelOrder::RGB; }
  // The frame's file is written whole on the worker, but takes its name only
  // in its turn, so that a failed frame leaves none after it.
  void encode(Slot& slot, PixelOrder, const std::uint8_t*, std::int64_t index, const std::string& recipe,
              std::vector<std::uint32_t>&) const override {
    PngPicture picture;
    picture.width = settings_.width;
    picture.height = settings_.height;
    picture.channels = 3;
    picture.bottom_up = true;
    // A frame sequence is written as fast as the frames come, not as small as can be.
    picture.level = 1;
    picture.pixels = slot.pixels;
    picture.text_key = RECIPE_KEY;
    picture.text = recipe;
    slot.file = std::make_unique<OutputSet>();
    slot.error = slot.file->add(settings_.path + frame_name(index),
                                [&](std::FILE* file) { return write_png(file, picture); });
  }
  std::string put(Slot& slot, std::int64_t index) override {
    std::string error = slot.error;
    if (error.empty()) error = slot.file->commit();
    slot.file.reset();
    if (error.empty())
      written_ = index + 1;
    else if (written_ > 0)
      error += "; the frames before it, " + frame_name(0) + " to " + frame_name(written_ - 1) + ", are kept in '" +
               settings_.path + "'";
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
  RecordSettings settings_;
  std::vector<std::string> made_;  // outermost first
  std::int64_t written_ = 0;
};

namespace {

// The record under way, which a lost display finishes before the process
// ends: the frames so far are kept, as when a signal ends the run.
std::atomic<Recorder*> live{nullptr};

void finish_live_record() {
  Recorder* record = live.exchange(nullptr);
  if (!record) return;
  const std::string error = record->finish();
  if (!error.empty()) std::fprintf(stderr, "clouds: %s\n", error.c_str());
  std::fflush(stderr);
}

}  // namespace

Recorder::Recorder(const RecordSettings& SETTINGS)
    : settings_(SETTINGS), encoders_(encoders_of(SETTINGS)), buffers_(encoders_ + SPARE_BUFFERS), queue_(buffers_) {
  const RecordKind kind = record_kind_of(settings_.path);
  if (kind == RecordKind::FOLDER)
    sink_ = std::make_unique<FolderSink>(settings_);
  else if (kind == RecordKind::WEBM)
    sink_ =
        std::make_unique<WebmSink>(settings_.path, WebmSettings{settings_.width, settings_.height, settings_.fps});
  else
    sink_ = std::make_unique<EncoderSink<WebpAnimation>>(
        settings_.path, WebpSettings{settings_.width, settings_.height, settings_.quality, settings_.fps});
}

Recorder::~Recorder() {
  Recorder* self = this;
  live.compare_exchange_strong(self, nullptr);
  queue_.close();
  end_workers();
}

std::string Recorder::start() {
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
void Recorder::start_worker() {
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

void Recorder::end_workers() {
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
}

std::size_t Recorder::most_held() const {
  const std::lock_guard lock(mutex_);
  return most_held_;
}

std::size_t Recorder::started() const {
  const std::lock_guard lock(mutex_);
  return started_;
}

void Recorder::work() {
  const std::size_t pixels = static_cast<std::size_t>(settings_.width) * settings_.height;
  const PixelOrder best = sink_->order();
  std::vector<std::uint32_t> argb;  // kept from frame to frame
  for (;;) {
    auto slot = std::make_unique<Slot>();
    std::int64_t index = 0;
    std::string recipe;
    const std::uint8_t* previous = nullptr;
    {
      const std::lock_guard take(take_mutex_);
      std::optional<FramePixels> frame = queue_.take_full();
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
      if (size == pixels * pixel_bytes(best))
        sink_->encode(*slot, best, previous, index, recipe, argb);
      else if (size == pixels * pixel_bytes(PixelOrder::RGB))
        sink_->encode(*slot, PixelOrder::RGB, previous, index, recipe, argb);
      else
        slot->error = "the window's size changed during the record, which keeps the size it began with";
    }
    hand_in(index, std::move(slot));
  }
}

// Frame INDEX made ready: the worker that finds none putting frames out does
// it, for as many as are ready in turn, so that a frame waits only for those
// before it.
void Recorder::hand_in(std::int64_t index, std::unique_ptr<Slot> slot) {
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
              " frames, the most that fit in the 4 GiB a WebP file can hold; '" + settings_.path +
              "' was kept with them";
    }
    lock.lock();
    if (!error.empty()) {
      error_ = error;
      failed_ = true;
      // The drawing side waits for no more buffers. The frames held stay
      // until the workers end: one may still be compared with them.
      queue_.close();
      ready_.emplace(written_, std::move(frame));
      break;
    }
    // The frame before this one is compared with no more.
    if (last_written_) {
      queue_.recycle(std::move(*last_written_));
      --held_;
    }
    last_written_ = std::move(frame->pixels);
    ++written_;
  }
  writing_ = false;
}

std::optional<FramePixels> Recorder::buffer() {
  if (failed_) return std::nullopt;
  return queue_.take_empty();
}

PixelOrder Recorder::order() const { return sink_->order(); }

bool Recorder::takes_recipes() const { return record_kind_of(settings_.path) == RecordKind::FOLDER; }

void Recorder::add(FramePixels FRAME, std::string RECIPE) {
  {
    const std::lock_guard lock(mutex_);
    recipes_.push_back(std::move(RECIPE));
    ++added_;
    // Two frames waiting, this one and one before it that no worker has
    // taken: the workers fall behind the drawing, and another one starts.
    if (added_ - taken_ >= 2) start_worker();
  }
  queue_.push_full(std::move(FRAME));
}

void Recorder::give_back(FramePixels FRAME) { queue_.give_back(std::move(FRAME)); }

std::string Recorder::finish() {
  Recorder* self = this;
  live.compare_exchange_strong(self, nullptr);
  queue_.close();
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
