// SPDX-License-Identifier: MIT
// A new sky made without stalling the frame loop: the three cloud pictures of
// one sky are made by the sky's work on the pool's background workers, and the
// GL thread, polling once a frame, hands them to GL when they are ready, one
// texture per frame (a large one in bands of rows, one band a frame), putting
// all three in place together in the last of those frames. Builds on the sky's pictures (sky_pictures.hpp) and the
// texture toolkit's upload.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sky/sky.hpp"
#include "app/sky/sky_pictures.hpp"

namespace app {

// How many frames a texture of SIZE x SIZE texels takes to hand to GL: 1
// (one glTexImage2D with its texels) up to 512, then bands of its rows, each
// given by glTexSubImage2D in a frame of its own.
std::int32_t upload_bands(std::int32_t SIZE);

class SkyHandover {
 public:
  // The finished skies go into TEXTURES[0..2].
  explicit SkyHandover(CloudTextureNames& TEXTURES) : textures_(TEXTURES) {}
  SkyHandover(const SkyHandover&) = delete;
  SkyHandover& operator=(const SkyHandover&) = delete;
  ~SkyHandover();

  // Asks for the sky of PARAMS, known to the caller as TAG. A sky asked for
  // while another is still being made waits until that one is done (its
  // threads are never abandoned) and then replaces it; of several such
  // requests only the newest is made. Only the textures in PICTURES are made
  // and replaced (evolving shapes remake the one in view); the others stay.
  // PICTURES names one texture at least.
  void start(const SkyParams& PARAMS, std::uint64_t TAG = 0, SkyPictureSet PICTURES = ALL_SKY_PICTURES);

  // The TAG of the sky STEP put in place last.
  std::uint64_t done() const { return done_; }

  // Whether a sky is being made or is waiting to be.
  bool busy() const { return making_ || uploading_ || waiting_.has_value(); }

  // Whether a finished sky is being handed to GL (STEP makes GL calls).
  bool handing_over() const { return uploading_; }

  // On the GL thread, once a frame: hands at most one finished picture (or
  // band of one) to GL;
  // when all those asked for are there, puts them into TEXTURES[0..2]
  // (deleting the old textures) and returns true. Leaves the texture binding and the
  // GL_TEXTURE_2D switch as they were. Makes no GL call while nothing is ready.
  bool step();

  // Waits for the sky in the making and puts it in place (tests and benchmarks).
  void finish();

  // Stops the work in hand at its next band, waits for it and throws it away
  // (at the end of a run).
  void drop();

  // A sky that could not be made (too little memory for its pictures): the
  // tag it was asked for with and why. The sky on screen stays as it was and
  // the job goes on with the next one asked for.
  struct Failure {
    std::uint64_t tag = 0;
    std::string why;
  };
  // The last such failure STEP met, once; nullopt if none since the last call.
  std::optional<Failure> take_failure();

 private:
  void launch(const SkyParams& params, std::uint64_t tag, SkyPictureSet pictures);
  // The next picture asked for from FROM on (3: none).
  std::int32_t next_picture(std::int32_t from) const;
  void launch_waiting();

  CloudTextureNames& textures_;
  std::unique_ptr<SkyMaker> work_;
  std::array<SkyPicture, 3> ready_;
  std::array<std::uint32_t, 3> names_{};
  SkyParams params_{};
  SkyPictureSet pictures_ = ALL_SKY_PICTURES, waiting_pictures_ = ALL_SKY_PICTURES;
  std::int32_t uploaded_ = 0, band_ = 0;
  bool making_ = false, uploading_ = false;
  std::uint64_t tag_ = 0, done_ = 0, waiting_tag_ = 0;
  std::optional<SkyParams> waiting_;
  std::optional<Failure> failure_;
};

}  // namespace app
