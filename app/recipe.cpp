// Recipes built from the live state and read back from PNG files (see recipe.hpp).
#include "app/recipe.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "app/app_state.hpp"
#include "app/options.hpp"
#include "app/png_file.hpp"
#include "framework/window/framework_state.hpp"

namespace app {

namespace {

std::string hex_colour(const CLOUDLOOK& look) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", look.R & 0xFF, look.G & 0xFF, look.B & 0xFF);
  return text;
}

std::string with_version(const std::string& options) { return VERSIONTEXT() + " " + options; }

}  // namespace

std::string FLOATTEXT(float VALUE) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, VALUE);
  return error == std::errc{} ? std::string(text, end) : std::string("0");
}

std::string LOOKOPTIONS(const CLOUDLOOK& LOOK) {
  const CLOUDLOOK classic;
  std::string o;
  if (LOOK.SIZE != classic.SIZE) o += " --cloud-size " + std::to_string(LOOK.SIZE);
  if (LOOK.SEAMLESS) o += " --seamless";
  if (LOOK.ROUGHNESS != classic.ROUGHNESS) o += " --roughness " + FLOATTEXT(LOOK.ROUGHNESS);
  if (LOOK.CURVE) o += " --coverage " + FLOATTEXT(LOOK.COVERAGE) + " --sharpness " + FLOATTEXT(LOOK.SHARPNESS);
  if (LOOK.R != classic.R || LOOK.G != classic.G || LOOK.B != classic.B) o += " --cloud-color " + hex_colour(LOOK);
  if (LOOK.CLOUDSCALE != classic.CLOUDSCALE) o += " --cloud-scale " + FLOATTEXT(LOOK.CLOUDSCALE);
  if (LOOK.DETAIL != classic.DETAIL) o += " --detail " + FLOATTEXT(LOOK.DETAIL);
  if (LOOK.SHAPETIME != classic.SHAPETIME) o += " --shape-time " + FLOATTEXT(LOOK.SHAPETIME);
  // Always named: a recipe without it is one of 1.1.0, read by its rules.
  o += " --rules " + std::to_string(LOOK.RULES);
  return o;
}

std::string SEEDOPTIONS() {
  return SKY.SEEDED ? "--seed " + std::to_string(SKY.SEED)
                    : "--cloud-seeds " + std::to_string(SKY.SEEDS[0]) + "," + std::to_string(SKY.SEEDS[1]) +
                          "," + std::to_string(SKY.SEEDS[2]);
}

std::string SKYOPTIONS() { return SEEDOPTIONS() + LOOKOPTIONS(SKY.LOOK); }

std::string FRAMERECIPE() {
  std::string o = "--size " + std::to_string(framework::WIDTH) + "x" + std::to_string(framework::HEIGHT);
  o += " --blend " + std::to_string(SELTYPE) + " --texture " + std::to_string(SELMODE);
  o += " --thickness " + FLOATTEXT(SELVOLUME);
  // Values that may be negative go after "=", where no parser takes them for an option.
  o += " --view-angles=" + FLOATTEXT(framework::XROT) + "," + FLOATTEXT(framework::YROT);
  o += " --depth=" + FLOATTEXT(framework::DEPTH);
  // The first frame of a run clears with the start-up sky colour and draws the
  // clock's first step, which a run without --cloud-clock does again.
  if (!DRAWNFIRST) o += " --cloud-clock=" + FLOATTEXT(TIME);
  if (EVOLVE > 0.0f) o += " --evolve " + FLOATTEXT(EVOLVE);
  return with_version(o + " " + SKYOPTIONS());
}

std::string CLOUDRECIPE(const std::string& SEEDOPTION, const CLOUDLOOK& LOOK, bool STRAIGHT, std::int32_t LEVEL) {
  std::string o = SEEDOPTION + LOOKOPTIONS(LOOK);
  if (STRAIGHT) o += " --straight-alpha";
  if (LEVEL >= 0) o += " --png-level " + std::to_string(LEVEL);
  return with_version(o);
}

std::string SKYCLOUDRECIPE(bool STRAIGHT, std::int32_t LEVEL) {
  return CLOUDRECIPE(SEEDOPTIONS(), SKY.LOOK, STRAIGHT, LEVEL);
}

std::string READRECIPE(const std::string& PATH, std::vector<std::string>& ARGS) {
  std::string text;
  if (std::string why = READPNGTEXT(PATH, RECIPEKEY, text); !why.empty()) return why;
  std::istringstream words(text);
  std::string name, version, word;
  words >> name >> version;
  if (name != "clouds" || version.empty()) return "'" + PATH + "' holds no recipe of this program";
  ARGS.clear();
  while (words >> word) ARGS.push_back(word);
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
