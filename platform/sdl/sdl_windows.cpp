// SPDX-License-Identifier: MIT
// Top-level windows as SDL windows, always GL-capable, whose size is their
// client (drawable) area: made, re-made with another GL format, shown,
// placed, titled and destroyed. Builds on SDL2 and on the X11 frame wait
// beside it; stands in for the native side of Win32 CreateWindowExA,
// ShowWindow, DestroyWindow, MoveWindow, GetWindowRect, SetWindowTextA and
// SetPixelFormat (a window's visual is fixed when it is made).
#include <algorithm>

#include "platform/sdl/sdl_backend.hpp"
#include "platform/window_table.hpp"

namespace platform::detail {

std::uint32_t sdl_window_id(HWND hwnd) {
  SDL_Window* window = sdl::native(native_window_of(hwnd));
  return window ? SDL_GetWindowID(window) : 0;
}

namespace sdl {

BackendWindow* create_window(const WindowRequest& request) {
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (request.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (request.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int x = request.x ? *request.x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  const int y = request.y ? *request.y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  apply_gl_format(request.format);
  return ours(
      SDL_CreateWindow(request.title, x, y, std::max(request.width, 1), std::max(request.height, 1), flags));
}

BackendWindow* remake_window(BackendWindow* window, const GlFormat& format, int width, int height) {
  SDL_Window* old = native(window);
  if (!old) return nullptr;
  const Uint32 keep = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN;
  Uint32 flags = (SDL_GetWindowFlags(old) & keep) | SDL_WINDOW_OPENGL;
  if (flags & SDL_WINDOW_SHOWN) flags &= ~static_cast<Uint32>(SDL_WINDOW_HIDDEN);
  int x = 0, y = 0;
  SDL_GetWindowPosition(old, &x, &y);
  apply_gl_format(format);
  SDL_Window* made = SDL_CreateWindow(SDL_GetWindowTitle(old), x, y, width, height, flags);
  if (!made) return nullptr;
  SDL_DestroyWindow(old);
  if (flags & SDL_WINDOW_SHOWN) wait_for_window_frame(made);
  return ours(made);
}

void destroy_window(BackendWindow* window) { SDL_DestroyWindow(native(window)); }

bool show_window(BackendWindow* window, bool show) {
  SDL_Window* sdl = native(window);
  if (!show) {
    SDL_HideWindow(sdl);
    return false;
  }
  const bool mapping = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) == 0;
  SDL_ShowWindow(sdl);
  SDL_RaiseWindow(sdl);
  if (mapping) wait_for_window_frame(sdl);
  return mapping;
}

WindowPlace window_place(BackendWindow* window) {
  SDL_Window* sdl = native(window);
  WindowPlace place;
  SDL_GetWindowPosition(sdl, &place.x, &place.y);
  if (SDL_GetWindowBordersSize(sdl, &place.border_top, &place.border_left, &place.border_bottom,
                               &place.border_right) != 0)
    place.border_top = place.border_left = place.border_bottom = place.border_right = 0;
  place.shown = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
  return place;
}

void move_window(BackendWindow* window, int x, int y, int width, int height) {
  SDL_SetWindowPosition(native(window), x, y);
  SDL_SetWindowSize(native(window), std::max(width, 1), std::max(height, 1));
}

void set_title(BackendWindow* window, const char* title) { SDL_SetWindowTitle(native(window), title); }

}  // namespace sdl
}  // namespace platform::detail
