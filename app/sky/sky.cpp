// SPDX-License-Identifier: MIT
// The demo's cloud textures and their seeds (see sky.hpp).
#include "app/sky/sky.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "app/output/exr_file.hpp"
#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/progress.hpp"
#include "app/sky/work_pool.hpp"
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
  if (sky_hooks().before_upload) sky_hooks().before_upload(pixels, params, ALL_SKY_PICTURES);
  for (std::int32_t i = 0; i <= 2; ++i) clouds::upload_cloud_texture(params[i].SIZE, pixels[i], textures[i]);
  if (sky_hooks().after_upload) sky_hooks().after_upload(ALL_SKY_PICTURES);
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

namespace {

// The end of a progress line after SECONDS: the time taken once DONE of ALL
// steps are done, the time left at the rate of the DONE steps made in SPENT
// seconds once there is one, else the time so far.
std::string timing(double SECONDS, std::int64_t DONE, std::int64_t ALL, double SPENT) {
  if (ALL > 0 && DONE >= ALL) return ", " + std::to_string(std::llround(SECONDS)) + " s";
  if (DONE > 0 && SPENT > 0)
    return ", " +
           std::to_string(std::llround(static_cast<double>(ALL - DONE) * SPENT / static_cast<double>(DONE))) +
           " s left";
  return ", " + std::to_string(std::llround(SECONDS)) + " s so far";
}

}  // namespace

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
  return text + timing(SECONDS, done, parts, encoding);
}

cloudgen::Params public_params(const cloudgen::CLOUDPARAMS& PARAMS) {
  cloudgen::Params p;
  p.size = PARAMS.SIZE;
  p.roughness = PARAMS.SCALE;
  p.color = {PARAMS.R, PARAMS.G, PARAMS.B};
  p.mode = static_cast<cloudgen::Mode>(PARAMS.MODE);
  p.seed = PARAMS.SEED;
  p.seamless = PARAMS.SEAMLESS;
  p.cover_curve = PARAMS.CURVE;
  p.coverage = PARAMS.COVERAGE;
  p.sharpness = PARAMS.SHARPNESS;
  p.straight_alpha = PARAMS.STRAIGHT;
  p.rules = PARAMS.RULES;
  p.cloud_scale = PARAMS.CLOUD_SCALE;
  p.detail = PARAMS.DETAIL;
  p.shape_time = PARAMS.SHAPE_TIME;
  return p;
}

cloudgen::BandRunner pool_bands() {
  return [](int count, const std::function<void(int)>& band) { WorkPool::shared(false).split(count, band); };
}

namespace {

std::string recipe_key(const ExportSettings& how) { return how.recipe.empty() ? std::string() : RECIPE_KEY; }

}  // namespace

std::string normal_map_file(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                            std::atomic<FileStage>& STAGE, std::string& ERROR) {
  const std::vector<std::uint8_t> normals = cloudgen::normal_map(public_params(PARAMS), HOW.normal_strength);
  STAGE = FileStage::encoding;
  // The map's alpha is always opaque: RGB alone is what normal maps are kept as.
  std::vector<std::uint8_t> rgb(normals.size() / 4 * 3);
  for (std::size_t t = 0, k = 0; t < normals.size(); t += 4, k += 3)
    std::copy_n(normals.begin() + static_cast<std::ptrdiff_t>(t), 3, rgb.begin() + static_cast<std::ptrdiff_t>(k));
  PngPicture picture;
  picture.width = picture.height = PARAMS.SIZE;
  picture.channels = 3;
  picture.pixels = rgb;
  picture.level = HOW.level;
  picture.text_key = recipe_key(HOW);
  picture.text = HOW.recipe;
  // In parts on the pool, as the cloud pictures are: the same bytes on any number of threads.
  std::vector<PngPart> parts(static_cast<std::size_t>(png_part_count(picture)));
  WorkPool::shared(false).split(static_cast<std::int32_t>(parts.size()), [&](std::int32_t k) {
    parts[static_cast<std::size_t>(k)] = png_encode_part(picture, k);
  });
  std::string file;
  ERROR = png_join(picture, parts, file);
  return file;
}

