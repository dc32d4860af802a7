// SPDX-License-Identifier: MIT
// WebM videos: libvpx's VP9 encoder and the container's few elements (see webm_video.hpp).
#include "app/output/webm_video.hpp"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/output/output_file.hpp"

namespace app {

namespace {

// VP9's constant quality: 0 (best) .. 63. At 31 the frames of the soft
// clouds stay above 35 dB PSNR of the drawn ones, and a 400-frame loop of
// 800 x 600 takes some 0.2 MB.
constexpr int CQ_LEVEL = 31;
// Encoder speed: 5 of libvpx's 0 (slowest) .. 9 for good-quality encoding.
constexpr int CPU_USED = 5;
// A cluster holds at most this long of frames (its blocks' times are 16-bit
// offsets in ms), and starts anew at each key frame so that players can seek.
constexpr std::int64_t CLUSTER_MS = 30000;

using Bytes = std::vector<std::uint8_t>;

// EBML: an element's ID (its bytes as written), its size as a variable-length
// integer, its data.
void put_id(Bytes& out, std::uint32_t id) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((id >> shift) != 0 || shift == 0) out.push_back(static_cast<std::uint8_t>(id >> shift));
}

void put_size(Bytes& out, std::uint64_t size) {
  int length = 1;
  while (length < 8 && size >= (1ull << (7 * length)) - 1) ++length;
  for (int k = length - 1; k >= 0; --k) {
    std::uint8_t byte = static_cast<std::uint8_t>(size >> (8 * k));
    if (k == length - 1) byte |= static_cast<std::uint8_t>(0x80 >> (length - 1));
    out.push_back(byte);
  }
}

void put_element(Bytes& out, std::uint32_t id, const Bytes& data) {
  put_id(out, id);
  put_size(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
}

void put_uint(Bytes& out, std::uint32_t id, std::uint64_t value) {
  Bytes data;
  for (int shift = 56; shift >= 0; shift -= 8)
    if ((value >> shift) != 0 || shift == 0 || !data.empty())
      data.push_back(static_cast<std::uint8_t>(value >> shift));
  put_element(out, id, data);
}

void put_text(Bytes& out, std::uint32_t id, const std::string& text) {
  put_element(out, id, Bytes(text.begin(), text.end()));
}

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

struct WebmVideo::State {
  std::unique_ptr<OutputSet> set;
  std::FILE* file = nullptr;
  vpx_codec_ctx_t codec{};
  bool codec_made = false;
  vpx_image_t image{};
  bool image_made = false;
  long segment_data_at = 0;  // where the segment's data begins: its size is written there less 8 at the end
  long duration_at = 0;  // where the duration's 8 bytes are
  Bytes cluster;  // the blocks of the cluster being filled
  std::int64_t cluster_ms = -1;
  std::int64_t frames = 0;

  ~State() {
    if (image_made) vpx_img_free(&image);
    if (codec_made) vpx_codec_destroy(&codec);
    // The set goes with its temporary file unless committed.
  }

  std::string write(const std::string& path, const Bytes& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
      return "cannot write '" + path + "': " + std::strerror(errno);
    return {};
  }

  std::string close_cluster(const std::string& path) {
    if (cluster.empty()) return {};
    Bytes out;
    put_element(out, 0x1F43B675, cluster);  // Cluster
    cluster.clear();
    return write(path, out);
  }

  // The packets the encoder has ready, as blocks of clusters.
  std::string mux(const std::string& path, int fps) {
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iter)) {
      if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
      const bool key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
      const std::int64_t ms = packet->data.frame.pts * 1000 / fps;
      if (cluster_ms < 0 || key || ms - cluster_ms > CLUSTER_MS) {
        if (std::string error = close_cluster(path); !error.empty()) return error;
        cluster_ms = ms;
        put_uint(cluster, 0xE7, static_cast<std::uint64_t>(ms));  // Timecode
      }
      // SimpleBlock: track 1, the time from the cluster's, the key flag, the frame.
      Bytes block = {0x81, static_cast<std::uint8_t>((ms - cluster_ms) >> 8),
                     static_cast<std::uint8_t>(ms - cluster_ms), static_cast<std::uint8_t>(key ? 0x80 : 0)};
      const auto* data = static_cast<const std::uint8_t*>(packet->data.frame.buf);
      block.insert(block.end(), data, data + packet->data.frame.sz);
      put_element(cluster, 0xA3, block);
    }
    return {};
  }
};

