// SPDX-License-Identifier: MIT
// Keeping what is on screen: the frame just drawn and the three cloud textures
// in use, written as PNG files named after the sky's seed into a folder, never
// over a file that is already there. The pixels are read back on the GL
// thread; encoding and writing them (seconds for large clouds) may go to a
// worker, so that the frames go on meanwhile. Builds on the PNG writer, GL's
// read-back of the frame and of the textures, and the work pool.
#pragma once

#include <array>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sky/sky.hpp"
#include "clouds/cloud_light.hpp"

namespace app {

// The four names of one save in DIR for seed text SEED: clouds-SEED-frame.png
// and clouds-SEED-cloud-0.png .. -2.png, with "-N" after the seed (N = 2, 3,
// ...) when any of the four is taken already, so that a save never replaces
// an earlier one and its four files always share one number.
std::vector<std::string> save_names(const std::string& DIR, const std::string& SEED);

// What a save writes: the frame drawn so far (the scene, before any overlay;
// RGB, rows from the bottom) and the three cloud textures in use (RGBA), with
// the recipes their files carry, as read back from GL.
struct SavedView {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> frame;
  std::vector<std::vector<std::uint8_t>> cloud_pictures;
  std::vector<std::int32_t> sides;
  std::string frame_recipe, cloud_recipe;
  // The colour put under the clouds' density for straight alpha, or none:
  // the clouds are written as read back (the texture's bytes).
  std::optional<std::array<std::int32_t, 3>> straight;
  // With STRAIGHT and the sun on: the sun that lit the textures, and the
  // pictures to make anew in straight alpha and light the same way (the
  // colours read back are the texture's, multiplied by the density).
  std::optional<clouds::SunLight> light;
  SkyParams params{};
};

// Reads the view back, the clouds to be written in straight alpha (see
// CloudForm) or, with ASUPLOADED, as read back. Needs the GL context; leaves
// the pack alignment and the texture binding as they were.
SavedView save_read(bool ASUPLOADED);

// Writes VIEW under save_names (on any thread). Returns the frame's path, or
// "" with WHY set when something could not be written.
// The clouds are turned to straight alpha in VIEW itself.
std::string save_write(const std::string& DIR, const std::string& SEED, SavedView& VIEW, std::string& WHY);

// Both at once, on the GL thread.
std::string save_view(const std::string& DIR, const std::string& SEED, bool ASUPLOADED, std::string& WHY);

// What a save wrote: the frame's path, or "" and the reason in WHY.
struct SaveResult {
  std::string path, why;
};

// One save at a time, written on a background worker while the frames go on.
class SaveJob {
 public:
  SaveJob() = default;
  SaveJob(const SaveJob&) = delete;
  SaveJob& operator=(const SaveJob&) = delete;
  // Waits for the save in hand: its files are written whole or not at all.
  ~SaveJob();

  // On the GL thread: reads the view back now and hands its writing to a
  // worker. Only while not BUSY.
  void start(const std::string& DIR, const std::string& SEED, bool ASUPLOADED);
  // Whether a save has been started and its result not yet taken.
  bool busy() const { return state_ != nullptr; }
  // The result of the save in hand once it is written (never waits).
  std::optional<SaveResult> take();
  // Waits for the save in hand and gives its result (nullopt: none in hand).
  std::optional<SaveResult> wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace app
