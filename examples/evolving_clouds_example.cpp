// SPDX-License-Identifier: MIT
// Clouds that change shape in a loop, with the cover curve holding the share
// of cloudy sky and a normal map for lighting them: frame i of FRAMES is the
// picture at shape_time i / FRAMES, so that the frame after the last is the
// first again and a recorded loop plays on with no jump. Each frame's density
// goes to OUT/frame-I.pgm and its tangent-space normal map to
// OUT/normals-I.ppm. Builds on the cloudgen library's C++ interface only.
//
//   evolving_clouds_example OUT [SIZE [FRAMES]]    (256 8)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cloudgen/cloudgen.hpp>

namespace {

// Writes a binary PNM file: P5 with one byte a texel, P6 with three, taken
// from every fourth byte of `texels` from `first` on.
bool write_pnm(const std::string& path, int size, const std::vector<std::uint8_t>& texels, int first,
               int channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P%d\n%d %d\n255\n", channels == 1 ? 5 : 6, size, size);
  for (std::size_t t = 0; t < texels.size(); t += 4) std::fwrite(&texels[t + first], 1, channels, f);
  return std::fclose(f) == 0;
}

double cloud_share(const std::vector<std::uint8_t>& rgba) {
  std::size_t cloudy = 0;
  for (std::size_t t = 3; t < rgba.size(); t += 4) cloudy += rgba[t] != 0;
  return static_cast<double>(cloudy) / static_cast<double>(rgba.size() / 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: evolving_clouds_example OUT [SIZE [FRAMES]]\n");
    return 2;
  }
  const std::string out = argv[1];
  cloudgen::Params p;
  p.size = argc > 2 ? std::atoi(argv[2]) : 256;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 8;
  p.mode = cloudgen::Mode::broken_puffs;
  p.seed = 2024;
  p.seamless = true;  // a sky texture tiles
  p.cover_curve = true;  // the cover curve: 40 % of the texels carry cloud,
  p.coverage = 0.4f;  // in every frame, however the shapes change
  p.sharpness = 0.9f;
  if (const cloudgen::ErrorCode code = cloudgen::check(p); code != cloudgen::ErrorCode::ok || frames < 1) {
    std::fprintf(stderr, "evolving_clouds_example: size %d outside %d..%d, or no frames\n", p.size,
                 cloudgen::min_size, cloudgen::max_size);
    return 2;
  }
  double least = 1, most = 0;
  std::vector<std::uint8_t> first;
  for (int i = 0; i < frames; ++i) {
    p.shape_time = static_cast<float>(i) / static_cast<float>(frames);
    const std::vector<std::uint8_t> rgba = cloudgen::generate(p);
    const std::vector<std::uint8_t> normals = cloudgen::normal_map(p, 6.0f);
    if (i == 0) first = rgba;
    const std::string n = std::to_string(i);
    if (!write_pnm(out + "/frame-" + n + ".pgm", p.size, rgba, 3, 1) ||
        !write_pnm(out + "/normals-" + n + ".ppm", p.size, normals, 0, 3)) {
      std::perror(out.c_str());
      return 1;
    }
    const double share = cloud_share(rgba);
    least = share < least ? share : least;
    most = share > most ? share : most;
  }
  // The path of shapes is closed: time 1 is time 0.
  p.shape_time = 1.0f;
  const bool closed = cloudgen::generate(p) == first;
  std::printf("%d frames of %d x %d, cloud share %.2f..%.2f; %s\n", frames, p.size, p.size, least, most,
              closed ? "time 1 is time 0" : "time 1 differs from time 0");
  return closed ? 0 : 1;
}
