// SPDX-License-Identifier: MIT
// The control panel over the scene: F1 shows and hides it (--panel starts with
// it shown). It shows the frame rate, the seed, the blending kind, the texture
// in use, the slab thickness and the drift, and sets them and the look of the
// clouds; a new look is made on worker threads while the frames go on. Key P
// (and the panel's button) keeps the frame and the cloud textures as PNG files.
// The panel is fed from the GL window's own messages (the framework's input
// overlay), never from SDL; while the pointer or the keyboard is on it, the
// scene does not take that input. While it is hidden it makes no GL call.
// Builds on Dear ImGui and its fixed-function OpenGL 2 renderer, the sky,
// the skies asked for and before (sky_history.hpp), and the save of keep.hpp.
#pragma once

#include <string>

#include "app/panel/view_save.hpp"

namespace app {

struct PanelSettings {
  bool shown = false;  // shown from the first frame
  std::string save_dir;  // where P saves; "" is the current folder
};

// Before the first frame: takes the window's messages from now on.
void panel_start(const PanelSettings& SETTINGS);

// Once a frame, after the scene is drawn: a finished new sky goes to GL (also
// one asked for by R), a save written meanwhile is said, a save asked for is
// read back (of the scene alone) and handed to a worker, then the panel is
// drawn if shown.
void panel_frame();

// Before the GL context goes: waits for a save being written (and says it),
// lets go of the panel's GL objects, the skies asked for and the messages.
void panel_stop();

bool panel_shown();

// What the last save wrote, once it is written (a save is written on a worker
// and said in a later frame, on the panel and on stderr alike).
const SaveResult& last_save();

// Whether a save is being written.
bool panel_saving();

// The text of the panel's seed field (tests).
std::string panel_seed_text();

}  // namespace app