std::string height16_file(std::int32_t SIDE, std::span<const std::uint16_t> DENSITY, const ExportSettings& HOW,
                          std::string& ERROR) {
  Grey16Picture picture;
  picture.width = picture.height = SIDE;
  picture.values = DENSITY;
  picture.level = HOW.level;
  picture.text_key = recipe_key(HOW);
  picture.text = HOW.recipe;
  std::string file;
  ERROR = png_encode_grey16(picture, file);
  return file;
}

std::string float_file(std::int32_t SIDE, std::span<const float> DENSITY, const ExportSettings& HOW,
                       std::string& ERROR) {
  ExrPicture picture;
  picture.width = picture.height = SIDE;
  picture.values = DENSITY;
  picture.text_key = recipe_key(HOW);
  picture.text = HOW.recipe;
  std::string file;
  ERROR = exr_encode(picture, file);
  return file;
}

std::string height16_format_file(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                                 std::atomic<FileStage>& STAGE, std::string& ERROR) {
  const std::vector<std::uint16_t> density = cloudgen::generate_density16(public_params(PARAMS), pool_bands());
  STAGE = FileStage::encoding;
  return height16_file(PARAMS.SIZE, density, HOW, ERROR);
}

std::string float_format_file(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                              std::atomic<FileStage>& STAGE, std::string& ERROR) {
  const std::vector<float> density = cloudgen::generate_density_float(public_params(PARAMS), pool_bands());
  STAGE = FileStage::encoding;
  return float_file(PARAMS.SIZE, density, HOW, ERROR);
}

std::string other_files_progress_text(const std::vector<std::string>& NAMES, const std::vector<FileStage>& STAGES,
                                      double SECONDS) {
  static constexpr const char* WORDS[] = {"waiting", "making", "encoding", "made"};
  std::string text = "exporting clouds:";
  std::int64_t made = 0;
  for (std::size_t n = 0; n < NAMES.size(); ++n) {
    text += std::string(n ? ";" : "") + " " + NAMES[n];
    for (std::size_t i = 0; i < 3 && n * 3 + i < STAGES.size(); ++i) {
      const FileStage stage = STAGES[n * 3 + i];
      made += stage == FileStage::made;
      text += std::string(i ? "," : "") + " cloud-" + std::to_string(i) + " " + WORDS[static_cast<int>(stage)];
    }
  }
  return text + timing(SECONDS, made, static_cast<std::int64_t>(STAGES.size()), SECONDS);
}

namespace {

// One file of the export: which format, of which cloud, where it goes, and
// once made its bytes or why it could not be made.
struct ExportFile {
  const ExportFormat* format = nullptr;
  std::int32_t cloud = 0;
  std::string path, bytes, error;
};

const ExportFormat* format_named(const std::string& name) {
  for (const ExportFormat& format : EXPORT_FORMATS)
    if (name == format.name) return &format;
  return nullptr;
}

// Makes the files of the formats other than the cloud picture, side by side
// on the work pool, each one a task; STOPPED is asked before each.
void make_other_files(std::vector<ExportFile*>& files, const std::array<std::uint32_t, 3>& seeds,
                      const CloudLook& look, const ExportSettings& how, const std::function<bool()>& stopped) {
  if (files.empty()) return;
  const auto count = static_cast<std::int32_t>(files.size());
  std::vector<std::string> names;
  for (const ExportFile* f : files)
    if (names.empty() || names.back() != f->format->name) names.push_back(f->format->name);
  const auto stages = std::make_unique<std::atomic<FileStage>[]>(files.size());
  ProgressTicker progress(
      [&](double seconds) {
        std::vector<FileStage> now(files.size());
        for (std::size_t k = 0; k < files.size(); ++k) now[k] = stages[k].load();
        return other_files_progress_text(names, now, seconds);
      },
      std::chrono::seconds(1));
  WorkPool::shared(false).split(count, [&](std::int32_t k) {
    ExportFile& f = *files[static_cast<std::size_t>(k)];
    std::atomic<FileStage>& stage = stages[static_cast<std::size_t>(k)];
    if (stopped && stopped()) {
      f.error = EXPORT_STOPPED;
      return;
    }
    stage = FileStage::making;
    const cloudgen::CLOUDPARAMS params = cloud_params_of(seeds[static_cast<std::size_t>(f.cloud)], f.cloud, look);
    try {
      f.bytes = f.format->make(params, how, stage, f.error);
    } catch (const std::bad_alloc&) {
      f.bytes.clear();
      f.error = no_memory_for_clouds(look.size);
    } catch (const std::exception& e) {
      f.bytes.clear();
      f.error = e.what();
    }
    stage = FileStage::made;
  });
}

}  // namespace

