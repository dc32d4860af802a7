// Saving the frame and the cloud textures (see view_save.hpp).
#include "app/panel/view_save.hpp"

#include <GL/gl.h>

#include <array>
#include <filesystem>

#include "app/demo/app_state.hpp"
#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/demo/recipe.hpp"
#include "framework/window/framework_state.hpp"

namespace app {

namespace {

constexpr std::int32_t MAX_NUMBER = 100000;

std::string name_of(const std::string& seed, std::int32_t number, const std::string& what) {
  const std::string tag = number > 1 ? seed + "-" + std::to_string(number) : seed;
  return "clouds-" + tag + "-" + what + ".png";
}

const char* const WHAT[4] = {"frame", "cloud-0", "cloud-1", "cloud-2"};

}  // namespace

std::vector<std::string> SAVENAMES(const std::string& DIR, const std::string& SEED) {
  const std::filesystem::path dir = DIR.empty() ? std::filesystem::path(".") : std::filesystem::path(DIR);
  for (std::int32_t n = 1; n <= MAX_NUMBER; ++n) {
    std::vector<std::string> names;
    bool taken = false;
    for (const char* what : WHAT) {
      const std::filesystem::path path = dir / name_of(SEED, n, what);
      std::error_code ec;
      // A dangling link counts as taken too: writing would follow it.
      if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) taken = true;
      names.push_back(path.string());
    }
    if (!taken) return names;
  }
  return {};
}

std::string SAVEVIEW(const std::string& DIR, const std::string& SEED, bool ASUPLOADED, std::string& WHY) {
  // A folder made for a save that then fails goes again with the set.
  OUTPUTSET set;
  if (!DIR.empty())
    if (WHY = set.MAKEFOLDER(DIR); !WHY.empty()) return {};
  const std::vector<std::string> names = SAVENAMES(DIR, SEED);
  if (names.empty()) {
    WHY = "no free name for another save in '" + DIR + "'";
    return {};
  }
  GLint pack = 4, bound = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  std::vector<std::uint8_t> frame(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT * 3);
  glReadPixels(0, 0, framework::WIDTH, framework::HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
  std::vector<std::vector<std::uint8_t>> clouds(3);
  std::vector<GLint> sides(3, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, TEXCLOUD[static_cast<std::int32_t>(i)]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sides[i]);
    clouds[i].resize(static_cast<std::size_t>(sides[i]) * static_cast<std::size_t>(sides[i]) * 4);
    if (sides[i] > 0) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, clouds[i].data());
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  glPixelStorei(GL_PACK_ALIGNMENT, pack);

  // The four appear together or not at all.
  std::vector<PNGPICTURE> pictures(4);
  pictures[0].WIDTH = framework::WIDTH;
  pictures[0].HEIGHT = framework::HEIGHT;
  pictures[0].CHANNELS = 3;
  pictures[0].BOTTOMUP = true;
  pictures[0].PIXELS = frame;
  pictures[0].TEXT = FRAMERECIPE();
  CLOUDFORM form;
  form.ASUPLOADED = ASUPLOADED;
  form.COLOURGIVEN = SKY.COLOURGIVEN;
  const std::string cloud_recipe = SKYCLOUDRECIPE(form, -1);
  if (!ASUPLOADED) {
    // The texture's alpha is the density as made; straight alpha puts the
    // colour under it, as an export makes it.
    const std::array<std::int32_t, 3> colour = STRAIGHTCOLOUR(SKY.LOOK, SKY.COLOURGIVEN);
    for (std::vector<std::uint8_t>& cloud : clouds)
      for (std::size_t t = 0; t + 3 < cloud.size(); t += 4)
        for (std::size_t c = 0; c < 3; ++c) cloud[t + c] = static_cast<std::uint8_t>(colour[c]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    pictures[i + 1].WIDTH = pictures[i + 1].HEIGHT = sides[i];
    pictures[i + 1].CHANNELS = 4;
    pictures[i + 1].PIXELS = clouds[i];
    pictures[i + 1].TEXT = cloud_recipe;
  }
  for (PNGPICTURE& picture : pictures) picture.TEXTKEY = RECIPEKEY;
  for (std::size_t i = 0; i < 4; ++i)
    if (WHY = set.ADD(names[i], [&](std::FILE* file) { return WRITEPNG(file, pictures[i]); }); !WHY.empty())
      return {};
  if (WHY = set.COMMIT(); !WHY.empty()) return {};
  return names[0];
}

}  // namespace app
