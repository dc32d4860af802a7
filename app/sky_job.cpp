// The cloud textures made on worker threads (see sky_job.hpp).
#include "app/sky_job.hpp"

#include <GL/gl.h>

#include "app/app_state.hpp"
#include "framework/texture/pixel_texture.hpp"

namespace app {

SKYJOB::~SKYJOB() { DROP(); }

void SKYJOB::DROP() {
  work_.reset();
  making_ = uploading_ = false;
  waiting_.reset();
  for (auto& r : ready_) r = {};
}

void SKYJOB::launch(const SKYPARAMS& params, std::uint64_t tag) {
  params_ = params;
  tag_ = tag;
  // The frames come first: the background workers yield the cores to them.
  work_ = std::make_unique<SKYWORK>(params, std::nullopt, true);
  making_ = true;
  uploaded_ = 0;
}

void SKYJOB::START(const SKYPARAMS& PARAMS, std::uint64_t TAG) {
  if (making_ || uploading_) {
    waiting_ = PARAMS;
    waiting_tag_ = TAG;
    return;
  }
  launch(PARAMS, TAG);
}

bool SKYJOB::STEP() {
  if (making_) {
    if (!work_->READY()) return false;
    making_ = false;
    {
      // The work goes whatever its pictures throw.
      const std::unique_ptr<SKYWORK> done = std::move(work_);
      for (std::size_t i = 0; i < 3; ++i) ready_[i] = done->TAKEPIXELS(i);
    }
    if (waiting_) {
      // A newer sky was asked for meanwhile: this one would be shown for
      // only a moment, so the newer one is made instead.
      const SKYPARAMS next = *waiting_;
      waiting_.reset();
      launch(next, waiting_tag_);
      return false;
    }
    uploading_ = true;
  }
  if (!uploading_) {
    if (waiting_) {
      const SKYPARAMS next = *waiting_;
      waiting_.reset();
      launch(next, waiting_tag_);
    }
    return false;
  }

  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const GLboolean enabled = glIsEnabled(GL_TEXTURE_2D);
  const std::size_t i = static_cast<std::size_t>(uploaded_);
  const cloudgen::CLOUDPARAMS& p = params_[i];
  framework::GENNEWTEXTURE(p.SIZE, p.SIZE, GL_REPEAT, 4, GL_RGBA, ready_[i].data(), names_[i]);
  ready_[i] = {};
  ++uploaded_;
  const bool done = uploaded_ == 3;
  if (done) {
    for (std::int32_t mode = 0; mode <= 2; ++mode) {
      const GLuint old = TEXCLOUD[mode];
      TEXCLOUD[mode] = names_[static_cast<std::size_t>(mode)];
      if (old == 0) continue;
      glDeleteTextures(1, &old);
      // A deleted name bound again would make a new, empty texture.
      if (bound == static_cast<GLint>(old)) bound = static_cast<GLint>(TEXCLOUD[mode]);
    }
    uploading_ = false;
    done_ = tag_;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (!enabled) glDisable(GL_TEXTURE_2D);
  return done;
}

void SKYJOB::FINISH() {
  while (BUSY()) {
    if (work_) work_->WAIT();
    STEP();
  }
}

}  // namespace app
