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

SkySettings sky_settings;

namespace {

void say_seed(const char* why, std::uint32_t seed) {
  if (!sky_settings.verbose) return;
  std::fprintf(stderr, "clouds: seed %u (%s)\n", seed, why);
  std::fflush(stderr);
}

}  // namespace

SkyParams params_of_sky(const SkySettings& SKY) {
  SkyParams params;
  for (std::int32_t i = 0; i <= 2; ++i)
    params[static_cast<std::size_t>(i)] =
        SKY.seeded ? sky_cloud(SKY.seed, i, SKY.look)
                   : cloud_params_of(SKY.seeds[static_cast<std::size_t>(i)], i, SKY.look);
  return params;
}

SkyPictureHooks& sky_hooks() {
  static SkyPictureHooks hooks;
  return hooks;
}

namespace {

// Makes the three textures of SKY.SEEDS into TEXTURES.
void make_from_seeds(CloudTextureNames& textures) {
  std::array<cloudgen::CLOUDPARAMS, 3> params;
  for (std::int32_t i = 0; i <= 2; ++i) params[i] = cloud_params_of(sky_settings.seeds[i], i, sky_settings.look);
  std::array<SkyPicture, 3> pixels = sky_pixels(params);
  if (sky_hooks().before_upload) sky_hooks().before_upload(pixels, params);
  for (std::int32_t i = 0; i <= 2; ++i) clouds::upload_cloud_texture(params[i].SIZE, pixels[i], textures[i]);
  if (sky_hooks().after_upload) sky_hooks().after_upload();
}

void derive_seeds() {
  for (std::int32_t i = 0; i <= 2; ++i) sky_settings.seeds[i] = cloudgen::DERIVEDSEED(sky_settings.seed, i);
}

}  // namespace

cloudgen::CLOUDPARAMS cloud_params_of(std::uint32_t GENERATORSEED, std::int32_t INDEX, const CloudLook& LOOK) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = LOOK.size;
  p.SCALE = LOOK.roughness;
  p.R = LOOK.r;
  p.G = LOOK.g;
  p.B = LOOK.b;
  p.MODE = INDEX;
  p.SEED = GENERATORSEED;
  p.SEAMLESS = LOOK.seamless;
  p.CURVE = LOOK.curve;
  p.COVERAGE = LOOK.coverage;
  p.SHARPNESS = LOOK.sharpness;
  p.RULES = LOOK.rules;
  p.CLOUD_SCALE = LOOK.cloud_scale;
  p.DETAIL = LOOK.detail;
  p.SHAPE_TIME = LOOK.shape_time;
  return p;
}

cloudgen::CLOUDPARAMS sky_cloud(std::uint32_t SEED, std::int32_t INDEX, const CloudLook& LOOK) {
  return cloud_params_of(cloudgen::DERIVEDSEED(SEED, INDEX), INDEX, LOOK);
}

cloudgen::CLOUDPARAMS sky_cloud(std::uint32_t SEED, std::int32_t INDEX, std::int32_t SIZE, bool SEAMLESS) {
  CloudLook look;
  look.size = SIZE;
  look.seamless = SEAMLESS;
  return sky_cloud(SEED, INDEX, look);
}

std::array<std::int32_t, 3> straight_colour(const CloudLook& LOOK, bool COLOURGIVEN) {
  const CloudLook classic;
  const bool grey = LOOK.r == classic.r && LOOK.g == classic.g && LOOK.b == classic.b;
  if (COLOURGIVEN || !grey) return {LOOK.r, LOOK.g, LOOK.b};
  return {255, 255, 255};
}

