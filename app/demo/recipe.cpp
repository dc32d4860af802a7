// SPDX-License-Identifier: MIT
// Recipes built from the live state and read back from PNG files (see recipe.hpp).
#include "app/demo/recipe.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>
#include <utility>

#include "app/demo/app_state.hpp"
#include "app/demo/sun.hpp"
#include "app/output/png_file.hpp"
#include "framework/window/framework_state.hpp"

#ifndef CLOUDS_VERSION
#define CLOUDS_VERSION "unknown"
#endif

namespace app {

namespace {

std::string hex_colour(const CloudLook& look) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", look.r & 0xFF, look.g & 0xFF, look.b & 0xFF);
  return text;
}

std::string with_version(const std::string& options) { return version_text() + " " + options; }

// The options a recipe may give, and whether each takes a value: what the
// recipes above write, and nothing that names a file or folder or steers the
// run (a picture is outside input, and redrawing it must not write anywhere).
struct RecipeOption {
  std::string_view name;
  bool takes_value;
};
constexpr RecipeOption RECIPE_OPTIONS[] = {
    // the seeds and the look
    {"--seed", true},
    {"--cloud-seeds", true},
    {"--cloud-size", true},
    {"--seamless", false},
    {"--roughness", true},
    {"--coverage", true},
    {"--sharpness", true},
    {"--cloud-color", true},
    // the size, the view and the first frame's state
    {"--size", true},
    {"--blend", true},
    {"--texture", true},
    {"--thickness", true},
    {"--view-angles", true},
    {"--depth", true},
    {"--cloud-clock", true},
    {"--view", true},
    {"--cloud-scale", true},
    {"--detail", true},
    {"--shape-time", true},
    {"--rules", true},
    {"--evolve", true},
    // the sun
    {"--sun", true},
    {"--sun-color", true},
    // how an export's pictures, a skybox's and a panorama's are written
    {"--straight-alpha", false},
    {"--as-uploaded", false},
    {"--export-format", true},
    {"--normal-strength", true},
    {"--png-level", true},
    {"--skybox-size", true},
    {"--skybox-scene", false},
    {"--panorama-width", true},
};

// The longest word a recipe holds ("--view-angles=-1.2345678e+08,..." is
// under 50), and how much of a longer one a message quotes.
constexpr std::size_t LONGEST_WORD = 64;
constexpr std::size_t QUOTED = 32;

std::string quoted(const std::string& word) {
  return "'" + (word.size() <= QUOTED ? word : word.substr(0, QUOTED) + "...") + "'";
}

// "" when WORD may stand next in a recipe, else the rest of a sentence saying
// why not; VALUE_NEXT says whether WORD is a value and becomes whether the
// next word must be one.
std::string recipe_word(const std::string& word, bool& value_next) {
  if (word.size() > LONGEST_WORD)
    return "holds a word of " + std::to_string(word.size()) + " characters, " + quoted(word);
  if (value_next) {
    value_next = false;
    // The recipes written put a value that starts with '-' after "=".
    if (word.front() == '-') return "gives no value before " + quoted(word);
    return {};
  }
  const std::size_t equals = word.find('=');
  const std::string_view option = std::string_view(word).substr(0, equals);
  for (const RecipeOption& allowed : RECIPE_OPTIONS) {
    if (option != allowed.name) continue;
    if (equals == std::string::npos) {
      value_next = allowed.takes_value;
      return {};
    }
    return allowed.takes_value ? "" : "gives " + std::string(option) + " a value, which it does not take";
  }
  if (word.rfind("--", 0) == 0 && option.size() > 2)
    return "asks for " + quoted(std::string(option)) + ", which a recipe may not give";
  return "holds " + quoted(word) + ", which is no option";
}

}  // namespace

std::string version_text() { return std::string("clouds ") + CLOUDS_VERSION; }

std::string float_text(float VALUE) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, VALUE);
  return error == std::errc{} ? std::string(text, end) : std::string("0");
}

std::string look_options(const CloudLook& LOOK) {
  const CloudLook classic;
  std::string o;
  if (LOOK.size != classic.size) o += " --cloud-size " + std::to_string(LOOK.size);
  if (LOOK.seamless) o += " --seamless";
  if (LOOK.roughness != classic.roughness) o += " --roughness " + float_text(LOOK.roughness);
  if (LOOK.curve) o += " --coverage " + float_text(LOOK.coverage) + " --sharpness " + float_text(LOOK.sharpness);
  if (LOOK.r != classic.r || LOOK.g != classic.g || LOOK.b != classic.b) o += " --cloud-color " + hex_colour(LOOK);
  if (LOOK.cloud_scale != classic.cloud_scale) o += " --cloud-scale " + float_text(LOOK.cloud_scale);
  if (LOOK.detail != classic.detail) o += " --detail " + float_text(LOOK.detail);
  if (LOOK.shape_time != classic.shape_time) o += " --shape-time " + float_text(LOOK.shape_time);
  // Always named: a recipe without it is one of 1.1.0, read by its rules.
  o += " --rules " + std::to_string(LOOK.rules);
  return o;
}

std::string seed_options() {
  return sky_settings.seeded
             ? "--seed " + std::to_string(sky_settings.seed)
             : "--cloud-seeds " + std::to_string(sky_settings.seeds[0]) + "," +
                   std::to_string(sky_settings.seeds[1]) + "," + std::to_string(sky_settings.seeds[2]);
}

