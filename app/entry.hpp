// The demo's entry: the full-screen question, the framework's window, the GL
// set-up, the scene's textures, the unpaced frame loop and the tear-down.
// Builds on the framework's window and rendering set-up and on the scene and
// frame drawing of the demo. The process entry (app/main.cpp) only reads the
// command line and calls RUN.
#pragma once

#include <cstdint>

namespace app {

inline constexpr const char* QUESTION_TEXT = "Settare lo schermo intero?  ";
inline constexpr const char* QUESTION_CAPTION = "Video!";
inline constexpr const char* WINDOW_TITLE =
    "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume";

// How a run is steered from the command line. By default the user is asked
// and the loop runs until Escape or the window is closed.
struct RUNOPTIONS {
  std::int32_t ANSWER = 0;       // 0: ask; platform::IDYES or IDNO: answered already
  std::int64_t FRAMES = 0;       // above 0: end like Escape after that many frames
};

// The GL set-up that follows the window's creation: projection and sky-blue
// clear colour, the refractive material and the light. RUN then makes the
// scene's textures with OPENGL_CREATELIST.
void SETUPGL();

// Runs the demo; returns the process exit code (0).
int RUN(const RUNOPTIONS& OPTIONS);

// One pass of the frame loop: clear, at most one message, draw, swap. Returns
// ACTIVE as it is after the swap.
bool FRAME();

}  // namespace app
