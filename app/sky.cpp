// The demo's cloud textures and their seeds (see sky.hpp).
#include "app/sky.hpp"

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/app_state.hpp"
#include "app/png_file.hpp"
#include "app/progress.hpp"
#include "clouds/high_cloud.hpp"
#include "platform/win32.hpp"

namespace app {

SKYSETTINGS SKY;

namespace {

// The start-up clouds: 256 texels, noise 8, grey up to 150.
constexpr std::int32_t CLOUD_QUALITY = 256;
constexpr float CLOUD_SCALE = 8.0f;
constexpr std::int32_t CLOUD_GREY = 150;

void say_seed(const char* why, std::uint32_t seed) {
  if (!SKY.VERBOSE) return;
  std::fprintf(stderr, "clouds: seed %u (%s)\n", seed, why);
  std::fflush(stderr);
}

void make_seeded() {
  for (std::int32_t mode = 0; mode <= 2; ++mode)
    cloudgen::MAKECLOUDTEXTURE(SKYCLOUD(SKY.SEED, mode, CLOUD_QUALITY, SKY.SEAMLESS), TEXCLOUD[mode]);
}

}  // namespace

cloudgen::CLOUDPARAMS SKYCLOUD(std::uint32_t SEED, std::int32_t INDEX, std::int32_t SIZE, bool SEAMLESS) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = SIZE;
  p.SCALE = CLOUD_SCALE;
  p.R = p.G = p.B = CLOUD_GREY;
  p.MODE = INDEX;
  p.SEED = cloudgen::DERIVEDSEED(SEED, INDEX);
  p.SEAMLESS = SEAMLESS;
  return p;
}

std::uint32_t CLOCKSEED() {
  static std::uint32_t last = 0;
  static bool any = false;
  std::uint32_t seed = platform::GetTickCount();
  // Two skies asked for within one millisecond still differ.
  if (any && seed == last) ++seed;
  last = seed;
  any = true;
  return seed;
}

void MAKESKY() {
  if (!SKY.SEEDED) {
    // Each generation re-seeds from the clock, so every run has its own sky.
    for (std::int32_t mode = 0; mode <= 2; ++mode)
      cloudgen::GENTEXHIGHCLOUD2D(CLOUD_QUALITY, CLOUD_SCALE, CLOUD_GREY, CLOUD_GREY, CLOUD_GREY, mode,
                                  TEXCLOUD[mode]);
    return;
  }
  say_seed("start", SKY.SEED);
  make_seeded();
}

void NEWSKY() {
  for (std::int32_t mode = 0; mode <= 2; ++mode) {
    const GLuint old = TEXCLOUD[mode];
    if (old != 0) glDeleteTextures(1, &old);
    TEXCLOUD[mode] = 0;
  }
  SKY.SEEDED = true;
  SKY.SEED = CLOCKSEED();
  say_seed("key R", SKY.SEED);
  make_seeded();
}

std::string EXPORTSKY(const std::string& DIR, std::uint32_t SEED, std::int32_t SIZE, bool SEAMLESS) {
  std::error_code ec;
  std::filesystem::create_directories(DIR, ec);
  if (!std::filesystem::is_directory(DIR))
    return "cannot make the folder '" + DIR + "'" + (ec ? ": " + ec.message() : std::string());
  // Large clouds take long (8192 texels some 50 s): a terminal is shown how far
  // the export is, redrawn by a thread of its own while a cloud is made.
  PROGRESSLINE progress("exporting", "clouds", 3, std::chrono::seconds(1));
  std::atomic<std::int64_t> done{0};
  std::jthread ticker([&progress, &done](std::stop_token stop) {
    while (!stop.stop_requested()) {
      progress.UPDATE(done);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto finished = [&] {
    ticker.request_stop();
    ticker.join();
    progress.END(done);
  };
  for (std::int32_t i = 0; i <= 2; ++i) {
    const std::vector<std::uint8_t> pixels = cloudgen::CLOUDPIXELS(SKYCLOUD(SEED, i, SIZE, SEAMLESS));
    PNGPICTURE picture;
    picture.WIDTH = picture.HEIGHT = SIZE;
    picture.CHANNELS = 4;
    picture.PIXELS = pixels;
    const std::string path = (std::filesystem::path(DIR) / ("cloud-" + std::to_string(i) + ".png")).string();
    if (std::string error = WRITEPNG(path, picture); !error.empty()) {
      finished();
      return error;
    }
    ++done;
  }
  finished();
  return {};
}

}  // namespace app
