// Recording a run's frames on a worker thread (see recorder.hpp).
#include "app/output/recorder.hpp"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/webm_video.hpp"
#include "app/output/webp_animation.hpp"

namespace app {

namespace {

// Buffers circling between drawing and encoding: enough that neither side
// waits for the other's short hiccups, few enough to bound the memory.
constexpr std::size_t QUEUE_BUFFERS = 4;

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
  std::error_code ec;
  std::filesystem::create_directories(PATH, ec);
  if (!std::filesystem::is_directory(PATH))
    return "cannot make the folder '" + PATH + "'" + (ec ? ": " + ec.message() : std::string());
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
};

// One file encoded as the frames come: a WebP animation or a WebM video.
template <class Encoder>
class RECORDER::EncoderSink : public RECORDER::Sink {
 public:
  template <class Settings>
  EncoderSink(const std::string& path, const Settings& settings) : file_(path, settings) {}
  std::string open() override { return file_.OPEN(); }
  // The driver's own order: read back as it is, converted in one pass.
  PIXELORDER order() const override { return PIXELORDER::BGRX; }
  std::string add(const FRAMEPIXELS& frame, PIXELORDER order, std::int64_t, const std::string&) override {
    return file_.ADD(frame.data(), order);
  }
  std::string finish() override { return file_.FINISH(); }

 private:
  Encoder file_;
};

class RECORDER::FolderSink : public RECORDER::Sink {
 public:
  explicit FolderSink(const RECORDSETTINGS& s) : settings_(s) {}
  std::string open() override { return CANRECORD(settings_.PATH); }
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
    return WRITEPNG(settings_.PATH + frame_name(index), picture);
  }
  std::string finish() override { return {}; }

 private:
  RECORDSETTINGS settings_;
};

RECORDER::RECORDER(const RECORDSETTINGS& SETTINGS) : settings_(SETTINGS), queue_(QUEUE_BUFFERS) {
  const RECORDKIND kind = RECORDKINDOF(settings_.PATH);
  if (kind == RECORDKIND::FOLDER)
    sink_ = std::make_unique<FolderSink>(settings_);
  else if (kind == RECORDKIND::WEBM)
    sink_ = std::make_unique<EncoderSink<WEBMVIDEO>>(
        settings_.PATH, WEBMSETTINGS{settings_.WIDTH, settings_.HEIGHT, settings_.FPS});
  else
    sink_ = std::make_unique<EncoderSink<WEBPANIMATION>>(
        settings_.PATH, WEBPSETTINGS{settings_.WIDTH, settings_.HEIGHT, settings_.QUALITY, settings_.FPS});
}

RECORDER::~RECORDER() {
  queue_.CLOSE();
  if (worker_.joinable()) worker_.join();
}

std::string RECORDER::START() {
  if (std::string error = sink_->open(); !error.empty()) return error;
  worker_ = std::thread([this] { work(); });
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
  queue_.CLOSE();
  if (worker_.joinable()) worker_.join();
  if (failed_) {
    sink_.reset();  // an unfinished WebP file removes its temporary file
    const std::lock_guard lock(mutex_);
    return error_;
  }
  return sink_->finish();
}

}  // namespace app
