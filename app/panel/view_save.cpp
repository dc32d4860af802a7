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

std::vector<std::string> save_names(const std::string& DIR, const std::string& SEED) {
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

SavedView save_read(bool ASUPLOADED) {
  SavedView view;
  GLint pack = 4, bound = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const auto restore = [&] {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
  };

  try {
    view.width = framework::WIDTH;
    view.height = framework::HEIGHT;
    view.frame.resize(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT * 3);
    glReadPixels(0, 0, framework::WIDTH, framework::HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, view.frame.data());
    view.cloud_pictures.resize(3);
    view.sides.assign(3, 0);
    for (std::size_t i = 0; i < 3; ++i) {
      GLint side = 0;
      glBindTexture(GL_TEXTURE_2D, TEXCLOUD[static_cast<std::int32_t>(i)]);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
      view.sides[i] = side;
      view.cloud_pictures[i].resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
      if (side > 0) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, view.cloud_pictures[i].data());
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
  if (!ASUPLOADED) view.straight = straight_colour(sky_settings.look, sky_settings.colour_given);
  if (!ASUPLOADED && sun_settings.on) {
    view.light = sun_settings.light;
    view.params = params_of_sky(sky_settings);
  }
  return view;
}

std::string save_write(const std::string& DIR, const std::string& SEED, SavedView& VIEW, std::string& WHY) {
  // A folder made for a save that then fails goes again with the set.
  OutputSet set;
  if (!DIR.empty())
    if (WHY = set.make_folder(DIR); !WHY.empty()) return {};
  const std::vector<std::string> names = save_names(DIR, SEED);
  if (names.empty()) {
    WHY = "no free name for another save in '" + DIR + "'";
    return {};
  }

  if (VIEW.straight && VIEW.light) {
    // Lit clouds: made again in straight alpha and lit by the same sun, as
    // an export with the sun makes them.
    for (std::size_t i = 0; i < 3; ++i) {
      cloudgen::CLOUDPARAMS params = VIEW.params[i];
      params.STRAIGHT = true;
      params.R = (*VIEW.straight)[0];
      params.G = (*VIEW.straight)[1];
      params.B = (*VIEW.straight)[2];
      VIEW.cloud_pictures[i] = cloudgen::CLOUDPIXELS(params);
      clouds::light_cloud_pixels(VIEW.cloud_pictures[i], params.SIZE, *VIEW.light);
    }
  } else if (VIEW.straight) {
    // The texture's alpha is the density as made; straight alpha puts the
    // colour under it, as an export makes it.
    for (std::vector<std::uint8_t>& cloud : VIEW.cloud_pictures)
      for (std::size_t t = 0; t + 3 < cloud.size(); t += 4)
        for (std::size_t c = 0; c < 3; ++c) cloud[t + c] = static_cast<std::uint8_t>((*VIEW.straight)[c]);
  }

  // The four appear together or not at all.
  std::vector<PngPicture> pictures(4);
  pictures[0].width = VIEW.width;
  pictures[0].height = VIEW.height;
  pictures[0].channels = 3;
  pictures[0].bottom_up = true;
  pictures[0].pixels = VIEW.frame;
  pictures[0].text = VIEW.frame_recipe;
  for (std::size_t i = 0; i < 3; ++i) {
    pictures[i + 1].width = pictures[i + 1].height = VIEW.sides[i];
    pictures[i + 1].channels = 4;
    pictures[i + 1].pixels = VIEW.cloud_pictures[i];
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
    free = save_names(DIR, SEED);
    if (free.empty()) {
      WHY = "no free name for another save in '" + DIR + "'";
      return {};
    }
  }
}

std::string save_view(const std::string& DIR, const std::string& SEED, bool ASUPLOADED, std::string& WHY) {
  try {
    SavedView view = save_read(ASUPLOADED);
    return save_write(DIR, SEED, view, WHY);
  } catch (const std::bad_alloc&) {
    // Nothing is written: the set's files went as it was unwound.
    WHY = NO_MEMORY;
    return {};
  }
}

struct SaveJob::State {
  std::mutex mutex;
  std::condition_variable written;
  std::optional<SaveResult> result;
};

SaveJob::~SaveJob() { wait(); }

void SaveJob::start(const std::string& DIR, const std::string& SEED, bool ASUPLOADED) {
  state_ = std::make_shared<State>();
  std::shared_ptr<SavedView> view;
  try {
    view = std::make_shared<SavedView>(save_read(ASUPLOADED));
  } catch (const std::bad_alloc&) {
    // Said in the next frame, as a save written is.
    state_->result = SaveResult{{}, NO_MEMORY};
    return;
  }
  WorkPool::shared(true).post([s = state_, view = std::move(view), DIR, SEED]() mutable {
    SaveResult result;
    try {
      result.path = save_write(DIR, SEED, *view, result.why);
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

std::optional<SaveResult> SaveJob::take() {
  if (!state_) return std::nullopt;
  std::optional<SaveResult> result;
  {
    std::lock_guard lock(state_->mutex);
    result = std::move(state_->result);
  }
  if (result) state_.reset();
  return result;
}

std::optional<SaveResult> SaveJob::wait() {
  if (!state_) return std::nullopt;
  std::optional<SaveResult> result;
  {
    std::unique_lock lock(state_->mutex);
    state_->written.wait(lock, [&] { return state_->result.has_value(); });
    result = std::move(state_->result);
  }
  state_.reset();
  return result;
}

}  // namespace app
