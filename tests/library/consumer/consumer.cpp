// SPDX-License-Identifier: MIT
// A consumer of the installed C++ interface: writes the demo's three clouds
// of one seed (picture i: mode i, seed DERIVEDSEED(seed, i), the look the
// words after SIZE give) as raw RGBA files, OUT/cloud-0.rgba .. cloud-2.rgba,
// after checking that bad values come back as CLOUDERROR, across the
// library's boundary, with the right code. Builds on <cloudgen/cloudgen.hpp>.
//
//   consumer OUT SEED SIZE [seamless] [scale=X] [colour=RRGGBB] [coverage=X]
//            [sharpness=X] [straight]      (coverage or sharpness: the cover curve)
#include <cloudgen/cloudgen.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int faults = 0;

void expect_refused(const char* what, const cloudgen::CLOUDPARAMS& p, int code) {
  try {
    cloudgen::CLOUDPIXELS(p);
    std::fprintf(stderr, "consumer: %s was taken\n", what);
    ++faults;
  } catch (const cloudgen::CLOUDERROR& e) {
    if (e.CODE() != code || cloudgen::CHECKCLOUDPARAMS(p) != code) {
      std::fprintf(stderr, "consumer: %s gave code %d (%s), not %d\n", what, e.CODE(), e.what(), code);
      ++faults;
    }
  }
}

void check_bad_values() {
  struct Case {
    const char* what;
    void (*spoil)(cloudgen::CLOUDPARAMS&);
    int code;
  };
  const Case cases[] = {
      {"size 1", [](cloudgen::CLOUDPARAMS& p) { p.SIZE = 1; }, CLOUDGEN_BAD_SIZE},
      {"size 8193", [](cloudgen::CLOUDPARAMS& p) { p.SIZE = cloudgen::MAX_CLOUD_SIZE + 1; }, CLOUDGEN_BAD_SIZE},
      {"mode 3", [](cloudgen::CLOUDPARAMS& p) { p.MODE = 3; }, CLOUDGEN_BAD_MODE},
      {"green 256", [](cloudgen::CLOUDPARAMS& p) { p.G = 256; }, CLOUDGEN_BAD_COLOUR},
      {"scale NaN", [](cloudgen::CLOUDPARAMS& p) { p.SCALE = __builtin_nanf(""); }, CLOUDGEN_BAD_SCALE},
      {"coverage 1.5", [](cloudgen::CLOUDPARAMS& p) { p.CURVE = true; p.COVERAGE = 1.5f; }, CLOUDGEN_BAD_CURVE},
  };
  for (const Case& c : cases) {
    cloudgen::CLOUDPARAMS p;
    c.spoil(p);
    expect_refused(c.what, p, c.code);
  }
  // Also as the standard exception a caller may catch instead.
  try {
    cloudgen::CLOUDPARAMS p;
    p.MODE = -1;
    cloudgen::CLOUDPIXELS(p);
    ++faults;
  } catch (const std::invalid_argument&) {
  }
}

// The look the words give; false for a word it does not know.
bool read_look(char** words, int count, cloudgen::CLOUDPARAMS& p) {
  for (int k = 0; k < count; ++k) {
    const std::string word = words[k];
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (key == "seamless") {
      p.SEAMLESS = true;
    } else if (key == "straight") {
      p.STRAIGHT = true;
    } else if (key == "scale") {
      p.SCALE = std::strtof(value.c_str(), nullptr);
    } else if (key == "coverage") {
      p.CURVE = true;
      p.COVERAGE = std::strtof(value.c_str(), nullptr);
    } else if (key == "sharpness") {
      p.CURVE = true;
      p.SHARPNESS = std::strtof(value.c_str(), nullptr);
    } else if (key == "colour") {
      const unsigned long rgb = std::strtoul(value.c_str(), nullptr, 16);
      p.R = static_cast<std::int32_t>(rgb >> 16 & 0xFF);
      p.G = static_cast<std::int32_t>(rgb >> 8 & 0xFF);
      p.B = static_cast<std::int32_t>(rgb & 0xFF);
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
  for (std::int32_t i = 0; i < 3; ++i) {
    cloudgen::CLOUDPARAMS p;
    if (!read_look(argv + 4, argc - 4, p)) return 2;
    p.SIZE = std::atoi(argv[3]);
    p.MODE = i;
    p.SEED = cloudgen::DERIVEDSEED(seed, i);
    const std::vector<std::uint8_t> rgba = cloudgen::CLOUDPIXELS(p);
    const std::string name = std::string(argv[1]) + "/cloud-" + std::to_string(i) + ".rgba";
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out || std::fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size() || std::fclose(out) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return faults == 0 ? 0 : 1;
}
