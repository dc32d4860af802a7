// SPDX-License-Identifier: MIT
// The demo's entry: the full-screen question, the framework's window, the GL
// set-up, the scene's textures, the unpaced frame loop and the tear-down.
// Builds on the framework's window and rendering set-up and on the scene and
// frame drawing of the demo. The process entry (app/main.cpp) only reads the
// command line and calls RUN.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/output/frame_queue.hpp"
#include "app/output/recorder.hpp"
#include "app/sky/sky.hpp"
#include "clouds/cloud_light.hpp"

namespace app {

inline constexpr const char* QUESTION_TEXT = "Settare lo schermo intero?  ";
inline constexpr const char* QUESTION_CAPTION = "Video!";
inline constexpr const char* WINDOW_TITLE =
    "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume";

// The program's exit codes besides 0 (and 3, a run-time error): a display,
// window or output file that could not be had; a bad command line.
inline constexpr int FAILURE_EXIT_CODE = 1;
inline constexpr int BAD_OPTION_EXIT_CODE = 2;

// How a run is steered from the command line. By default the user is asked
// and the loop runs until Escape or the window is closed.
struct RunOptions {
  std::int32_t answer = 0;  // 0: ask; platform::IDYES or IDNO: answered already
  std::int64_t frames = 0;  // above 0: end like Escape after that many frames
  std::optional<std::uint32_t> seed;  // the start-up clouds from this seed, not the clock
  bool verbose = false;  // seed and start-up times on stderr, SDL's own warnings too
  CloudLook look;  // the clouds' size, noise, cover curve, colour, seamless
  std::optional<std::array<std::uint32_t, 3>> cloud_seeds;  // each texture's own generator seed
  std::string export_dir;  // not empty: write the clouds as PNG files there and end
  bool straight = false;  // exports: --straight-alpha given (the default form; see CloudForm)
  CloudForm form;  // exports and saves: what a cloud picture holds, its formats
  std::int32_t png_level = -1;  // zlib level of every PNG written, -1 the writer's default
  std::string skybox_dir;  // not empty: write the six cube faces there (headless) and end
  std::string panorama_dir;  // not empty: write the equirectangular panorama there (headless) and end
  std::int32_t skybox_size = 0;  // a face's side (0: not given)
  std::int32_t panorama_width = 0;  // the panorama's width (0: not given)
  bool skybox_scene = false;  // the faces show the scene too
  std::string screenshot;  // not empty: the last frame drawn goes to this PNG file
  bool headless = false;  // no display: SDL's offscreen driver, answered No
  std::int32_t size_w = 0, size_h = 0;  // above 0: the window's drawable size instead of 800 x 600
  bool fps = false;  // the frame-rate title, and "fps N" on stdout at every tick
  std::int64_t benchmark = 0;  // above 0: that many frames headless, then one line of figures
  std::string record;  // not empty: the frames go to FILE.webp or to DIR/ as PNG files
  std::int32_t quality = DEFAULT_RECORD_QUALITY;  // -1: a lossless record; 0..100: lossy at that quality
  std::int32_t record_fps = 30;  // the record plays at this many frames per second
  float evolve = 0.0f;  // shape cycles per drift period; whole with LOOP
  bool loop = false;  // record one whole drift period (seamless clouds only)
  bool sky_view = false;  // the camera looks up at the clouds, with no scene
  bool sun = false;  // the sun on from the start (the key L turns it on and off)
  clouds::SunLight sun_light;  // where it stands and its low light's colour
  bool panel = false;  // the control panel shown from the first frame
  std::string save_dir;  // where key P saves; "" is the current folder
  bool tune_startup = false;  // the allocator tuned for the first frame (app/run/process_tuning.hpp);
                              // set by the program's entry, not from the command line
  // The state of the first frame, where given: blending kind, cloud texture,
  // slab thickness, the view's two angles and depth, and the cloud clock of
  // the first frame (which is then drawn as a running frame, not a first one).
  std::optional<std::int32_t> blend, texture;
  std::optional<float> thickness, depth, clock;
  std::optional<std::pair<float, float>> view_angles;
};

// The GL set-up that follows the window's creation: projection and sky-blue
// clear colour, the refractive material and the light. RUN then makes the
// scene's textures with OPENGL_CREATELIST.
void set_up_gl();

// Runs the demo as OPTIONS say; returns the process exit code: 0, or 1 when
// no display can be opened, an output file cannot be written or the clouds do
// not fit in memory, 2 for a --size larger than the screen or a --cloud-size
// larger than the driver's largest texture, 128 + N for an export that signal
// N interrupted. Whatever way it ends, what it opened on the display is let go
// in one place.
int run_demo(const RunOptions& OPTIONS);

// One pass of the frame loop: clear, at most one message, draw, swap. Returns
// ACTIVE as it is after the swap. With PICTURE, the frame drawn is also read
// into it (in ORDER, rows from the bottom) before the swap, while the window
// exists.
bool draw_frame(std::vector<std::uint8_t>* PICTURE = nullptr, PixelOrder ORDER = PixelOrder::RGB);

}  // namespace app
