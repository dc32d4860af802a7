// SPDX-License-Identifier: MIT
// The pointer and the keyboard's state as SDL tells them: the pointer's
// screen position and warping, capture, the window with the keyboard, the
// modifier keys held. Builds on SDL2's mouse and keyboard state; stands in
// for the system side of Win32 GetCursorPos, SetCursorPos, SetCapture,
// ReleaseCapture, GetForegroundWindow and the key state TranslateMessage and
// the MK_ flags read.
#include <cstring>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {

bool pointer_position(POINT* position) {
  // Only these drivers know where the pointer is outside our windows.
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return false;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  *position = POINT{x, y};
  return true;
}

void warp_pointer(int x, int y) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

void capture_pointer(bool capture) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

BackendWindow* keyboard_focus() { return SDL_WasInit(SDL_INIT_VIDEO) ? ours(SDL_GetKeyboardFocus()) : nullptr; }

std::uint32_t modifiers() {
  const SDL_Keymod mod = SDL_GetModState();
  std::uint32_t held = 0;
  if (mod & KMOD_SHIFT) held |= MODIFIER_SHIFT;
  if (mod & KMOD_CTRL) held |= MODIFIER_CONTROL;
  if (mod & KMOD_CAPS) held |= MODIFIER_CAPS_LOCK;
  return held;
}

}  // namespace platform::detail::sdl
