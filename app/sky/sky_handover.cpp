// SPDX-License-Identifier: MIT
// The cloud textures made on worker threads (see sky_handover.hpp).
#include "app/sky/sky_handover.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <new>

#include "framework/texture/pixel_texture.hpp"

namespace app {

namespace {
// Bytes of a texture handed to GL in one frame before it is cut into bands,
// and the most bands it is cut into (so that the largest sky is still in
// place within a dozen frames).
constexpr std::size_t BAND_BYTES = std::size_t{1} << 20;
constexpr std::int32_t MOST_UPLOAD_BANDS = 4;
}  // namespace

std::int32_t upload_bands(std::int32_t SIZE) {
  const std::size_t bytes = static_cast<std::size_t>(SIZE) * static_cast<std::size_t>(SIZE) * 4;
  return static_cast<std::int32_t>(std::clamp<std::size_t>(bytes / BAND_BYTES, 1, MOST_UPLOAD_BANDS));
}

SkyHandover::~SkyHandover() { drop(); }

void SkyHandover::drop() {
  // Its pictures would be thrown away: the work ends at its next band.
  if (work_) work_->stop();
  work_.reset();
  making_ = uploading_ = false;
  waiting_.reset();
  for (auto& r : ready_) r = {};
}

void SkyHandover::launch(const SkyParams& params, std::uint64_t tag, SkyPictureSet pictures) {
  params_ = params;
  tag_ = tag;
  pictures_ = pictures;
  // The frames come first: the background workers yield the cores to them.
  work_ = std::make_unique<SkyMaker>(params, std::nullopt, true, std::function<bool()>{}, pictures);
  making_ = true;
  uploaded_ = next_picture(0);
  band_ = 0;
}

std::int32_t SkyHandover::next_picture(std::int32_t from) const {
  while (from < 3 && !has_sky_picture(pictures_, static_cast<std::size_t>(from))) ++from;
  return from;
}

void SkyHandover::launch_waiting() {
  if (!waiting_) return;
  const SkyParams next = *waiting_;
  waiting_.reset();
  launch(next, waiting_tag_, waiting_pictures_);
}

void SkyHandover::start(const SkyParams& PARAMS, std::uint64_t TAG, SkyPictureSet PICTURES) {
  if (making_ || uploading_) {
    waiting_ = PARAMS;
    waiting_tag_ = TAG;
    waiting_pictures_ = PICTURES;
    return;
  }
  launch(PARAMS, TAG, PICTURES);
}

bool SkyHandover::step() {
  if (making_) {
    if (!work_->ready()) return false;
    making_ = false;
    bool made = true;
    try {
      // The work goes whatever its pictures throw.
      const std::unique_ptr<SkyMaker> done = std::move(work_);
      for (std::size_t i = 0; i < 3; ++i)
        if (has_sky_picture(pictures_, i)) ready_[i] = done->take_pixels(i);
    } catch (const std::bad_alloc&) {
      // The sky on screen stays; the caller hears why this one is not there.
      for (auto& r : ready_) r = {};
      failure_ = Failure{tag_, no_memory_for_clouds(params_[0].SIZE)};
      made = false;
    }
    // A newer sky asked for meanwhile is made instead: this one would be
    // shown for only a moment.
    if (!made || waiting_) {
      launch_waiting();
      return false;
    }
    uploading_ = true;
    if (sky_hooks().before_upload) sky_hooks().before_upload(ready_, params_, pictures_);
  }
  if (!uploading_) {
    launch_waiting();
    return false;
  }

  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const GLboolean enabled = glIsEnabled(GL_TEXTURE_2D);
  const std::size_t i = static_cast<std::size_t>(uploaded_);
  const cloudgen::CLOUDPARAMS& p = params_[i];
  const std::int32_t bands = upload_bands(p.SIZE);
  if (bands == 1) {
    framework::GENNEWTEXTURE(p.SIZE, p.SIZE, GL_REPEAT, 4, GL_RGBA, ready_[i].data(), names_[i]);
  } else {
    // A large texture goes over in bands of rows, one a frame: the first
    // frame makes it (its texels not yet given), each fills its rows.
    if (band_ == 0) {
      framework::GENNEWTEXTURE(p.SIZE, p.SIZE, GL_REPEAT, 4, GL_RGBA, nullptr, names_[i]);
    } else {
      glBindTexture(GL_TEXTURE_2D, names_[i]);
    }
    const std::int32_t first = p.SIZE * band_ / bands, end = p.SIZE * (band_ + 1) / bands;
    const std::size_t row_bytes = static_cast<std::size_t>(p.SIZE) * 4;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, p.SIZE, end - first, GL_RGBA, GL_UNSIGNED_BYTE,
                    ready_[i].data() + static_cast<std::size_t>(first) * row_bytes);
  }
  ++band_;
  if (band_ == bands) {
    band_ = 0;
    ready_[i] = {};
    uploaded_ = next_picture(uploaded_ + 1);
  }
  const bool done = uploaded_ == 3;
  if (done) {
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      if (!has_sky_picture(pictures_, static_cast<std::size_t>(mode))) continue;
      const GLuint old = textures_[mode];
      textures_[mode] = names_[static_cast<std::size_t>(mode)];
      if (old == 0) continue;
      glDeleteTextures(1, &old);
      // A deleted name bound again would make a new, empty texture.
      if (bound == static_cast<GLint>(old)) bound = static_cast<GLint>(textures_[mode]);
    }
    uploading_ = false;
    done_ = tag_;
    if (sky_hooks().after_upload) sky_hooks().after_upload(pictures_);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (!enabled) glDisable(GL_TEXTURE_2D);
  return done;
}

std::optional<SkyHandover::Failure> SkyHandover::take_failure() {
  std::optional<Failure> failure = std::move(failure_);
  failure_.reset();
  return failure;
}

void SkyHandover::finish() {
  while (busy()) {
    if (work_) work_->wait();
    step();
  }
}

}  // namespace app
