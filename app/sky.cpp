// The demo's cloud textures and their seeds (see sky.hpp).
#include "app/sky.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <new>
#include <vector>

#include "app/app_state.hpp"
#include "app/output_file.hpp"
#include "app/png_file.hpp"
#include "clouds/high_cloud.hpp"
#include "platform/win32.hpp"

namespace app {

// Builds the demo's three cloud textures, one per mode 0 to 2, in TEXCLOUD, and can export a set
// of clouds as PNG files. The settings in SKY steer the textures, while an export takes its seed,
// size and seamlessness as arguments. Seeded textures and exports both get their parameters from
// SKYCLOUD, so equal arguments describe the same clouds. NEWSKY switches SKY to seeded for good,
// so a later MAKESKY repeats the newest seed instead of leaving seeding to the generator.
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
    cloudgen::MAKECLOUDTEXTURE(SKYCLOUD(SKY.SEED, mode, SKY.SIZE, SKY.SEAMLESS), TEXCLOUD[mode]);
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
  // The result is compared with the previous one only: a reading of 5000 after a returned 5000
  // gives 5001. The flag any keeps a first reading of 0 from counting as a repeat of last's
  // initial value.
  std::uint32_t seed = platform::GetTickCount();
  // Two skies asked for within one millisecond still differ.
  if (any && seed == last) ++seed;
  last = seed;
  any = true;
  return seed;
}

void MAKESKY() {
  // This path uses the fixed constants, so SKY.SIZE and SKY.SEAMLESS have no effect on it.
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
    // Zeroed so that the slot no longer holds a deleted name when make_seeded reaches it.
    TEXCLOUD[mode] = 0;
  }
  SKY.SEEDED = true;
  SKY.SEED = CLOCKSEED();
  say_seed("key R", SKY.SEED);
  make_seeded();
}

std::string EXPORTSKY(const std::string& DIR, std::uint32_t SEED, std::int32_t SIZE, bool SEAMLESS,
                      const std::function<bool()>& STOPPED) {
  OUTPUTSET set;
  if (std::string error = set.MAKEFOLDER(DIR); !error.empty()) return error;
  std::string paths[3];
  for (std::int32_t i = 0; i <= 2; ++i) {
    paths[i] = DIR + (DIR.back() == '/' ? "" : "/") + "cloud-" + std::to_string(i) + ".png";
    // Every name is checked before the long work of making the clouds.
    if (std::string why = CHECKOUTPUTFILE(paths[i]); !why.empty()) return "cannot write the clouds: " + why;
  }
  for (std::int32_t i = 0; i <= 2; ++i) {
    std::vector<std::uint8_t> pixels;
    try {
      pixels = cloudgen::CLOUDPIXELS(SKYCLOUD(SEED, i, SIZE, SEAMLESS));
    } catch (const std::bad_alloc&) {
      return "not enough memory for clouds of " + std::to_string(SIZE) + " x " + std::to_string(SIZE);
    }
    // Asked once the slow pixel work is over, before this picture is encoded and added to the set.
    if (STOPPED()) return EXPORT_STOPPED;
    PNGPICTURE picture;
    picture.WIDTH = picture.HEIGHT = SIZE;
    picture.CHANNELS = 4;
    picture.PIXELS = pixels;
    if (std::string error = set.ADD(paths[i], [&](std::FILE* file) { return WRITEPNG(file, picture); });
        !error.empty())
      return error;
  }
  // The last chance to stop: after this the set is committed.
  if (STOPPED()) return EXPORT_STOPPED;
  return set.COMMIT();
}

}  // namespace app
