// SPDX-License-Identifier: MIT
// The demo's cloud textures and their seeds (see sky.hpp).
#include "app/sky/sky.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/progress.hpp"
#include "clouds/high_cloud.hpp"
#include "platform/win32.hpp"

namespace app {

SKYSETTINGS SKY;

namespace {

void say_seed(const char* why, std::uint32_t seed) {
  if (!SKY.VERBOSE) return;
  std::fprintf(stderr, "clouds: seed %u (%s)\n", seed, why);
  std::fflush(stderr);
}

}  // namespace

SKYPARAMS PARAMSOFSKY(const SKYSETTINGS& SKY) {
  SKYPARAMS params;
  for (std::int32_t i = 0; i <= 2; ++i)
    params[static_cast<std::size_t>(i)] = SKY.SEEDED
                                              ? SKYCLOUD(SKY.SEED, i, SKY.LOOK)
                                              : CLOUDPARAMSOF(SKY.SEEDS[static_cast<std::size_t>(i)], i, SKY.LOOK);
  return params;
}

SKYPICTUREHOOKS& SKYHOOKS() {
  static SKYPICTUREHOOKS hooks;
  return hooks;
}

namespace {

// Makes the three textures of SKY.SEEDS into TEXTURES.
void make_from_seeds(CLOUDTEXTURENAMES& textures) {
  std::array<cloudgen::CLOUDPARAMS, 3> params;
  for (std::int32_t i = 0; i <= 2; ++i) params[i] = CLOUDPARAMSOF(SKY.SEEDS[i], i, SKY.LOOK);
  std::array<SKYPICTURE, 3> pixels = SKYPIXELS(params);
  if (SKYHOOKS().before_upload) SKYHOOKS().before_upload(pixels, params);
  for (std::int32_t i = 0; i <= 2; ++i) clouds::UPLOADCLOUDTEXTURE(params[i].SIZE, pixels[i], textures[i]);
  if (SKYHOOKS().after_upload) SKYHOOKS().after_upload();
}

void derive_seeds() {
  for (std::int32_t i = 0; i <= 2; ++i) SKY.SEEDS[i] = cloudgen::DERIVEDSEED(SKY.SEED, i);
}

}  // namespace

cloudgen::CLOUDPARAMS CLOUDPARAMSOF(std::uint32_t GENERATORSEED, std::int32_t INDEX, const CLOUDLOOK& LOOK) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = LOOK.SIZE;
  p.SCALE = LOOK.ROUGHNESS;
  p.R = LOOK.R;
  p.G = LOOK.G;
  p.B = LOOK.B;
  p.MODE = INDEX;
  p.SEED = GENERATORSEED;
  p.SEAMLESS = LOOK.SEAMLESS;
  p.CURVE = LOOK.CURVE;
  p.COVERAGE = LOOK.COVERAGE;
  p.SHARPNESS = LOOK.SHARPNESS;
  p.RULES = LOOK.RULES;
  p.CLOUD_SCALE = LOOK.CLOUDSCALE;
  p.DETAIL = LOOK.DETAIL;
  p.SHAPE_TIME = LOOK.SHAPETIME;
  return p;
}

cloudgen::CLOUDPARAMS SKYCLOUD(std::uint32_t SEED, std::int32_t INDEX, const CLOUDLOOK& LOOK) {
  return CLOUDPARAMSOF(cloudgen::DERIVEDSEED(SEED, INDEX), INDEX, LOOK);
}

cloudgen::CLOUDPARAMS SKYCLOUD(std::uint32_t SEED, std::int32_t INDEX, std::int32_t SIZE, bool SEAMLESS) {
  CLOUDLOOK look;
  look.SIZE = SIZE;
  look.SEAMLESS = SEAMLESS;
  return SKYCLOUD(SEED, INDEX, look);
}