WebmVideo::WebmVideo(std::string PATH, const WebmSettings& SETTINGS)
    : path_(std::move(PATH)), settings_(SETTINGS) {}

WebmVideo::~WebmVideo() = default;

std::string WebmVideo::open() {
  state_ = std::make_unique<State>();
  State& s = *state_;
  const int width = settings_.width & ~1, height = settings_.height & ~1;
  if (width < 2 || height < 2) return "a WebM video needs a picture of at least 2 x 2";
  s.set = std::make_unique<OutputSet>();
  std::string error;
  s.file = s.set->begin(path_, error);
  if (!s.file) return error;

  vpx_codec_enc_cfg_t config;
  if (vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &config, 0) != VPX_CODEC_OK)
    return "libvpx has no VP9 encoder";
  config.g_w = static_cast<unsigned>(width);
  config.g_h = static_cast<unsigned>(height);
  // Each frame's time in frames; the muxer's time base is set below.
  config.g_timebase = {1, settings_.fps};
  config.g_threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  config.g_lag_in_frames = 0;  // a frame's packet comes at once: memory stays that of one frame
  config.rc_end_usage = VPX_Q;
  config.kf_max_dist = static_cast<unsigned>(settings_.fps) * 10;
  if (vpx_codec_enc_init(&s.codec, vpx_codec_vp9_cx(), &config, 0) != VPX_CODEC_OK)
    return std::string("cannot start libvpx's VP9 encoder: ") + vpx_codec_error(&s.codec);
  s.codec_made = true;
  vpx_codec_control(&s.codec, VP8E_SET_CQ_LEVEL, CQ_LEVEL);
  vpx_codec_control(&s.codec, VP8E_SET_CPUUSED, CPU_USED);
  vpx_codec_control(&s.codec, VP9E_SET_ROW_MT, 1);
  if (!vpx_img_alloc(&s.image, VPX_IMG_FMT_I420, static_cast<unsigned>(width), static_cast<unsigned>(height), 16))
    return "not enough memory for the video's frame";
  s.image_made = true;

  // The EBML header, then the segment with its size to be completed, its
  // info and its one video track.
  Bytes head, ebml, info, track, video, tracks;
  put_uint(ebml, 0x4286, 1);  // EBMLVersion
  put_uint(ebml, 0x42F7, 1);  // EBMLReadVersion
  put_uint(ebml, 0x42F2, 4);  // EBMLMaxIDLength
  put_uint(ebml, 0x42F3, 8);  // EBMLMaxSizeLength
  put_text(ebml, 0x4282, "webm");  // DocType
  put_uint(ebml, 0x4287, 4);  // DocTypeVersion
  put_uint(ebml, 0x4285, 2);  // DocTypeReadVersion
  put_element(head, 0x1A45DFA3, ebml);
  put_id(head, 0x18538067);  // Segment, its size in 8 bytes written at the end
  const std::size_t size_at = head.size();
  head.insert(head.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  put_uint(info, 0x2AD7B1, 1000000);  // TimecodeScale: ms
  put_text(info, 0x4D80, "clouds");  // MuxingApp
  put_text(info, 0x5741, "clouds");  // WritingApp
  put_id(info, 0x4489);  // Duration in ms, an 8-byte float written at the end
  info.push_back(0x88);
  const std::size_t duration_in_info = info.size();
  info.insert(info.end(), 8, 0);
  put_element(head, 0x1549A966, info);
  s.duration_at = static_cast<long>(head.size() - info.size() + duration_in_info);
  put_uint(track, 0xD7, 1);  // TrackNumber
  put_uint(track, 0x73C5, 1);  // TrackUID
  put_uint(track, 0x83, 1);  // TrackType: video
  put_text(track, 0x86, "V_VP9");  // CodecID
  put_uint(track, 0x9C, 0);  // FlagLacing
  put_uint(track, 0x23E383, 1000000000ull / static_cast<std::uint64_t>(settings_.fps));  // DefaultDuration, ns
  put_uint(video, 0xB0, static_cast<std::uint64_t>(width));  // PixelWidth
  put_uint(video, 0xBA, static_cast<std::uint64_t>(height));  // PixelHeight
  put_element(track, 0xE0, video);
  put_element(tracks, 0xAE, track);  // TrackEntry
  put_element(head, 0x1654AE6B, tracks);
  s.segment_data_at = static_cast<long>(size_at + 8);
  return s.write(path_, head);
}