std::uint32_t clock_seed() {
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

void make_sky(CloudTextureNames& TEXTURES) {
  if (!sky_settings.seeded) {
    // Each texture takes its own seed from the clock, as the generator always
    // did, so every run has its own sky.
    if (!sky_settings.seeds_given)
      for (std::int32_t i = 0; i <= 2; ++i) sky_settings.seeds[i] = clouds::clock_cloud_seed();
  } else {
    say_seed("start", sky_settings.seed);
    derive_seeds();
  }
  make_from_seeds(TEXTURES);
}

std::array<std::string, 3> encode_sky(const std::array<std::uint32_t, 3>& SEEDS, const CloudLook& LOOK,
                                      const ExportSettings& HOW, std::array<std::string, 3>& ERRORS,
                                      bool SIDEBYSIDE, const std::function<bool()>& STOPPED,
                                      const std::function<void(const SkyMaker&)>& WAIT) {
  SkyParams params;
  for (std::int32_t i = 0; i <= 2; ++i) {
    params[i] = cloud_params_of(SEEDS[i], i, LOOK);
    params[i].STRAIGHT = HOW.straight;
    if (HOW.straight) {
      // Straight alpha's RGB is the colour throughout; the density, alpha,
      // does not depend on it.
      params[i].R = HOW.colour[0];
      params[i].G = HOW.colour[1];
      params[i].B = HOW.colour[2];
    }
  }
  SkyEncoding encoding;
  encoding.level = HOW.level;
  encoding.zlib_parts = HOW.zlib_parts;
  encoding.light = HOW.light;
  if (!HOW.recipe.empty()) {
    encoding.text_key = RECIPE_KEY;
    encoding.text = HOW.recipe;
  }
  const std::string no_memory = no_memory_for_clouds(LOOK.size);
  std::array<std::string, 3> files;
  if (SIDEBYSIDE) {
    SkyMaker work(params, encoding, false, STOPPED);
    if (WAIT) WAIT(work);
    work.wait();
    for (std::size_t i = 0; i < 3; ++i) {
      try {
        files[i] = work.take_file(i, ERRORS[i]);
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
      if (HOW.light) clouds::light_cloud_pixels(pixels, LOOK.size, *HOW.light);
      PngPicture picture;
      picture.width = picture.height = LOOK.size;
      picture.channels = 4;
      picture.pixels = pixels;
      picture.level = encoding.level;
      picture.text_key = encoding.text_key;
      picture.text = encoding.text;
      ERRORS[i] = png_encode(picture, files[i]);
    } catch (const std::bad_alloc&) {
      ERRORS[i] = no_memory;
    }
  }
  return files;
}

std::string export_progress_text(const SkyProgress& PROGRESS, double SECONDS) {
  std::string text = "exporting clouds:";
  std::int64_t parts = 0, done = 0, known = 0;
  for (const SkyProgress::Picture& p : PROGRESS.pictures) known = std::max<std::int64_t>(known, p.parts);
  for (std::size_t i = 0; i < 3; ++i) {
    const SkyProgress::Picture& p = PROGRESS.pictures[i];
    text += std::string(i ? "," : "") + " cloud-" + std::to_string(i) + " ";
    if (p.done)
      text += "encoded";
    else if (p.parts > 0)
      text += "encoding " + std::to_string(p.parts_done) + " of " + std::to_string(p.parts) + " parts";
    else
      text += "making (" + std::to_string(p.bands) + " bands)";
    // The three are of one size: one picture's parts stand for another's not yet known.
    parts += p.parts > 0 ? p.parts : known;
    done += p.done ? (p.parts > 0 ? p.parts : known) : p.parts_done;
  }
  const double encoding = PROGRESS.encoding_from >= 0 ? SECONDS - PROGRESS.encoding_from : 0.0;
  if (done >= parts && known > 0) return text + ", " + std::to_string(std::llround(SECONDS)) + " s";
  if (done > 0 && encoding > 0)
    return text + ", " + std::to_string(std::llround(static_cast<double>(parts - done) * encoding / done)) +
           " s left";
  return text + ", " + std::to_string(std::llround(SECONDS)) + " s so far";
}

std::string export_sky(const std::string& DIR, const std::array<std::uint32_t, 3>& SEEDS, const CloudLook& LOOK,
                       const ExportSettings& HOW, const std::function<bool()>& STOPPED) {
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
    files = encode_sky(SEEDS, LOOK, HOW, errors, true, STOPPED, [](const SkyMaker& work) {
      ProgressTicker progress([&work](double seconds) { return export_progress_text(work.progress(), seconds); },
                              std::chrono::seconds(1));
      work.wait();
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
