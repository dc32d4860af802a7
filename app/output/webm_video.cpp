// SPDX-License-Identifier: MIT
// WebM videos: libvpx's VP9 encoder, libavformat's muxer (see webm_video.hpp).
#include "app/output/webm_video.hpp"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/output/output_file.hpp"

namespace app {

namespace {

// VP9's constant quality: 0 (best) .. 63. At 31 the frames of the soft
// clouds stay above 35 dB PSNR of the drawn ones, and a 400-frame loop of
// 800 x 600 takes some 0.2 MB.
constexpr int CQ_LEVEL = 31;
// Encoder speed: 5 of libvpx's 0 (slowest) .. 9 for good-quality encoding.
constexpr int CPU_USED = 5;
constexpr int AVIO_BUFFER = 1 << 16;

std::string av_words(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The muxer writes and seeks through the set's stream.
int write_to(void* opaque, std::uint8_t* bytes, int size) {
  std::FILE* file = static_cast<std::FILE*>(opaque);
  return std::fwrite(bytes, 1, static_cast<std::size_t>(size), file) == static_cast<std::size_t>(size)
             ? size
             : AVERROR(errno ? errno : EIO);
}

std::int64_t seek_in(void* opaque, std::int64_t offset, int whence) {
  std::FILE* file = static_cast<std::FILE*>(opaque);
  if (whence == AVSEEK_SIZE) return -1;
  if (std::fseek(file, static_cast<long>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return std::ftell(file);
}

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

struct WEBMVIDEO::State {
  std::unique_ptr<OUTPUTSET> set;
  std::FILE* file = nullptr;
  vpx_codec_ctx_t codec{};
  bool codec_made = false;
  vpx_image_t image{};
  bool image_made = false;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVStream* stream = nullptr;
  bool header_written = false;
  std::int64_t frames = 0;

  ~State() {
    if (format) {
      avformat_free_context(format);
    }
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (image_made) vpx_img_free(&image);
    if (codec_made) vpx_codec_destroy(&codec);
    // The set goes with its temporary file unless committed.
  }

  // The packets the encoder has ready, into the file.
  std::string mux(const std::string& path, int fps) {
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iter)) {
      if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      AVPacket* out = av_packet_alloc();
      if (!out) return "not enough memory for the video's packets";
      out->data = static_cast<std::uint8_t*>(packet->data.frame.buf);
      out->size = static_cast<int>(packet->data.frame.sz);
      out->stream_index = stream->index;
      out->pts = out->dts = packet->data.frame.pts;
      out->duration = 1;
      if (packet->data.frame.flags & VPX_FRAME_IS_KEY) out->flags |= AV_PKT_FLAG_KEY;
      av_packet_rescale_ts(out, AVRational{1, fps}, stream->time_base);
      const int rc = av_write_frame(format, out);
      out->data = nullptr;  // libvpx's buffer
      out->size = 0;
      av_packet_free(&out);
      if (rc < 0) return "cannot write '" + path + "': " + av_words(rc);
    }
    return {};
  }
};

WEBMVIDEO::WEBMVIDEO(std::string PATH, const WEBMSETTINGS& SETTINGS) : path_(std::move(PATH)), settings_(SETTINGS) {}

WEBMVIDEO::~WEBMVIDEO() = default;

std::string WEBMVIDEO::OPEN() {
  state_ = std::make_unique<State>();
  State& s = *state_;
  const int width = settings_.WIDTH & ~1, height = settings_.HEIGHT & ~1;
  if (width < 2 || height < 2) return "a WebM video needs a picture of at least 2 x 2";
  s.set = std::make_unique<OUTPUTSET>();
  std::string error;
  s.file = s.set->BEGIN(path_, error);
  if (!s.file) return error;

  vpx_codec_enc_cfg_t config;
  if (vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &config, 0) != VPX_CODEC_OK)
    return "libvpx has no VP9 encoder";
  config.g_w = static_cast<unsigned>(width);
  config.g_h = static_cast<unsigned>(height);
  // Each frame's time in frames; the muxer's time base is set below.
  config.g_timebase = {1, settings_.FPS};
  config.g_threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  config.g_lag_in_frames = 0;  // a frame's packet comes at once: memory stays that of one frame
  config.rc_end_usage = VPX_Q;
  config.kf_max_dist = static_cast<unsigned>(settings_.FPS) * 10;
  if (vpx_codec_enc_init(&s.codec, vpx_codec_vp9_cx(), &config, 0) != VPX_CODEC_OK)
    return std::string("cannot start libvpx's VP9 encoder: ") + vpx_codec_error(&s.codec);
  s.codec_made = true;
  vpx_codec_control(&s.codec, VP8E_SET_CQ_LEVEL, CQ_LEVEL);
  vpx_codec_control(&s.codec, VP8E_SET_CPUUSED, CPU_USED);
  vpx_codec_control(&s.codec, VP9E_SET_ROW_MT, 1);
  if (!vpx_img_alloc(&s.image, VPX_IMG_FMT_I420, static_cast<unsigned>(width), static_cast<unsigned>(height), 16))
    return "not enough memory for the video's frame";
  s.image_made = true;

  if (avformat_alloc_output_context2(&s.format, nullptr, "webm", nullptr) < 0 || !s.format)
    return "libavformat has no WebM muxer";
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(AVIO_BUFFER));
  if (!buffer) return "not enough memory for the video's buffer";
  s.io = avio_alloc_context(buffer, AVIO_BUFFER, 1, s.file, nullptr, write_to, seek_in);
  if (!s.io) {
    av_free(buffer);
    return "not enough memory for the video's buffer";
  }
  s.format->pb = s.io;
  s.stream = avformat_new_stream(s.format, nullptr);
  if (!s.stream) return "not enough memory for the video's stream";
  s.stream->time_base = AVRational{1, settings_.FPS};
  s.stream->avg_frame_rate = AVRational{settings_.FPS, 1};
  AVCodecParameters* p = s.stream->codecpar;
  p->codec_type = AVMEDIA_TYPE_VIDEO;
  p->codec_id = AV_CODEC_ID_VP9;
  p->width = width;
  p->height = height;
  p->format = AV_PIX_FMT_YUV420P;
  p->color_range = AVCOL_RANGE_MPEG;
  p->color_space = AVCOL_SPC_BT470BG;
  if (const int rc = avformat_write_header(s.format, nullptr); rc < 0)
    return "cannot write '" + path_ + "': " + av_words(rc);
  s.header_written = true;
  return {};
}

std::string WEBMVIDEO::ADD(const std::uint8_t* PIXELS, PIXELORDER ORDER) {
  if (!state_ || !state_->header_written) return "cannot write '" + path_ + "': the file is not open";
  State& s = *state_;
  const int width = static_cast<int>(s.image.d_w), height = static_cast<int>(s.image.d_h);
  const std::size_t bytes = PIXELBYTES(ORDER);
  const int r_at = ORDER == PIXELORDER::RGB ? 0 : 2, b_at = ORDER == PIXELORDER::RGB ? 2 : 0;
  // BT.601 in limited range, in 8-bit fixed point; chroma from each 2 x 2 block's mean.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = PIXELS + static_cast<std::size_t>(settings_.HEIGHT - 1 - y) * settings_.WIDTH * bytes;
    std::uint8_t* luma = s.image.planes[VPX_PLANE_Y] + static_cast<std::ptrdiff_t>(y) * s.image.stride[VPX_PLANE_Y];
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* px = row + static_cast<std::size_t>(x) * bytes;
      luma[x] = clamp_byte(((66 * px[r_at] + 129 * px[1] + 25 * px[b_at] + 128) >> 8) + 16);
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* u = s.image.planes[VPX_PLANE_U] + static_cast<std::ptrdiff_t>(y) * s.image.stride[VPX_PLANE_U];
    std::uint8_t* v = s.image.planes[VPX_PLANE_V] + static_cast<std::ptrdiff_t>(y) * s.image.stride[VPX_PLANE_V];
    for (int x = 0; x < width / 2; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint8_t* px = PIXELS + (static_cast<std::size_t>(settings_.HEIGHT - 1 - (2 * y + dy)) *
                                                 settings_.WIDTH + static_cast<std::size_t>(2 * x + dx)) * bytes;
          r += px[r_at];
          g += px[1];
          b += px[b_at];
        }
      u[x] = clamp_byte(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
      v[x] = clamp_byte(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
    }
  }
  if (vpx_codec_encode(&s.codec, &s.image, s.frames, 1, 0, VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK)
    return std::string("cannot encode a frame: ") + vpx_codec_error(&s.codec);
  ++s.frames;
  return s.mux(path_, settings_.FPS);
}

std::string WEBMVIDEO::FINISH() {
  if (!state_ || !state_->header_written) return "cannot write '" + path_ + "': the file is not open";
  State& s = *state_;
  if (s.frames == 0) {
    state_.reset();  // no frame, no file
    return "no frame was drawn, so '" + path_ + "' was not written";
  }
  if (vpx_codec_encode(&s.codec, nullptr, s.frames, 1, 0, VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK)
    return std::string("cannot encode the last frames: ") + vpx_codec_error(&s.codec);
  if (std::string error = s.mux(path_, settings_.FPS); !error.empty()) return error;
  if (const int rc = av_write_trailer(s.format); rc < 0) return "cannot write '" + path_ + "': " + av_words(rc);
  avio_flush(s.io);
  if (s.io->error < 0) return "cannot write '" + path_ + "': " + av_words(s.io->error);
  std::string error = s.set->FINISH(s.file);
  s.file = nullptr;
  if (error.empty()) error = s.set->COMMIT();
  state_.reset();
  return error;
}

}  // namespace app
