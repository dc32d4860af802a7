// Recipes built from the live state and read back from PNG files (see recipe.hpp).
#include "app/demo/recipe.hpp"

#include <charconv>
#include <sstream>

#include "app/demo/app_state.hpp"
#include "app/output/png_file.hpp"
#include "framework/window/framework_state.hpp"

#ifndef CLOUDS_VERSION
#define CLOUDS_VERSION "unknown"
#endif

namespace app {

namespace {

std::string hex_colour(const CLOUDLOOK& look) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", look.R & 0xFF, look.G & 0xFF, look.B & 0xFF);
  return text;
}

std::string with_version(const std::string& options) { return VERSIONTEXT() + " " + options; }

}  // namespace

std::string VERSIONTEXT() { return std::string("clouds ") + CLOUDS_VERSION; }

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
  return o;
}

std::string SEEDOPTIONS() {
  return SKY.SEEDED ? "--seed " + std::to_string(SKY.SEED)
                    : "--cloud-seeds " + std::to_string(SKY.SEEDS[0]) + "," + std::to_string(SKY.SEEDS[1]) +
                          "," + std::to_string(SKY.SEEDS[2]);
}

std::string SKYOPTIONS() { return SEEDOPTIONS() + LOOKOPTIONS(SKY.LOOK); }

namespace {

// The slab's and the view's state of the frame.
std::string frame_state() {
  std::string o = " --blend " + std::to_string(SELTYPE) + " --texture " + std::to_string(SELMODE);
  o += " --thickness " + FLOATTEXT(SELVOLUME);
  // Values that may be negative go after "=", where no parser takes them for an option.
  o += " --view-angles=" + FLOATTEXT(framework::XROT) + "," + FLOATTEXT(framework::YROT);
  o += " --depth=" + FLOATTEXT(framework::DEPTH);
  return o;
}

}  // namespace

std::string SKYBOXRECIPE(std::int32_t SIDE, bool SCENE, float CLOCK, std::int32_t PANORAMAWIDTH) {
  std::string o = "--skybox-size " + std::to_string(SIDE) + (SCENE ? " --skybox-scene" : "");
  if (PANORAMAWIDTH > 0) o += " --panorama-width " + std::to_string(PANORAMAWIDTH);
  o += frame_state() + (SKYVIEW ? " --view sky" : "") + " --cloud-clock=" + FLOATTEXT(CLOCK);
  return with_version(o + " " + SKYOPTIONS());
}

std::string FRAMERECIPE() {
  std::string o = "--size " + std::to_string(framework::WIDTH) + "x" + std::to_string(framework::HEIGHT);
  o += frame_state();
  // The first frame of a run clears with the start-up sky colour and draws the
  // clock's first step, which a run without --cloud-clock does again.
  if (!DRAWNFIRST) o += " --cloud-clock=" + FLOATTEXT(TIME);
  return with_version(o + " " + SKYOPTIONS());
}

std::string CLOUDRECIPE(const std::string& SEEDOPTION, const CLOUDLOOK& LOOK, const CLOUDFORM& FORM,
                        std::int32_t LEVEL) {
  std::string o = SEEDOPTION + LOOKOPTIONS(LOOK);
  const std::string level = LEVEL >= 0 ? " --png-level " + std::to_string(LEVEL) : "";
  if (FORM.OLDRECIPE) return with_version(o + (FORM.ASUPLOADED ? "" : " --straight-alpha") + level);
  // The classic grey asked for by name still colours straight pictures,
  // where no colour means white.
  const CLOUDLOOK classic;
  if (FORM.COLOURGIVEN && !FORM.ASUPLOADED && LOOK.R == classic.R && LOOK.G == classic.G && LOOK.B == classic.B)
    o += " --cloud-color " + hex_colour(LOOK);
  if (FORM.ASUPLOADED) o += " --as-uploaded";
  std::string formats;
  for (const std::string& name : FORM.FORMATS) formats += (formats.empty() ? "" : ",") + name;
  return with_version(o + level + " --export-format " + formats);
}

std::string SKYCLOUDRECIPE(const CLOUDFORM& FORM, std::int32_t LEVEL) {
  return CLOUDRECIPE(SEEDOPTIONS(), SKY.LOOK, FORM, LEVEL);
}

bool ISOLDCLOUDRECIPE(const std::vector<std::string>& ARGS) {
  for (const std::string& arg : ARGS)
    if (arg == "--export-format" || arg.rfind("--export-format=", 0) == 0) return false;
  return true;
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
  return {};
}

}  // namespace app
