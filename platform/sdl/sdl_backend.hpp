// SPDX-License-Identifier: MIT
// The SDL backend's own declarations: the functions that fill the backend
// table (backend_table.cpp) and the pieces its files share. Builds on SDL2;
// only platform/sdl/ and the tests that feed SDL events include it.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "platform/backend.hpp"
#include "platform/win32_types.hpp"

namespace platform::detail {

// The SDL window id of the window that shows hwnd (its top-level's), or 0:
// what an SDL event names that window by.
std::uint32_t sdl_window_id(HWND hwnd);

namespace sdl {

// A backend window is an SDL window.
inline SDL_Window* native(BackendWindow* window) { return reinterpret_cast<SDL_Window*>(window); }
inline BackendWindow* ours(SDL_Window* window) { return reinterpret_cast<BackendWindow*>(window); }

// video.cpp
bool start(bool gl_driver);
// Whether SDL's video driver of this name shows nothing (offscreen, dummy).
bool shows_nothing(const char* driver);
bool screen_size(int* width, int* height);

// windows.cpp
BackendWindow* create_window(const WindowRequest& request);
BackendWindow* remake_window(BackendWindow* old, const GlFormat& format, int width, int height);
void destroy_window(BackendWindow* window);
bool show_window(BackendWindow* window, bool show);
WindowPlace window_place(BackendWindow* window);
void move_window(BackendWindow* window, int x, int y, int width, int height);
void set_title(BackendWindow* window, const char* title);

// events.cpp
void poll_events();
void wait_event(int timeout_ms);

// input.cpp
bool pointer_position(POINT* position);
void warp_pointer(int x, int y);
void capture_pointer(bool capture);
BackendWindow* keyboard_focus();
std::uint32_t modifiers();

// cursors.cpp
void set_cursor(std::uint32_t cursor_id);

// message_box.cpp
bool message_box(const MessageBoxRequest& request, int* pressed);

// gl_context.cpp
void apply_gl_format(const GlFormat& format);
BackendContext* create_context(BackendWindow* window, const GlFormat& format);
bool make_current(BackendWindow* window, BackendContext* context);
void delete_context(BackendContext* context, bool current);
void swap_buffers(BackendWindow* window, BackendContext* context);

// frame_extents_x11.cpp: returns once the window manager has framed a newly
// shown window (so its border sizes are known), at most about half a second
// later; at once where no manager publishes frame extents. Events arriving
// meanwhile stay queued in SDL.
void wait_for_window_frame(SDL_Window* window);
// display_loss_x11.cpp: from now on a lost X connection ends the process at
// once with exit code 1 and "the display connection was lost" on stderr.
void end_on_display_loss();

}  // namespace sdl
}  // namespace platform::detail