std::array<std::int32_t, 3> STRAIGHTCOLOUR(const CLOUDLOOK& LOOK, bool COLOURGIVEN) {
  const CLOUDLOOK classic;
  const bool grey = LOOK.R == classic.R && LOOK.G == classic.G && LOOK.B == classic.B;
  if (COLOURGIVEN || !grey) return {LOOK.R, LOOK.G, LOOK.B};
  return {255, 255, 255};
}

std::uint32_t CLOCKSEED() {
  static std::uint32_t last = 0;
  static bool any = false;
  std::uint32_t seed = platform::GetTickCount();
  // Skies asked for within one millisecond still differ: each seed is past
  // the one before (as the clock goes, across its wrap too).
  if (any && static_cast<std::int32_t>(seed - last) <= 0) seed = last + 1;
  last = seed;
  any = true;
  return seed;
}

void MAKESKY(CLOUDTEXTURENAMES& TEXTURES) {
  if (!SKY.SEEDED) {
    // Each texture takes its own seed from the clock, as the generator always
    // did, so every run has its own sky.
    if (!SKY.SEEDSGIVEN)
      for (std::int32_t i = 0; i <= 2; ++i) SKY.SEEDS[i] = clouds::CLOCKCLOUDSEED();
  } else {
    say_seed("start", SKY.SEED);
    derive_seeds();
  }
  make_from_seeds(TEXTURES);
}

std::array<std::string, 3> ENCODESKY(const std::array<std::uint32_t, 3>& SEEDS, const CLOUDLOOK& LOOK,
                                     const EXPORTSETTINGS& HOW, std::array<std::string, 3>& ERRORS, bool SIDEBYSIDE,
                                     const std::function<bool()>& STOPPED,
                                     const std::function<void(const SKYMAKER&)>& WAIT) {
  SKYPARAMS params;
  for (std::int32_t i = 0; i <= 2; ++i) {
    params[i] = CLOUDPARAMSOF(SEEDS[i], i, LOOK);
    params[i].STRAIGHT = HOW.STRAIGHT;
    if (HOW.STRAIGHT) {
      // Straight alpha's RGB is the colour throughout; the density, alpha,
      // does not depend on it.
      params[i].R = HOW.COLOUR[0];
      params[i].G = HOW.COLOUR[1];
      params[i].B = HOW.COLOUR[2];
    }
  }
  SKYENCODING encoding;
  encoding.LEVEL = HOW.LEVEL;
  encoding.ZLIBPARTS = HOW.ZLIBPARTS;
  encoding.LIGHT = HOW.LIGHT;
  if (!HOW.RECIPE.empty()) {
    encoding.TEXTKEY = RECIPE_KEY;
    encoding.TEXT = HOW.RECIPE;
  }
  const std::string no_memory = no_memory_for_clouds(LOOK.SIZE);
  std::array<std::string, 3> files;
  if (SIDEBYSIDE) {
    SKYMAKER work(params, encoding, false, STOPPED);
    if (WAIT) WAIT(work);
    work.WAIT();
    for (std::size_t i = 0; i < 3; ++i) {
      try {
        files[i] = work.TAKEFILE(i, ERRORS[i]);
      } catch (const std::bad_alloc&) {
        ERRORS[i] = no_memory;
      } catch (const SkyStopped&) {
        ERRORS[i] = EXPORT_STOPPED;
      }
    }
    return files;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    try {
      std::vector<std::uint8_t> pixels = cloudgen::CLOUDPIXELS(params[i]);
      if (HOW.LIGHT) clouds::light_cloud_pixels(pixels, LOOK.SIZE, *HOW.LIGHT);
      PngPicture picture;
      picture.width = picture.height = LOOK.SIZE;
      picture.channels = 4;
      picture.pixels = pixels;
      picture.level = encoding.LEVEL;
      picture.text_key = encoding.TEXTKEY;
      picture.text = encoding.TEXT;
      ERRORS[i] = png_encode(picture, files[i]);
    } catch (const std::bad_alloc&) {
      ERRORS[i] = no_memory;
    }
  }
  return files;
}

