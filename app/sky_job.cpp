// The cloud textures made on worker threads (see sky_job.hpp).
#include "app/sky_job.hpp"

#include <GL/gl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "app/app_state.hpp"
#include "framework/texture/pixel_texture.hpp"

namespace app {

namespace {
constexpr int WORKER_NICENESS = 10;
}  // namespace

SKYJOB::~SKYJOB() { DROP(); }

void SKYJOB::DROP() {
  for (auto& p : pictures_)
    if (p.valid()) p.get();
  making_ = uploading_ = false;
  waiting_.reset();
  for (auto& r : ready_) r = {};
}

void SKYJOB::launch(const SKYPARAMS& params, std::uint64_t tag) {
  params_ = params;
  tag_ = tag;
  for (std::size_t i = 0; i < 3; ++i)
    pictures_[i] = std::async(std::launch::async, [p = params[i]] {
      // The frames come first: on Linux a thread's niceness is its own, so
      // the driver's rasterising threads keep the cores while these wait.
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), WORKER_NICENESS);
      return cloudgen::CLOUDPIXELS(p);
    });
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
    for (auto& p : pictures_)
      if (p.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    for (std::size_t i = 0; i < 3; ++i) ready_[i] = pictures_[i].get();
    making_ = false;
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
    for (auto& p : pictures_)
      if (p.valid()) p.wait();
    STEP();
  }
}

}  // namespace app