std::string export_sky(const std::string& DIR, const std::array<std::uint32_t, 3>& SEEDS, const CloudLook& LOOK,
                       const ExportSettings& HOW, const std::function<bool()>& STOPPED) {
  OutputSet set;
  if (std::string error = set.make_folder(DIR); !error.empty()) return error;
  // Every file of every format asked for, format by format.
  std::vector<ExportFile> files;
  bool pictures = false;  // the cloud pictures themselves ("rgba")
  for (const std::string& name : HOW.formats) {
    const ExportFormat* format = format_named(name);
    if (!format) return "no export format '" + name + "'";
    pictures = pictures || !format->make;
    for (std::int32_t i = 0; i <= 2; ++i) {
      ExportFile f;
      f.format = format;
      f.cloud = i;
      f.path = DIR + (DIR.back() == '/' ? "" : "/") + "cloud-" + std::to_string(i) + format->file_end;
      // Every name is checked before the long work of making the clouds.
      if (std::string why = check_output_file(f.path); !why.empty()) return "cannot write the clouds: " + why;
      files.push_back(std::move(f));
    }
  }
  if (pictures) {
    // Made and encoded side by side, each file in parts (the encoding is most
    // of the time), then written in turn as one set.
    std::array<std::string, 3> errors;
    // Large clouds take long (8192 texels some 50 s): a terminal is shown
    // that the export goes on, and for how long it has.
    std::array<std::string, 3> made = encode_sky(SEEDS, LOOK, HOW, errors, true, STOPPED, [](const SkyMaker& work) {
      ProgressTicker progress([&work](double seconds) { return export_progress_text(work.progress(), seconds); },
                              std::chrono::seconds(1));
      work.wait();
    });
    for (ExportFile& f : files) {
      if (f.format->make) continue;
      f.bytes = std::move(made[static_cast<std::size_t>(f.cloud)]);
      f.error = errors[static_cast<std::size_t>(f.cloud)];
    }
  }
  // "" or why the first file that could not be made was not; a lack of
  // memory is said as it is, the encoder's words name the file.
  const auto failure = [&files]() -> std::string {
    for (const ExportFile& f : files)
      if (!f.error.empty())
        return f.error.rfind(NO_MEMORY_FOR_CLOUDS, 0) == 0 || f.error == EXPORT_STOPPED
                   ? f.error
                   : "cannot write '" + f.path + "': " + f.error;
    return {};
  };
  if (STOPPED()) return EXPORT_STOPPED;
  if (std::string why = failure(); !why.empty()) return why;
  std::vector<ExportFile*> others;
  for (ExportFile& f : files)
    if (f.format->make) others.push_back(&f);
  make_other_files(others, SEEDS, LOOK, HOW, STOPPED);
  if (STOPPED()) return EXPORT_STOPPED;
  if (std::string why = failure(); !why.empty()) return why;
  for (ExportFile& f : files) {
    auto write = [&f](std::FILE* file) {
      std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
      return std::string();
    };
    if (std::string error = set.add(f.path, write); !error.empty()) return error;
    f.bytes = {};
  }
  if (STOPPED()) return EXPORT_STOPPED;
  return set.commit();
}

}  // namespace app