std::string WebmVideo::add(const std::uint8_t* PIXELS, PixelOrder ORDER) {
  if (!state_ || !state_->file) return "cannot write '" + path_ + "': the file is not open";
  State& s = *state_;
  const int width = static_cast<int>(s.image.d_w), height = static_cast<int>(s.image.d_h);
  const std::size_t bytes = pixel_bytes(ORDER);
  const int r_at = ORDER == PixelOrder::RGB ? 0 : 2, b_at = ORDER == PixelOrder::RGB ? 2 : 0;
  // BT.601 in limited range, in 8-bit fixed point; chroma from each 2 x 2 block's mean.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = PIXELS + static_cast<std::size_t>(settings_.height - 1 - y) * settings_.width * bytes;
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
          const std::uint8_t* px =
              PIXELS + (static_cast<std::size_t>(settings_.height - 1 - (2 * y + dy)) * settings_.width +
                        static_cast<std::size_t>(2 * x + dx)) *
                           bytes;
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
  return s.mux(path_, settings_.fps);
}

std::string WebmVideo::finish() {
  if (!state_ || !state_->file) return "cannot write '" + path_ + "': the file is not open";
  State& s = *state_;
  if (s.frames == 0) {
    state_.reset();  // no frame, no file
    return "no frame was drawn, so '" + path_ + "' was not written";
  }
  if (vpx_codec_encode(&s.codec, nullptr, s.frames, 1, 0, VPX_DL_GOOD_QUALITY) != VPX_CODEC_OK)
    return std::string("cannot encode the last frames: ") + vpx_codec_error(&s.codec);
  if (std::string error = s.mux(path_, settings_.fps); !error.empty()) return error;
  if (std::string error = s.close_cluster(path_); !error.empty()) return error;
  // The segment's size, now known, in its 8 bytes.
  const long end = std::ftell(s.file);
  if (end < s.segment_data_at) return "cannot write '" + path_ + "': " + std::strerror(errno);
  Bytes size;
  const auto data = static_cast<std::uint64_t>(end - s.segment_data_at);
  for (int k = 7; k >= 0; --k) size.push_back(static_cast<std::uint8_t>(data >> (8 * k)));
  size[0] = 0x01;
  if (std::fseek(s.file, s.segment_data_at - 8, SEEK_SET) != 0)
    return "cannot write '" + path_ + "': " + std::strerror(errno);
  if (std::string error = s.write(path_, size); !error.empty()) return error;
  const double ms = static_cast<double>(s.frames) * 1000.0 / settings_.fps;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &ms, sizeof bits);
  Bytes duration;
  for (int k = 7; k >= 0; --k) duration.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  if (std::fseek(s.file, s.duration_at, SEEK_SET) != 0)
    return "cannot write '" + path_ + "': " + std::strerror(errno);
  if (std::string error = s.write(path_, duration); !error.empty()) return error;
  std::string error = s.set->finish(s.file);
  s.file = nullptr;
  if (error.empty()) error = s.set->commit();
  state_.reset();
  return error;
}

}  // namespace app
