// SPDX-License-Identifier: MIT
// Recording a run's frames on a worker thread (see recorder.hpp).
#include "app/output/recorder.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/webp_animation.hpp"
#include "platform/display_loss.hpp"

namespace app {

namespace {

// Buffers circling between drawing and encoding: enough that neither side
// waits for the other's short hiccups, few enough to bound the memory.
constexpr std::size_t QUEUE_BUFFERS = 4;

bool ends_with_webp(const std::string& path) {
  if (path.size() < 5) return false;
  std::string tail = path.substr(path.size() - 5);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".webp";
}

std::string frame_name(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(index));
  return name;
}

}  // namespace

RECORDKIND RECORDKINDOF(const std::string& PATH) {
  if (!PATH.empty() && PATH.back() == '/') return RECORDKIND::FOLDER;
  if (ends_with_webp(PATH) && PATH.size() > 5 && PATH[PATH.size() - 6] != '/') return RECORDKIND::WEBP;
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

class RECORDER::Sink {
 public:
  virtual ~Sink() = default;
  virtual std::string open() = 0;
  // The order it takes frames in best; RGB frames are taken too.
  virtual PIXELORDER order() const = 0;
  virtual std::string add(const FRAMEPIXELS& frame, PIXELORDER order, std::int64_t index,
                          const std::string& recipe) = 0;
  virtual std::string finish() = 0;
  // Whether the output can take no more frames (then it is finished with
  // those it has), and how many it has then.
  virtual bool full() const { return false; }
  virtual std::int64_t kept() const { return 0; }
};

class RECORDER::WebpSink : public RECORDER::Sink {
 public:
  explicit WebpSink(const RECORDSETTINGS& s)
      : file_(s.PATH, WEBPSETTINGS{s.WIDTH, s.HEIGHT, s.QUALITY, s.FPS}) {}
  std::string open() override { return file_.OPEN(); }
  // The driver's own order: read back as it is, made ARGB in one pass.
  PIXELORDER order() const override { return PIXELORDER::BGRX; }
  std::string add(const FRAMEPIXELS& frame, PIXELORDER order, std::int64_t, const std::string&) override {
    return file_.ADD(frame.data(), order);
  }
  std::string finish() override { return file_.FINISH(); }
  bool full() const override { return file_.FULL(); }
  std::int64_t kept() const override { return file_.FRAMES(); }

 private:
  WEBPANIMATION file_;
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
  std::string add(const FRAMEPIXELS& frame, PIXELORDER, std::int64_t index, const std::string& recipe) override {
    PNGPICTURE picture;
    picture.WIDTH = settings_.WIDTH;
    picture.HEIGHT = settings_.HEIGHT;
    picture.CHANNELS = 3;
    picture.BOTTOMUP = true;
    // A frame sequence is written as fast as the frames come, not as small as can be.
    picture.LEVEL = 1;
    picture.PIXELS = frame;
    picture.TEXTKEY = RECIPEKEY;
    picture.TEXT = recipe;
    std::string error = WRITEPNG(settings_.PATH + frame_name(index), picture);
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

RECORDER::RECORDER(const RECORDSETTINGS& SETTINGS) : settings_(SETTINGS), queue_(QUEUE_BUFFERS) {
  if (RECORDKINDOF(settings_.PATH) == RECORDKIND::FOLDER)
    sink_ = std::make_unique<FolderSink>(settings_);
  else
    sink_ = std::make_unique<WebpSink>(settings_);
}

RECORDER::~RECORDER() {
  RECORDER* self = this;
  live.compare_exchange_strong(self, nullptr);
  queue_.CLOSE();
  if (worker_.joinable()) worker_.join();
}

std::string RECORDER::START() {
  if (std::string error = sink_->open(); !error.empty()) return error;
  worker_ = std::thread([this] { work(); });
  live = this;
  platform::SetDisplayLossHandler(finish_live_record);
  return {};
}

void RECORDER::work() {
  const std::size_t pixels = static_cast<std::size_t>(settings_.WIDTH) * settings_.HEIGHT;
  const PIXELORDER best = sink_->order();
  while (std::optional<FRAMEPIXELS> frame = queue_.TAKEFULL()) {
    std::string recipe;
    {
      const std::lock_guard lock(mutex_);
      recipe = std::move(recipes_.front());
      recipes_.pop_front();
    }
    std::string error;
    if (frame->size() == pixels * PIXELBYTES(best))
      error = sink_->add(*frame, best, written_, recipe);
    else if (frame->size() == pixels * PIXELBYTES(PIXELORDER::RGB))
      error = sink_->add(*frame, PIXELORDER::RGB, written_, recipe);
    else
      error = "the window's size changed during the record, which keeps the size it began with";
    queue_.RECYCLE(std::move(*frame));
    if (error.empty() && sink_->full()) {
      full_ = true;
      error = "the record stopped after " + std::to_string(sink_->kept()) +
              " frames, the most that fit in the 4 GiB a WebP file can hold; '" + settings_.PATH +
              "' was kept with them";
    }
    if (!error.empty()) {
      {
        const std::lock_guard lock(mutex_);
        error_ = error;
      }
      failed_ = true;
      // The drawing side waits for no more buffers; queued frames are dropped.
      queue_.CLOSE();
      while (queue_.TAKEFULL()) {
      }
      return;
    }
    ++written_;
  }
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
  }
  ++added_;
  queue_.PUSHFULL(std::move(FRAME));
}

void RECORDER::GIVEBACK(FRAMEPIXELS FRAME) { queue_.GIVEBACK(std::move(FRAME)); }

std::string RECORDER::FINISH() {
  RECORDER* self = this;
  live.compare_exchange_strong(self, nullptr);
  queue_.CLOSE();
  if (worker_.joinable()) worker_.join();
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
