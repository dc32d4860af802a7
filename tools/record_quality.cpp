// SPDX-License-Identifier: MIT
// Measures what lossy WebP records cost and give: runs the program's record
// of the README's loop (or FRAMES frames of it) losslessly and at several
// qualities, decodes each, and prints the file's size and the lowest and mean
// PSNR of its frames against the lossless ones. The record's default quality
// is chosen from this table. Builds on libwebp's animation decoder.
//   record_quality CLOUDS_BIN WORK_DIR [FRAMES [WxH]]
#include <webp/demux.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

Frames decode(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  Frames frames;
  if (!decoder) return frames;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  const std::size_t size = std::size_t(info.canvas_width) * info.canvas_height * 4;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
    frames.emplace_back(rgba, rgba + size);
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha is opaque in both
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
    ++n;
  }
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: record_quality CLOUDS_BIN WORK_DIR [FRAMES [WxH]]\n");
    return 2;
  }
  const std::string bin = argv[1], work = argv[2];
  const std::string frames = argc > 3 ? argv[3] : "";
  const std::string size = argc > 4 ? argv[4] : "800x600";
  std::filesystem::create_directories(work);
  const auto record = [&](const std::string& name, const std::string& how) {
    const std::string path = work + "/" + name + ".webp";
    std::string cmd = "'";
    cmd += bin;
    cmd += "' --headless --seamless --seed 7 --size ";
    cmd += size;
    cmd += " --record '";
    cmd += path;
    cmd += "' ";
    cmd += how;
    cmd += frames.empty() ? std::string(" --loop") : " --frames " + frames;
    if (std::system(cmd.c_str()) != 0) std::exit(1);
    return path;
  };
  const std::string lossless_path = record("lossless", "--lossless");
  const Frames lossless = decode(lossless_path);
  std::printf("%-9s %12s %9s %9s\n", "quality", "bytes", "min_psnr", "mean_psnr");
  std::printf("%-9s %12ju %9s %9s  (%zu frames)\n", "lossless",
              std::uintmax_t(std::filesystem::file_size(lossless_path)), "-", "-", lossless.size());
  for (const int q : {50, 60, 70, 75, 80, 85, 90, 95, 100}) {
    std::string name = "q", how = "--quality ";
    name += std::to_string(q);
    how += std::to_string(q);
    const std::string path = record(name, how);
    const Frames lossy = decode(path);
    if (lossy.size() != lossless.size()) return 1;
    double lowest = 1e9, mean = 0;
    for (std::size_t k = 0; k < lossy.size(); ++k) {
      const double p = psnr(lossy[k], lossless[k]);
      lowest = std::min(lowest, p);
      mean += p / lossy.size();
    }
    std::printf("%-9d %12ju %9.2f %9.2f\n", q, std::uintmax_t(std::filesystem::file_size(path)), lowest, mean);
    std::fflush(stdout);
  }
  return 0;
}
