// SPDX-License-Identifier: MIT
// Animated WebP files written as the frames come (see webp_animation.hpp).
// The container: "RIFF" size "WEBP", a VP8X chunk (canvas size, the
// animation flag), an ANIM chunk (background, loop for ever), then one ANMF
// chunk per frame holding its place, duration and image data.
#include "app/output/webp_animation.hpp"

#include <webp/demux.h>
#include <webp/encode.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app/output/output_file.hpp"

namespace app {

namespace {

// The VP8X flag of an animation, and of frames with transparency.
constexpr std::uint8_t ANIMATION_FLAG = 0x02;
constexpr std::uint8_t ALPHA_FLAG = 0x10;
// Where the VP8X flags and the RIFF size lie in the file.
constexpr long RIFF_SIZE_AT = 4, FLAGS_AT = 20;
constexpr std::uint64_t MOST_RIFF_BYTES = 0xFFFFFFFEull;
// The longest a frame can be shown, in milliseconds (24 bits).
constexpr std::int64_t MOST_DURATION = 0xFFFFFF;

void put24(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
}
void put32(std::uint8_t* at, std::uint32_t value) {
  put24(at, value);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

// The most bytes a file may have: the format's, or a smaller one that the
// tests of a record outgrowing it give (no test writes 4 GiB).
std::uint64_t most_bytes() {
  if (const char* given = std::getenv("CLOUDS_TEST_WEBP_BYTES")) {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(given, &end, 10);
    if (end != given && *end == '\0' && bytes < MOST_RIFF_BYTES) return bytes;
  }
  return MOST_RIFF_BYTES;
}

}  // namespace

WebpAnimation::WebpAnimation(std::string PATH, const WebpSettings& SETTINGS)
    : path_(std::move(PATH)), settings_(SETTINGS), most_(most_bytes()) {}

WebpAnimation::~WebpAnimation() { abandon(); }

void WebpAnimation::abandon() {
  // The set removes the temporary file it made.
  set_.reset();
  file_ = nullptr;
}

std::string WebpAnimation::write(const void* bytes, std::size_t size) {
  if (size_ + size > most_) return "cannot write '" + path_ + "': the animation outgrows 4 GiB";
  if (std::fwrite(bytes, 1, size, file_) != size) return "cannot write '" + path_ + "': " + std::strerror(errno);
  size_ += size;
  return {};
}

std::string WebpAnimation::open() {
  set_ = std::make_unique<OutputSet>();
  std::string error;
  file_ = set_->begin(path_, error);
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
  put24(&header[24], static_cast<std::uint32_t>(settings_.width - 1));
  put24(&header[27], static_cast<std::uint32_t>(settings_.height - 1));
  std::memcpy(&header[30], "ANIM", 4);
  put32(&header[34], 6);
  put32(&header[38], 0xFFFFFFFFu);  // background: opaque white, as libwebp's own default
  // header[42..43]: loop count 0, for ever.
  return write(header.data(), header.size());
}

namespace {

// libwebp's writer callback: the encoded bytes appended to a vector.
int append_bytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// PIXELS (WIDTH x HEIGHT in ORDER, rows from the bottom) as opaque ARGB
// words, rows from the top, into ARGB: what libwebp's encoder works on, made
// in one pass.
void to_argb(const std::uint8_t* pixels, PixelOrder order, std::size_t width, std::size_t height,
             std::vector<std::uint32_t>& argb) {
  argb.resize(width * height);
  const std::size_t row_bytes = width * pixel_bytes(order);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = pixels + (height - 1 - y) * row_bytes;
    std::uint32_t* out = argb.data() + y * width;
    if (order == PixelOrder::BGRX && std::endian::native == std::endian::little) {
      // B, G, R, X in memory is the word X R G B already.
      std::memcpy(out, in, row_bytes);
      for (std::size_t x = 0; x < width; ++x) out[x] |= 0xFF000000u;
    } else if (order == PixelOrder::BGRX) {
      for (std::size_t x = 0; x < width; ++x, in += 4)
        out[x] = 0xFF000000u | std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
    } else {
      for (std::size_t x = 0; x < width; ++x, in += 3)
        out[x] = 0xFF000000u | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    }
  }
}

}  // namespace

namespace {

// Whether two frames of PIXELS pixels in ORDER show the same picture (the
// fourth byte of BGRX, unused, left out).
bool same_pixels(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels, PixelOrder order) {
  if (order == PixelOrder::RGB) return std::memcmp(a, b, pixels * 3) == 0;
  constexpr std::uint32_t COLOUR = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
  std::uint32_t differ = 0;
  for (std::size_t at = 0; at < pixels * 4; at += 4) {
    std::uint32_t x, y;
    std::memcpy(&x, a + at, 4);
    std::memcpy(&y, b + at, 4);
    differ |= (x ^ y) & COLOUR;
    // A row's worth checked at a time: most frames differ early.
    if ((at & 0xFFF) == 0 && differ != 0) return false;
  }
  return differ == 0;
}

}  // namespace

std::string WebpAnimation::encode(const std::uint8_t* PIXELS, PixelOrder ORDER, const std::uint8_t* PREVIOUS,
                                  WebpFrame& OUT, std::vector<std::uint32_t>& ARGB) const {
  OUT.bytes.clear();
  OUT.same = false;
  const std::size_t width = static_cast<std::size_t>(settings_.width);
  const std::size_t height = static_cast<std::size_t>(settings_.height);
  if (PREVIOUS && same_pixels(PIXELS, PREVIOUS, width * height, ORDER)) {
    OUT.same = true;
    return {};
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) return "cannot encode WebP: libwebp's version does not match";
  if (settings_.quality < 0) {
    // The fastest lossless level: the picture is exact whatever the level.
    WebPConfigLosslessPreset(&config, 0);
    // Every pixel is opaque: nothing hidden to clean up first.
    config.exact = 1;
  } else {
    config.quality = static_cast<float>(settings_.quality);
    config.method = 2;
  }
  to_argb(PIXELS, ORDER, width, height, ARGB);
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return "cannot encode WebP: libwebp's version does not match";
  picture.use_argb = 1;
  picture.width = settings_.width;
  picture.height = settings_.height;
  picture.argb = ARGB.data();
  picture.argb_stride = settings_.width;
  picture.writer = append_bytes;
  picture.custom_ptr = &OUT.bytes;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  const WebPEncodingError why = picture.error_code;
  // Frees what a lossy encoding converted the words into (ARGB stays the caller's).
  WebPPictureFree(&picture);
  if (!encoded) {
    OUT.bytes.clear();
    return why == VP8_ENC_ERROR_OUT_OF_MEMORY ? "cannot encode WebP: out of memory"
                                              : "cannot encode WebP: libwebp's error " + std::to_string(why);
  }
  return {};
}

std::string WebpAnimation::put(WebpFrame FRAME) {
  if (!file_) return "cannot write '" + path_ + "': the file is not open";
  if (full_) return {};
  if (FRAME.same) {
    if (held_from_ < 0) return "cannot encode WebP: a frame was marked as the one before it with none before";
    // The same picture again: the held frame lasts longer, up to the longest
    // time one frame can be shown; past it the picture comes again as a new
    // frame (equal pixels, equal bytes).
    if (stamp(frames_ + 1) - stamp(held_from_) <= MOST_DURATION) {
      ++frames_;
      return {};
    }
    FRAME.bytes = held_;
  }
  if (std::string error = write_held(); !error.empty()) return error;
  if (full_) return {};
  held_ = std::move(FRAME.bytes);
  held_from_ = frames_;
  ++frames_;
  return {};
}

std::int64_t WebpAnimation::stamp(std::int64_t frame) const {
  return std::llround(static_cast<double>(frame) * 1000.0 / settings_.fps);
}

// The held frame's image chunks (out of held_, a whole WebP file of one
// picture) written as the animation's next frame, shown from its first
// frame's time stamp to the time stamp of the frame now added.
std::string WebpAnimation::write_held() {
  if (held_from_ < 0) return {};
  const WebPData data{held_.data(), held_.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  std::string error;
  WebPIterator frame;
  if (!demux || !WebPDemuxGetFrame(demux, 1, &frame)) {
    error = "cannot encode WebP: the encoder's output does not read back";
  } else {
    std::array<std::uint8_t, 24> head{};
    std::memcpy(&head[0], "ANMF", 4);
    put32(&head[4], static_cast<std::uint32_t>(16 + frame.fragment.size));
    // head[8..13]: placed at the top left corner.
    put24(&head[14], static_cast<std::uint32_t>(frame.width - 1));
    put24(&head[17], static_cast<std::uint32_t>(frame.height - 1));
    put24(&head[20], static_cast<std::uint32_t>(stamp(frames_) - stamp(held_from_)));
    // Drawn over the canvas as it is, not blended with the frame before.
    head[23] = 2;
    const std::uint64_t bytes = head.size() + frame.fragment.size + frame.fragment.size % 2;
    if (size_ + bytes > most_) {
      // The file ends with the frame before, which is kept: it is whole.
      full_ = true;
      frames_ = held_from_;
      WebPDemuxReleaseIterator(&frame);
      WebPDemuxDelete(demux);
      held_from_ = -1;
      return {};
    }
    if (frame.has_alpha) flags_ |= ALPHA_FLAG;
    error = write(head.data(), head.size());
    if (error.empty()) error = write(frame.fragment.bytes, frame.fragment.size);
    if (error.empty() && frame.fragment.size % 2 != 0) error = write("", 1);
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  held_from_ = -1;
  return error;
}

std::string WebpAnimation::finish() {
  if (!file_) return "cannot write '" + path_ + "': the file is not open";
  if (frames_ == 0 && !full_) {
    abandon();
    return "no frame was drawn, so '" + path_ + "' was not written";
  }
  std::string error = write_held();
  if (error.empty() && frames_ == 0) {
    abandon();
    return "'" + path_ + "' was not written: its first frame alone outgrows the 4 GiB a WebP file can hold";
  }
  std::array<std::uint8_t, 4> riff{};
  put32(riff.data(), static_cast<std::uint32_t>(size_ - 8));
  const std::uint8_t flags = static_cast<std::uint8_t>(ANIMATION_FLAG | flags_);
  if (error.empty() &&
      (std::fseek(file_, RIFF_SIZE_AT, SEEK_SET) != 0 || std::fwrite(riff.data(), 1, 4, file_) != 4 ||
       std::fseek(file_, FLAGS_AT, SEEK_SET) != 0 || std::fwrite(&flags, 1, 1, file_) != 1))
    error = "cannot write '" + path_ + "': " + std::strerror(errno);
  if (error.empty()) {
    error = set_->finish(file_);
    file_ = nullptr;
  }
  if (error.empty()) error = set_->commit();
  abandon();
  return error;
}

}  // namespace app
