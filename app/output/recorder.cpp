// Recording a run's frames on a worker thread (see recorder.hpp).
#include "app/output/recorder.hpp"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/webp_animation.hpp"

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

 private:
  WEBPANIMATION file_;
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
  if (RECORDKINDOF(settings_.PATH) == RECORDKIND::FOLDER)
    sink_ = std::make_unique<FolderSink>(settings_);
  else
    sink_ = std::make_unique<WebpSink>(settings_);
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
