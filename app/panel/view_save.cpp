// SPDX-License-Identifier: MIT
// Saving the frame and the cloud textures (see view_save.hpp).
#include "app/panel/view_save.hpp"

#include <GL/gl.h>

#include <array>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>

#include "app/demo/app_state.hpp"
#include "app/demo/recipe.hpp"
#include "app/demo/sun.hpp"
#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/sky/work_pool.hpp"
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

namespace {

constexpr const char* NO_MEMORY = "not enough memory to save the frame and the clouds";

}  // namespace

SAVEDVIEW SAVEREAD(bool ASUPLOADED) {
  SAVEDVIEW view;
  GLint pack = 4, bound = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const auto restore = [&] {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
  };

  try {
    view.WIDTH = framework::WIDTH;
    view.HEIGHT = framework::HEIGHT;
    view.FRAME.resize(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT * 3);
    glReadPixels(0, 0, framework::WIDTH, framework::HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, view.FRAME.data());
    view.CLOUDS.resize(3);
    view.SIDES.assign(3, 0);
    for (std::size_t i = 0; i < 3; ++i) {
      GLint side = 0;
      glBindTexture(GL_TEXTURE_2D, TEXCLOUD[static_cast<std::int32_t>(i)]);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
      view.SIDES[i] = side;
      view.CLOUDS[i].resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
      if (side > 0) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, view.CLOUDS[i].data());
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // The recipes say the state that drew the frame, taken here with it.
  view.frame_recipe = frame_recipe();
  CloudForm form;
  form.as_uploaded = ASUPLOADED;
  form.colour_given = sky_settings.colour_given;
  view.cloud_recipe = sky_cloud_recipe(form, -1);
  if (!ASUPLOADED) view.STRAIGHT = straight_colour(sky_settings.look, sky_settings.colour_given);
  if (!ASUPLOADED && sun_settings.on) {
    view.LIGHT = sun_settings.light;
    view.PARAMS = params_of_sky(sky_settings);
  }
  return view;
}

std::string SAVEWRITE(const std::string& DIR, const std::string& SEED, SAVEDVIEW& VIEW, std::string& WHY) {
  // A folder made for a save that then fails goes again with the set.
  OutputSet set;
  if (!DIR.empty())
    if (WHY = set.make_folder(DIR); !WHY.empty()) return {};
  const std::vector<std::string> names = SAVENAMES(DIR, SEED);
  if (names.empty()) {
    WHY = "no free name for another save in '" + DIR + "'";
    return {};
  }

  if (VIEW.STRAIGHT && VIEW.LIGHT) {
    // Lit clouds: made again in straight alpha and lit by the same sun, as
    // an export with the sun makes them.
    for (std::size_t i = 0; i < 3; ++i) {
      cloudgen::CLOUDPARAMS params = VIEW.PARAMS[i];
      params.STRAIGHT = true;
      params.R = (*VIEW.STRAIGHT)[0];
      params.G = (*VIEW.STRAIGHT)[1];
      params.B = (*VIEW.STRAIGHT)[2];
      VIEW.CLOUDS[i] = cloudgen::CLOUDPIXELS(params);
      clouds::light_cloud_pixels(VIEW.CLOUDS[i], params.SIZE, *VIEW.LIGHT);
    }
  } else if (VIEW.STRAIGHT) {
    // The texture's alpha is the density as made; straight alpha puts the
    // colour under it, as an export makes it.
    for (std::vector<std::uint8_t>& cloud : VIEW.CLOUDS)
      for (std::size_t t = 0; t + 3 < cloud.size(); t += 4)
        for (std::size_t c = 0; c < 3; ++c) cloud[t + c] = static_cast<std::uint8_t>((*VIEW.STRAIGHT)[c]);
  }

  // The four appear together or not at all.
  std::vector<PngPicture> pictures(4);
  pictures[0].width = VIEW.WIDTH;
  pictures[0].height = VIEW.HEIGHT;
  pictures[0].channels = 3;
  pictures[0].bottom_up = true;
  pictures[0].pixels = VIEW.FRAME;
  pictures[0].text = VIEW.frame_recipe;
  for (std::size_t i = 0; i < 3; ++i) {
    pictures[i + 1].width = pictures[i + 1].height = VIEW.SIDES[i];
    pictures[i + 1].channels = 4;
    pictures[i + 1].pixels = VIEW.CLOUDS[i];
    pictures[i + 1].text = VIEW.cloud_recipe;
  }
  for (PngPicture& picture : pictures) picture.text_key = RECIPE_KEY;
  // Another program may take a name found free before the files are in
  // place: they never replace its file, and go under the next free names.
  for (std::vector<std::string> free = names;;) {
    for (std::size_t i = 0; i < 4; ++i)
      if (WHY = set.add(free[i], [&](std::FILE* file) { return write_png(file, pictures[i]); }); !WHY.empty())
        return {};
    bool taken = false;
    if (WHY = set.commit_new(taken); WHY.empty()) return free[0];
    if (!taken) return {};
    free = SAVENAMES(DIR, SEED);
    if (free.empty()) {
      WHY = "no free name for another save in '" + DIR + "'";
      return {};
    }
  }
}

std::string SAVEVIEW(const std::string& DIR, const std::string& SEED, bool ASUPLOADED, std::string& WHY) {
  try {
    SAVEDVIEW view = SAVEREAD(ASUPLOADED);
    return SAVEWRITE(DIR, SEED, view, WHY);
  } catch (const std::bad_alloc&) {
    // Nothing is written: the set's files went as it was unwound.
    WHY = NO_MEMORY;
    return {};
  }
}

struct SAVEJOB::State {
  std::mutex mutex;
  std::condition_variable written;
  std::optional<SAVERESULT> result;
};

SAVEJOB::~SAVEJOB() { WAIT(); }

void SAVEJOB::START(const std::string& DIR, const std::string& SEED, bool ASUPLOADED) {
  state_ = std::make_shared<State>();
  std::shared_ptr<SAVEDVIEW> view;
  try {
    view = std::make_shared<SAVEDVIEW>(SAVEREAD(ASUPLOADED));
  } catch (const std::bad_alloc&) {
    // Said in the next frame, as a save written is.
    state_->result = SAVERESULT{{}, NO_MEMORY};
    return;
  }
  WorkPool::shared(true).post([s = state_, view = std::move(view), DIR, SEED]() mutable {
    SAVERESULT result;
    try {
      result.PATH = SAVEWRITE(DIR, SEED, *view, result.WHY);
    } catch (const std::bad_alloc&) {
      result = {{}, "not enough memory to write the save"};
    } catch (const std::exception& e) {
      result = {{}, e.what()};
    }
    view.reset();  // the pixels go as soon as they are written
    {
      std::lock_guard lock(s->mutex);
      s->result = std::move(result);
    }
    s->written.notify_all();
  });
}

std::optional<SAVERESULT> SAVEJOB::TAKE() {
  if (!state_) return std::nullopt;
  std::optional<SAVERESULT> result;
  {
    std::lock_guard lock(state_->mutex);
    result = std::move(state_->result);
  }
  if (result) state_.reset();
  return result;
}

std::optional<SAVERESULT> SAVEJOB::WAIT() {
  if (!state_) return std::nullopt;
  std::optional<SAVERESULT> result;
  {
    std::unique_lock lock(state_->mutex);
    state_->written.wait(lock, [&] { return state_->result.has_value(); });
    result = std::move(state_->result);
  }
  state_.reset();
  return result;
}

}  // namespace app