std::string sky_options() { return seed_options() + look_options(sky_settings.look); }

namespace {

// The slab's and the view's state of the frame.
std::string frame_state() {
  std::string o = " --blend " + std::to_string(SELTYPE) + " --texture " + std::to_string(SELMODE);
  o += " --thickness " + float_text(SELVOLUME);
  // Values that may be negative go after "=", where no parser takes them for an option.
  o += " --view-angles=" + float_text(framework::XROT) + "," + float_text(framework::YROT);
  o += " --depth=" + float_text(framework::DEPTH);
  return o;
}

}  // namespace

std::string skybox_recipe(std::int32_t SIDE, bool SCENE, float CLOCK, std::int32_t PANORAMAWIDTH) {
  std::string o = "--skybox-size " + std::to_string(SIDE) + (SCENE ? " --skybox-scene" : "");
  if (PANORAMAWIDTH > 0) o += " --panorama-width " + std::to_string(PANORAMAWIDTH);
  o += frame_state() + (sky_view ? " --view sky" : "") + " --cloud-clock=" + float_text(CLOCK);
  return with_version(o + " " + sky_options());
}

std::string frame_recipe() {
  std::string o = "--size " + std::to_string(framework::WIDTH) + "x" + std::to_string(framework::HEIGHT);
  o += frame_state();
  // The first frame of a run clears with the start-up sky colour and draws the
  // clock's first step, which a run without --cloud-clock does again.
  if (!drawn_first) o += " --cloud-clock=" + float_text(TIME);
  if (evolve_rate > 0.0f) o += " --evolve " + float_text(evolve_rate);
  return with_version(o + " " + sky_options() + sun_options(sun_settings));
}

std::string cloud_recipe(const std::string& SEEDOPTION, const CloudLook& LOOK, const CloudForm& FORM,
                         std::int32_t LEVEL) {
  std::string o = SEEDOPTION + look_options(LOOK);
  const std::string level = LEVEL >= 0 ? " --png-level " + std::to_string(LEVEL) : "";
  if (FORM.old_recipe) {
    // As 1.1.0 wrote it: it named no rules, which its recipes are known by.
    const std::string rules = " --rules " + std::to_string(LOOK.rules);
    if (const std::size_t at = o.rfind(rules); at != std::string::npos) o.erase(at, rules.size());
    o += (FORM.as_uploaded ? "" : " --straight-alpha") + level;
    return FORM.old_version.empty() ? with_version(o) : "clouds " + FORM.old_version + " " + o;
  }
  // The classic grey asked for by name still colours straight pictures,
  // where no colour means white.
  const CloudLook classic;
  if (FORM.colour_given && !FORM.as_uploaded && LOOK.r == classic.r && LOOK.g == classic.g && LOOK.b == classic.b)
    o += " --cloud-color " + hex_colour(LOOK);
  if (FORM.as_uploaded) o += " --as-uploaded";
  std::string formats;
  for (const std::string& name : FORM.formats) formats += (formats.empty() ? "" : ",") + name;
  o += level + " --export-format " + formats;
  // A value that may be negative goes after "=".
  if (std::find(FORM.formats.begin(), FORM.formats.end(), "normal") != FORM.formats.end())
    o += " --normal-strength=" + float_text(FORM.normal_strength);
  return with_version(o);
}

std::string sky_cloud_recipe(const CloudForm& FORM, std::int32_t LEVEL) {
  return cloud_recipe(seed_options() + sun_options(sun_settings), sky_settings.look, FORM, LEVEL);
}

bool is_old_cloud_recipe(const std::vector<std::string>& ARGS) {
  for (const std::string& arg : ARGS)
    if (arg == "--export-format" || arg.rfind("--export-format=", 0) == 0) return false;
  return true;
}

std::string read_recipe(const std::string& PATH, std::vector<std::string>& ARGS, std::string* VERSION) {
  std::string text;
  if (std::string why = read_png_text(PATH, RECIPE_KEY, text, RECIPE_LIMIT); !why.empty()) return why;
  std::istringstream words(text);
  std::string name, version, word;
  words >> name >> version;
  if (name != "clouds" || version.empty()) return "'" + PATH + "' holds no recipe of this program";
  if (VERSION) *VERSION = version;
  std::vector<std::string> taken;
  bool value_next = false;  // the word after an option that takes a value is that value
  while (words >> word) {
    if (std::string why = recipe_word(word, value_next); !why.empty())
      return "the recipe in '" + PATH + "' " + why +
             "; a recipe sets only the look, the seeds, the view, the size and the first frame's state";
    taken.push_back(word);
  }
  if (value_next)
    return "the recipe in '" + PATH + "' ends with " + quoted(taken.back()) + ", with no value after it";
  ARGS = std::move(taken);
  // Recipes name the generator's rules since 1.1.0; one that names none was
  // written by 1.1.0 and makes its pictures by that version's rules. Put
  // first, so that a --rules the recipe holds, or one after it, overrides.
  if (std::find(ARGS.begin(), ARGS.end(), "--rules") == ARGS.end() &&
      std::find_if(ARGS.begin(), ARGS.end(), [](const std::string& a) { return a.rfind("--rules=", 0) == 0; }) ==
          ARGS.end())
    ARGS.insert(ARGS.begin(), {"--rules", std::to_string(cloudgen::RULES_1_1)});
  return {};
}

}  // namespace app
