// SPDX-License-Identifier: MIT
// A consumer of the installed C++ interface: writes the demo's three clouds
// of one seed (picture i: mode i, seed derived_seed(seed, i), the look the
// words after SIZE give) as raw RGBA files, OUT/cloud-0.rgba .. cloud-2.rgba,
// after checking that bad values come back as cloudgen::Error, across the
// library's boundary, with the right code. Built as C++17, the oldest the
// public header promises. Builds on <cloudgen/cloudgen.hpp>.
//
//   consumer OUT SEED SIZE [seamless] [roughness=X] [color=RRGGBB] [coverage=X]
//            [sharpness=X] [straight] [rules=N] [cloud_scale=X] [detail=X] [shape_time=X]
//            (coverage or sharpness: the cover curve)
#include <cloudgen/cloudgen.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int faults = 0;

void expect_refused(const char* what, const cloudgen::Params& p, cloudgen::ErrorCode code) {
  try {
    cloudgen::generate(p);
    std::fprintf(stderr, "consumer: %s was taken\n", what);
    ++faults;
  } catch (const cloudgen::Error& e) {
    if (e.code() != code || cloudgen::check(p) != code) {
      std::fprintf(stderr, "consumer: %s gave code %d (%s), not %d\n", what, static_cast<int>(e.code()), e.what(),
                   static_cast<int>(code));
      ++faults;
    }
  }
}

void check_bad_values() {
  struct Case {
    const char* what;
    void (*spoil)(cloudgen::Params&);
    cloudgen::ErrorCode code;
  };
  const Case cases[] = {
      {"size 1", [](cloudgen::Params& p) { p.size = 1; }, cloudgen::ErrorCode::bad_size},
      {"size 8193", [](cloudgen::Params& p) { p.size = cloudgen::max_size + 1; }, cloudgen::ErrorCode::bad_size},
      {"mode 3", [](cloudgen::Params& p) { p.mode = cloudgen::Mode(3); }, cloudgen::ErrorCode::bad_mode},
      {"green 256", [](cloudgen::Params& p) { p.color.g = 256; }, cloudgen::ErrorCode::bad_color},
      {"roughness NaN", [](cloudgen::Params& p) { p.roughness = __builtin_nanf(""); },
       cloudgen::ErrorCode::bad_roughness},
      {"coverage 1.5",
       [](cloudgen::Params& p) {
         p.cover_curve = true;
         p.coverage = 1.5f;
       },
       cloudgen::ErrorCode::bad_curve},
  };
  for (const Case& c : cases) {
    cloudgen::Params p;
    c.spoil(p);
    expect_refused(c.what, p, c.code);
  }
  // Also as the standard exception a caller may catch instead.
  try {
    cloudgen::Params p;
    p.mode = cloudgen::Mode(-1);
    cloudgen::generate(p);
    ++faults;
  } catch (const std::invalid_argument&) {
  }
  // The library that runs is the one the header describes.
  if (std::string(cloudgen::version()) != CLOUDGEN_VERSION_STRING ||
      cloudgen::version_major() != CLOUDGEN_VERSION_MAJOR) {
    std::fprintf(stderr, "consumer: library %s, header %s\n", cloudgen::version(), CLOUDGEN_VERSION_STRING);
    ++faults;
  }
}

// The look the words give; false for a word it does not know.
bool read_look(char** words, int count, cloudgen::Params& p) {
  for (int k = 0; k < count; ++k) {
    const std::string word = words[k];
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (key == "seamless") {
      p.seamless = true;
    } else if (key == "straight") {
      p.straight_alpha = true;
    } else if (key == "roughness") {
      p.roughness = std::strtof(value.c_str(), nullptr);
    } else if (key == "coverage") {
      p.cover_curve = true;
      p.coverage = std::strtof(value.c_str(), nullptr);
    } else if (key == "sharpness") {
      p.cover_curve = true;
      p.sharpness = std::strtof(value.c_str(), nullptr);
    } else if (key == "rules") {
      p.rules = std::atoi(value.c_str());
    } else if (key == "cloud_scale") {
      p.cloud_scale = std::strtof(value.c_str(), nullptr);
    } else if (key == "detail") {
      p.detail = std::strtof(value.c_str(), nullptr);
    } else if (key == "shape_time") {
      p.shape_time = std::strtof(value.c_str(), nullptr);
    } else if (key == "color") {
      const unsigned long rgb = std::strtoul(value.c_str(), nullptr, 16);
      p.color = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                 static_cast<int>(rgb & 0xFF)};
    } else {
      std::fprintf(stderr, "consumer: unknown word %s\n", word.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: consumer OUT SEED SIZE [LOOK...]\n");
    return 2;
  }
  check_bad_values();
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  for (int i = 0; i < 3; ++i) {
    cloudgen::Params p;
    if (!read_look(argv + 4, argc - 4, p)) return 2;
    p.size = std::atoi(argv[3]);
    p.mode = cloudgen::Mode(i);
    p.seed = cloudgen::derived_seed(seed, i);
    const std::vector<std::uint8_t> rgba = cloudgen::generate(p);
    const std::string name = std::string(argv[1]) + "/cloud-" + std::to_string(i) + ".rgba";
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out || std::fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size() || std::fclose(out) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return faults == 0 ? 0 : 1;
}
