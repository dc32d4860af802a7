// SPDX-License-Identifier: MIT
// Starting SDL's video for the backend: once, with the hints that let the
// program's own loop run things, refusing a driver that shows nothing unless
// it was asked for, with text input on and a lost X connection ending the
// process; and the GL driver, loaded once with the first GL window. Also the
// desktop's size. Builds on SDL2; stands in for what Win32 has running before
// a program starts, and for GetSystemMetrics' screen size.
#include <cstring>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {
namespace {

bool start_video() {
  static int state = 0;  // 0 not tried, 1 up, -1 failed
  if (state == 0) {
    // The program's own loop decides when to stop: no SIGINT-to-quit event, no
    // automatic capture behind SetCapture's back, first clicks reach the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    state = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? 1 : -1;
    // With no display SDL may fall back to a driver that shows nothing; a
    // window nobody can see or close is no window, unless asked for by name
    // (as the tests do).
    const char* driver = state == 1 ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (shows_nothing(driver) && !(wanted && std::strcmp(wanted, driver) == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      state = -1;
    }
    // Key-downs come with the characters they type (after the keyboard
    // layout), which TranslateMessage hands on as WM_CHAR.
    if (state == 1) SDL_StartTextInput();
    if (state == 1 && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) end_on_display_loss();
  }
  return state == 1;
}

}  // namespace

bool shows_nothing(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool start(bool gl_driver) {
  if (!gl_driver) return start_video();
  // Loaded with the first GL window, not with the video set-up: a message box
  // or a look at the screen's size needs no driver, and the question at
  // start-up is shown without waiting for one. SDL unloads the driver
  // whenever its last GL window goes, and the pixel-format probes make and
  // drop windows before the first real one: each time the whole driver was
  // loaded, relocated and set up again. Holding a reference for the life of
  // the process loads it once.
  static bool loaded = false;
  if (!start_video()) return false;
  if (!loaded) loaded = SDL_GL_LoadLibrary(nullptr) == 0;
  return true;
}

bool screen_size(int* width, int* height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

}  // namespace platform::detail::sdl
