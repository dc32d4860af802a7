// SPDX-License-Identifier: MIT
// The demo's three cloud textures: made at start-up either as always (each
// seeded from the clock by the generator's own rule) or all three from one
// seed that a user gives or that is shown to them, so that a sky can be made
// again (a new one on the key R is asked for in sky_history.hpp); and
// exported as files of the formats asked for (EXPORT_FORMATS).
// The three of one sky are made side by side on the work pool (sky_work.hpp),
// and uploaded in turn on the GL thread. Builds on the cloud generator's pixel
// function, the sky's work and the PNG and OpenEXR writers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/sky/sky_pictures.hpp"
#include "cloudgen/cloudgen.hpp"
#include "cloudgen/src/cloud_params.hpp"
#include "clouds/cloud_light.hpp"
#include "framework/runtime_check.hpp"

namespace app {

// What the clouds look like, as the look options set it; the defaults are
// the classic sky (256 texels, noise 8, grey 150, no cover curve).
struct CloudLook {
  std::int32_t size = 256;
  float roughness = 8.0f;  // the generator's SCALE
  bool curve = false;  // the cover curve, with the two values below
  float coverage = 0.5f, sharpness = 0.96f;
  std::int32_t r = 150, g = 150, b = 150;
  bool seamless = false;
  // The generator's rules (cloudgen::RULES_1_1 for the pictures of 1.1.0,
  // whose recipes name no rules).
  std::int32_t rules = cloudgen::RULES_CURRENT;
  float cloud_scale = 1.0f;  // the generator's CLOUD_SCALE: 2, 4, ... smaller clouds
  float detail = 1.0f;  // the generator's DETAIL
  float shape_time = 0.0f;  // the generator's SHAPE_TIME, 0..1
  bool operator==(const CloudLook&) const = default;
};

// How the demo's clouds are made. SEEDED false: texture i from its own seed
// SEEDS[i], taken from the clock as the generator always took it. SEEDED
// true: texture i from DERIVEDSEED(SEED, i). SEEDS always holds the seeds the
// textures on screen were made from.
struct SkySettings {
  bool seeded = false;
  std::uint32_t seed = 0;
  std::array<std::uint32_t, 3> seeds{};
  bool seeds_given = false;  // not SEEDED: SEEDS were set before make_sky, not from the clock
  CloudLook look;
  bool verbose = false;  // say each seed on stderr
  bool colour_given = false;  // the look's colour was asked for, even if it is the classic grey
};
extern SkySettings sky_settings;

// The parameters of cloud texture INDEX (0..2, also its mode) made with the
// generator seed GENERATORSEED (already derived, or the clock's).
cloudgen::CLOUDPARAMS cloud_params_of(std::uint32_t GENERATORSEED, std::int32_t INDEX, const CloudLook& LOOK);

// The parameters of cloud texture INDEX of sky seed SEED.
cloudgen::CLOUDPARAMS sky_cloud(std::uint32_t SEED, std::int32_t INDEX, const CloudLook& LOOK);
cloudgen::CLOUDPARAMS sky_cloud(std::uint32_t SEED, std::int32_t INDEX, std::int32_t SIZE, bool SEAMLESS);

// The generator's parameters of the three pictures of SKY: of one seed, or of
// the three generator seeds a sky without one was made from.
SkyParams params_of_sky(const SkySettings& SKY);

// A seed from the clock, past the one before it in this run (so that seeds
// asked for within one millisecond differ too).
std::uint32_t clock_seed();

// The names of the cloud textures (0..2 used), as the demo keeps them.
using CloudTextureNames = framework::CheckedArray<std::uint32_t, 0, 4>;

// The three cloud textures into TEXTURES[0..2], as SKY says. Needs GL.
void make_sky(CloudTextureNames& TEXTURES);

inline constexpr const char* EXPORT_STOPPED = "the export was interrupted";

// What the demo does with a sky's pictures made here or handed over by the
// sky's job, before they go to GL (the sun lights them) and once they are the
// textures on screen; set by the layers above, whose state these steps read.
// Only the pictures in the set given go over (evolving shapes remake the
// texture in view alone): the others' entries are empty and their textures
// stay as they are. Empty hooks do nothing.
struct SkyPictureHooks {
  std::function<void(std::array<SkyPicture, 3>&, const SkyParams&, SkyPictureSet)> before_upload;
  std::function<void(SkyPictureSet)> after_upload;
};
SkyPictureHooks& sky_hooks();

// The colour of straight-alpha cloud pictures: the look's colour where one was
// asked for (COLOURGIVEN) or the look's differs from the classic grey, else white,
// which is what image programs show as clouds on transparency.
std::array<std::int32_t, 3> straight_colour(const CloudLook& LOOK, bool COLOURGIVEN);

// What a cloud picture holds: by default straight alpha (RGB the colour of
// straight_colour, alpha the density); ASUPLOADED, the texture's bytes exactly
// as the demo hands them to GL (the look's colour times the density). A
// recipe of version 1.1.0 (no --export-format in it) named the texture's bytes
// by default and straight alpha in the look's own colour by --straight-alpha:
// OLDRECIPE writes the recipe in those words again, so that such a recipe
// makes its files byte for byte.
// FORMATS: the names of --export-format (EXPORT_FORMATS), each a file of
// every cloud, "rgba" the cloud picture above; NORMALSTRENGTH the normal
// map's, as --normal-strength gives it.
inline constexpr float DEFAULT_NORMAL_STRENGTH = 8.0f;
struct CloudForm {
  bool as_uploaded = false;
  bool colour_given = false;
  bool old_recipe = false;
  std::string old_version;  // the version an old recipe names, written again with it
  std::vector<std::string> formats{"rgba"};
  float normal_strength = DEFAULT_NORMAL_STRENGTH;
};

// How an export writes its pictures.
struct ExportSettings {
  bool straight = false;  // straight alpha instead of the texture's premultiplied colour
  std::array<std::int32_t, 3> colour{255, 255, 255};  // straight alpha's RGB
  std::int32_t level = -1;  // zlib level, -1 the writer's default
  bool zlib_parts = false;  // deflated as 1.1.0 did: its recipes make its files again byte for byte
  std::string recipe;  // the clouds-recipe text each file carries ("" none)
  std::optional<clouds::SunLight> light;  // the pictures lit from this sun
  std::vector<std::string> formats{"rgba"};  // the files of each cloud, by EXPORT_FORMATS' names
  float normal_strength = DEFAULT_NORMAL_STRENGTH;  // the normal map's (cloudgen::normal_map)
};

// One file of a cloud in a format other than the cloud picture: its bytes,
// made from the cloud's parameters PARAMS as HOW says (the recipe in it),
// or "" and ERROR set to why not; STAGE told when the making of its values
// is done and the encoding begins (for the progress line). Throws
// std::bad_alloc for too little memory.
enum class FileStage : int { waiting, making, encoding, made };
using CloudFileMaker = std::string (*)(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                                       std::atomic<FileStage>& STAGE, std::string& ERROR);

// The formats of an export: the name --export-format gives, what follows
// "cloud-N" in the file's name, and how its file is made (none for "rgba",
// made with the sky's own work).
struct ExportFormat {
  const char* name;
  const char* file_end;
  CloudFileMaker make;
};

// A tangent-space normal map of the cloud's density (cloudgen::normal_map,
// wrapping at the edges of seamless clouds), as an 8-bit RGB PNG file.
std::string normal_map_file(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                            std::atomic<FileStage>& STAGE, std::string& ERROR);

// The cloud's density from the generator's 16-bit field: a 16-bit grey PNG
// file, or an OpenEXR file of its 32-bit floats (see height16_file below).
std::string height16_format_file(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                                 std::atomic<FileStage>& STAGE, std::string& ERROR);
std::string float_format_file(const cloudgen::CLOUDPARAMS& PARAMS, const ExportSettings& HOW,
                              std::atomic<FileStage>& STAGE, std::string& ERROR);

inline constexpr ExportFormat EXPORT_FORMATS[] = {
    {"rgba", ".png", nullptr},
    {"height16", "-height16.png", height16_format_file},
    {"float", "-float.exr", float_format_file},
    {"normal", "-normal.png", normal_map_file},
};

// The files of the other formats from the values a generator gives: a 16-bit
// grey PNG file of a density 0..65535, or an OpenEXR file of a density 0..1
// (one channel "Y" of 32-bit floats), each SIDE x SIDE values, rows from the
// top, carrying HOW's recipe. "" and ERROR set, or the file's bytes.
std::string height16_file(std::int32_t SIDE, std::span<const std::uint16_t> DENSITY, const ExportSettings& HOW,
                          std::string& ERROR);
std::string float_file(std::int32_t SIDE, std::span<const float> DENSITY, const ExportSettings& HOW,
                       std::string& ERROR);

// The public generator's parameters of the internal record PARAMS, and a
// band runner that takes the bands on the work pool: for the generator's
// calls by its public names.
cloudgen::Params public_params(const cloudgen::CLOUDPARAMS& PARAMS);
cloudgen::BandRunner pool_bands();

// The three clouds of generator seeds SEEDS as PNG files' bytes, made and
// encoded at once on the work pool, each file in parts (SIDEBYSIDE), or one
// after the other on the caller's thread, each file in one stream (the
// reference the benchmarks measure against: the same pixels and text, a few
// bytes fewer). ERRORS[i] is "" or why picture i could not be made. Side by
// side, STOPPED (when given) is asked before every band and part, and a true
// answer ends the work there, with EXPORT_STOPPED in ERRORS; WAIT, when given,
// is called side by side with the work under way and must wait for it
// (SkyMaker::WAIT), watching it as it likes.
std::array<std::string, 3> encode_sky(const std::array<std::uint32_t, 3>& SEEDS, const CloudLook& LOOK,
                                      const ExportSettings& HOW, std::array<std::string, 3>& ERRORS,
                                      bool SIDEBYSIDE = true, const std::function<bool()>& STOPPED = {},
                                      const std::function<void(const SkyMaker&)>& WAIT = {});

// The export's progress line after SECONDS: how far each picture is, its
// levels' bands made or its PNG parts compressed, and the time left once the
// compressing has a rate ("exporting clouds: cloud-0 encoding 12 of 32 parts,
// cloud-1 making (140 bands), cloud-2 encoded, 14 s left").
std::string export_progress_text(const SkyProgress& PROGRESS, double SECONDS);

// The progress line of the files of the other formats after SECONDS: for
// each format (NAMES, in the order asked for) its three clouds' stages, and
// the time left from the rate at which files are made ("exporting clouds:
// normal cloud-0 made, cloud-1 encoding, cloud-2 making, 4 s left"). STAGES
// holds three for each name.
std::string other_files_progress_text(const std::vector<std::string>& NAMES, const std::vector<FileStage>& STAGES,
                                      double SECONDS);

// Writes the three clouds of generator seeds SEEDS as the files of each of
// HOW.FORMATS: DIR/cloud-0.png .. cloud-2.png for "rgba" (RGBA, alpha the
// density), made and encoded side by side, then the other formats' files of
// the three side by side, all of them or none. Returns "" or what went wrong; STOPPED is asked (from the
// workers too) before every band and part of the work and again before the
// files are written, and a true answer leaves no file and returns
// EXPORT_STOPPED.
std::string export_sky(const std::string& DIR, const std::array<std::uint32_t, 3>& SEEDS, const CloudLook& LOOK,
                       const ExportSettings& HOW, const std::function<bool()>& STOPPED);

}  // namespace app
