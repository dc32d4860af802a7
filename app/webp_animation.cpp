// Animated WebP files written as the frames come (see webp_animation.hpp).
// The container: "RIFF" size "WEBP", a VP8X chunk (canvas size, the
// animation flag), an ANIM chunk (background, loop for ever), then one ANMF
// chunk per frame holding its place, duration and image data.
#include "app/webp_animation.hpp"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "app/output_file.hpp"

namespace app {

namespace {

// Frames per run of the animation encoder: what it holds in memory at most.
constexpr std::int64_t RUN_FRAMES = 16;

// The VP8X flag of an animation, and of frames with transparency.
constexpr std::uint8_t ANIMATION_FLAG = 0x02;
constexpr std::uint8_t ALPHA_FLAG = 0x10;
// Where the VP8X flags and the RIFF size lie in the file.
constexpr long RIFF_SIZE_AT = 4, FLAGS_AT = 20;
constexpr std::uint64_t MOST_RIFF_BYTES = 0xFFFFFFFEull;

void put24(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
}
void put32(std::uint8_t* at, std::uint32_t value) {
  put24(at, value);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace

struct WEBPANIMATION::Run {
  WebPAnimEncoder* encoder = nullptr;
  ~Run() {
    if (encoder) WebPAnimEncoderDelete(encoder);
  }
};

WEBPANIMATION::WEBPANIMATION(std::string PATH, const WEBPSETTINGS& SETTINGS)
    : path_(std::move(PATH)), settings_(SETTINGS) {}

WEBPANIMATION::~WEBPANIMATION() { abandon(); }

void WEBPANIMATION::abandon() {
  run_.reset();
  // The set removes the temporary file it made.
  set_.reset();
  file_ = nullptr;
}

std::string WEBPANIMATION::write(const void* bytes, std::size_t size) {
  if (size_ + size > MOST_RIFF_BYTES) return "cannot write '" + path_ + "': the animation outgrows 4 GiB";
  if (std::fwrite(bytes, 1, size, file_) != size) return "cannot write '" + path_ + "': " + std::strerror(errno);
  size_ += size;
  return {};
}

std::string WEBPANIMATION::OPEN() {
  set_ = std::make_unique<OUTPUTSET>();
  std::string error;
  file_ = set_->BEGIN(path_, error);
  if (!file_) {
    abandon();
    return error;
  }
  std::array<std::uint8_t, 12 + 18 + 14> header{};
  std::memcpy(&header[0], "RIFF", 4);  // the size follows at the end
  std::memcpy(&header[8], "WEBP", 4);
  std::memcpy(&header[12], "VP8X", 4);
  put32(&header[16], 10);
  header[20] = ANIMATION_FLAG;
  put24(&header[24], static_cast<std::uint32_t>(settings_.WIDTH - 1));
  put24(&header[27], static_cast<std::uint32_t>(settings_.HEIGHT - 1));
  std::memcpy(&header[30], "ANIM", 4);
  put32(&header[34], 6);
  put32(&header[38], 0xFFFFFFFFu);  // background: opaque white, as libwebp's own default
  // header[42..43]: loop count 0, for ever.
  return write(header.data(), header.size());
}

std::string WEBPANIMATION::start_run() {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return "cannot encode WebP: libwebp's version does not match";
  // Every frame a key frame: one encoding per frame, no search for the best
  // part-frame (the drifting clouds change nearly every pixel anyway).
  options.kmin = 0;
  options.kmax = 1;
  options.allow_mixed = 0;
  options.minimize_size = 0;
  run_ = std::make_unique<Run>();
  run_->encoder = WebPAnimEncoderNew(settings_.WIDTH, settings_.HEIGHT, &options);
  if (!run_->encoder) return "cannot encode WebP: out of memory";
  return {};
}

std::string WEBPANIMATION::ADD(const std::uint8_t* RGB) {
  if (!file_) return "cannot write '" + path_ + "': the file is not open";
  if (!run_)
    if (std::string error = start_run(); !error.empty()) return error;

  WebPConfig config;
  if (!WebPConfigInit(&config)) return "cannot encode WebP: libwebp's version does not match";
  if (settings_.QUALITY < 0) {
    // The fastest lossless level: the picture is exact whatever the level.
    WebPConfigLosslessPreset(&config, 0);
  } else {
    config.quality = static_cast<float>(settings_.QUALITY);
    config.method = 2;
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return "cannot encode WebP: libwebp's version does not match";
  picture.use_argb = 1;
  picture.width = settings_.WIDTH;
  picture.height = settings_.HEIGHT;
  // Rows from the bottom: start at the top row and step backwards.
  const int stride = settings_.WIDTH * 3;
  const std::uint8_t* top = RGB + static_cast<std::size_t>(settings_.HEIGHT - 1) * stride;
  if (!WebPPictureImportRGB(&picture, top, -stride)) {
    WebPPictureFree(&picture);
    return "cannot encode WebP: out of memory";
  }
  const int timestamp = static_cast<int>(std::llround(static_cast<double>(frames_) * 1000.0 / settings_.FPS));
  const bool added = WebPAnimEncoderAdd(run_->encoder, &picture, timestamp, &config) != 0;
  WebPPictureFree(&picture);
  if (!added) return std::string("cannot encode WebP: ") + WebPAnimEncoderGetError(run_->encoder);
  ++frames_;
  if (frames_ % RUN_FRAMES == 0) return end_run();
  return {};
}

std::string WEBPANIMATION::end_run() {
  if (!run_) return {};
  const std::unique_ptr<Run> run = std::move(run_);
  const int end = static_cast<int>(std::llround(static_cast<double>(frames_) * 1000.0 / settings_.FPS));
  WebPData assembled;
  WebPDataInit(&assembled);
  if (!WebPAnimEncoderAdd(run->encoder, nullptr, end, nullptr) ||
      !WebPAnimEncoderAssemble(run->encoder, &assembled)) {
    WebPDataClear(&assembled);
    return std::string("cannot encode WebP: ") + WebPAnimEncoderGetError(run->encoder);
  }
  WebPDemuxer* demux = WebPDemux(&assembled);
  std::string error;
  WebPIterator frame;
  if (!demux || !WebPDemuxGetFrame(demux, 1, &frame)) {
    error = "cannot encode WebP: the encoder's output does not read back";
  } else {
    do {
      std::array<std::uint8_t, 24> head{};
      std::memcpy(&head[0], "ANMF", 4);
      put32(&head[4], static_cast<std::uint32_t>(16 + frame.fragment.size));
      put24(&head[8], static_cast<std::uint32_t>(frame.x_offset / 2));
      put24(&head[11], static_cast<std::uint32_t>(frame.y_offset / 2));
      put24(&head[14], static_cast<std::uint32_t>(frame.width - 1));
      put24(&head[17], static_cast<std::uint32_t>(frame.height - 1));
      put24(&head[20], static_cast<std::uint32_t>(frame.duration));
      head[23] = static_cast<std::uint8_t>((frame.blend_method == WEBP_MUX_NO_BLEND ? 2 : 0) |
                                           (frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? 1 : 0));
      if (frame.has_alpha) flags_ |= ALPHA_FLAG;
      error = write(head.data(), head.size());
      if (error.empty()) error = write(frame.fragment.bytes, frame.fragment.size);
      if (error.empty() && frame.fragment.size % 2 != 0) error = write("", 1);
    } while (error.empty() && WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  WebPDataClear(&assembled);
  return error;
}

std::string WEBPANIMATION::FINISH() {
  if (!file_) return "cannot write '" + path_ + "': the file is not open";
  if (frames_ == 0) {
    abandon();
    return "no frame was drawn, so '" + path_ + "' was not written";
  }
  std::string error = end_run();
  if (error.empty()) {
    std::array<std::uint8_t, 4> riff{};
    put32(riff.data(), static_cast<std::uint32_t>(size_ - 8));
    const std::uint8_t flags = static_cast<std::uint8_t>(ANIMATION_FLAG | flags_);
    if (std::fseek(file_, RIFF_SIZE_AT, SEEK_SET) != 0 || std::fwrite(riff.data(), 1, 4, file_) != 4 ||
        std::fseek(file_, FLAGS_AT, SEEK_SET) != 0 || std::fwrite(&flags, 1, 1, file_) != 1)
      error = "cannot write '" + path_ + "': " + std::strerror(errno);
  }
  if (error.empty()) {
    error = set_->FINISH(file_);
    file_ = nullptr;
  }
  if (error.empty()) error = set_->COMMIT();
  abandon();
  return error;
}

}  // namespace app
