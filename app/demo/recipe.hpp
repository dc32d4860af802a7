// SPDX-License-Identifier: MIT
// Recipes: the text that every PNG the program writes carries in a tEXt chunk
// keyed "clouds-recipe", the program's name and version followed by the
// options that make the same picture again (for a frame: its drawable size,
// blending kind, cloud texture, slab thickness, view, cloud clock, look and
// seed). Built from the live state, so a frame saved after minutes of steering
// still names what drew it; and read back for --recipe. Builds on the demo's
// state (app_state, the sky, the framework's view and window size) and the
// PNG reader; the options it writes are those the command line reads
// (app/run/options.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/output/png_file.hpp"  // RECIPE_KEY
#include "app/sky/sky.hpp"

namespace app {

// The program's name and version as --version prints them.
std::string version_text();

// A float as the shortest text that reads back as the same float.
std::string float_text(float VALUE);

// The options of a look: only those that differ from the classic one.
std::string look_options(const CloudLook& LOOK);

// The seed of the sky on screen as an option: --seed, or for a sky of clock
// seeds, --cloud-seeds with the three.
std::string seed_options();

// The options that make the sky on screen again: its seed and its look.
std::string sky_options();

// The recipe of the frame drawn last (call it after the frame, before any
// state changes): version, then the options that draw it as the first frame.
std::string frame_recipe();

// The recipe of a skybox of SIDE texels a face (with the scene when SCENE),
// its clouds at clock CLOCK, and of its panorama PANORAMAWIDTH wide (0 none):
// the frame's state, the view, the sky.
std::string skybox_recipe(std::int32_t SIDE, bool SCENE, float CLOCK, std::int32_t PANORAMAWIDTH);

// The recipe of cloud pictures made from the generator seeds SEEDS (or from
// sky seed SEED) with LOOK, in FORM, at zlib LEVEL (-1 the default): what
// --export-clouds needs to make the same files. It names the export's formats
// (--export-format), which marks it as newer than 1.1.0; with FORM.OLDRECIPE
// it is written as 1.1.0 wrote it.
std::string cloud_recipe(const std::string& SEEDOPTION, const CloudLook& LOOK, const CloudForm& FORM,
                         std::int32_t LEVEL);

// The recipe of the textures on screen saved as pictures in FORM.
std::string sky_cloud_recipe(const CloudForm& FORM, std::int32_t LEVEL);

// Whether the options of a recipe are those of a cloud export of version
// 1.1.0 or older, which named no --export-format.
bool is_old_cloud_recipe(const std::vector<std::string>& ARGS);

// The most bytes a recipe's text may have; one the program writes has a few hundred.
inline constexpr std::size_t RECIPE_LIMIT = 4096;

// The options a PNG file's recipe holds. Returns "" and sets ARGS, or says
// why not (no regular file, not a PNG file, no recipe in it, a text that is
// no recipe or is longer than RECIPE_LIMIT, an option a recipe may not give:
// a recipe sets only the look, the seeds, the view, the size and the first
// frame's state, never where anything is written or how the run goes).
// A recipe that names no --rules (one of 1.1.0) gets --rules 1 in front.
// VERSION, when given, takes the version the recipe names.
std::string read_recipe(const std::string& PATH, std::vector<std::string>& ARGS, std::string* VERSION = nullptr);

}  // namespace app