std::string EXPORTPROGRESSTEXT(const SKYPROGRESS& PROGRESS, double SECONDS) {
  std::string text = "exporting clouds:";
  std::int64_t parts = 0, done = 0, known = 0;
  for (const SKYPROGRESS::Picture& p : PROGRESS.PICTURES) known = std::max<std::int64_t>(known, p.PARTS);
  for (std::size_t i = 0; i < 3; ++i) {
    const SKYPROGRESS::Picture& p = PROGRESS.PICTURES[i];
    text += std::string(i ? "," : "") + " cloud-" + std::to_string(i) + " ";
    if (p.DONE)
      text += "encoded";
    else if (p.PARTS > 0)
      text += "encoding " + std::to_string(p.PARTSDONE) + " of " + std::to_string(p.PARTS) + " parts";
    else
      text += "making (" + std::to_string(p.BANDS) + " bands)";
    // The three are of one size: one picture's parts stand for another's not yet known.
    parts += p.PARTS > 0 ? p.PARTS : known;
    done += p.DONE ? (p.PARTS > 0 ? p.PARTS : known) : p.PARTSDONE;
  }
  const double encoding = PROGRESS.ENCODINGFROM >= 0 ? SECONDS - PROGRESS.ENCODINGFROM : 0.0;
  if (done >= parts && known > 0) return text + ", " + std::to_string(std::llround(SECONDS)) + " s";
  if (done > 0 && encoding > 0)
    return text + ", " + std::to_string(std::llround(static_cast<double>(parts - done) * encoding / done)) +
           " s left";
  return text + ", " + std::to_string(std::llround(SECONDS)) + " s so far";
}

std::string EXPORTSKY(const std::string& DIR, const std::array<std::uint32_t, 3>& SEEDS, const CLOUDLOOK& LOOK,
                      const EXPORTSETTINGS& HOW, const std::function<bool()>& STOPPED) {
  OutputSet set;
  if (std::string error = set.make_folder(DIR); !error.empty()) return error;
  std::string paths[3];
  for (std::int32_t i = 0; i <= 2; ++i) {
    paths[i] = DIR + (DIR.back() == '/' ? "" : "/") + "cloud-" + std::to_string(i) + ".png";
    // Every name is checked before the long work of making the clouds.
    if (std::string why = check_output_file(paths[i]); !why.empty()) return "cannot write the clouds: " + why;
  }
  // Made and encoded side by side, each file in parts (the encoding is most
  // of the time), then written in turn as one set.
  std::array<std::string, 3> errors;
  std::array<std::string, 3> files;
  {
    // Large clouds take long (8192 texels some 50 s): a terminal is shown
    // that the export goes on, and for how long it has.
    files = ENCODESKY(SEEDS, LOOK, HOW, errors, true, STOPPED, [](const SKYMAKER& work) {
      ProgressTicker progress([&work](double seconds) { return EXPORTPROGRESSTEXT(work.PROGRESS(), seconds); },
                              std::chrono::seconds(1));
      work.WAIT();
    });
  }
  if (STOPPED()) return EXPORT_STOPPED;
  for (std::int32_t i = 0; i <= 2; ++i) {
    // A lack of memory is said as it is; libpng's words name the file.
    if (!errors[i].empty())
      return errors[i].rfind(NO_MEMORY_FOR_CLOUDS, 0) == 0 ? errors[i]
                                                           : "cannot write '" + paths[i] + "': " + errors[i];
    auto write = [&](std::FILE* file) {
      std::fwrite(files[i].data(), 1, files[i].size(), file);
      return std::string();
    };
    if (std::string error = set.add(paths[i], write); !error.empty()) return error;
  }
  if (STOPPED()) return EXPORT_STOPPED;
  return set.commit();
}

}  // namespace app
