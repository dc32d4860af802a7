// SPDX-License-Identifier: MIT
// The cloud generator as a library: one call makes a cloud picture's RGBA
// pixels, with no window and no GL, and this program writes them as a binary
// PPM file (the colour channels: grey clouds on black) that any image viewer
// opens. A value out of range comes back as an exception. Builds on the
// cloudgen library only.
//
//   cloud_example [FILE.ppm [SIZE [SEED [seamless]]]]    (cloud.ppm 256 1)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cloudgen/cloudgen.hpp>

int main(int argc, char** argv) {
  const char* file = argc > 1 ? argv[1] : "cloud.ppm";
  cloudgen::Params params;  // 256 x 256, roughness 8, grey 150, streaks
  if (argc > 2) params.size = std::atoi(argv[2]);
  if (argc > 3) params.seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  params.seamless = argc > 4 && std::strcmp(argv[4], "seamless") == 0;

  std::vector<std::uint8_t> rgba;
  try {
    rgba = cloudgen::generate(params);
  } catch (const cloudgen::Error& e) {  // a value out of its range, named in what()
    std::fprintf(stderr, "cloud_example: %s\n", e.what());
    return 2;
  }

  std::FILE* out = std::fopen(file, "wb");
  if (!out) {
    std::perror(file);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", params.size, params.size);
  for (std::size_t texel = 0; texel < rgba.size(); texel += 4) std::fwrite(&rgba[texel], 1, 3, out);
  if (std::fclose(out) != 0) {
    std::perror(file);
    return 1;
  }
  std::printf("%s: %d x %d clouds, seed %u%s\n", file, params.size, params.size, params.seed,
              params.seamless ? ", seamless" : "");
  return 0;
}
