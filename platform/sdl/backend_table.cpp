// SPDX-License-Identifier: MIT
// The backend table filled with the SDL backend's operations: what the
// Win32-style layer calls for windows, events, input, boxes and GL. Builds on
// the files beside it, one per concern.
#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail {

const Backend& backend() {
  static constexpr Backend table{
      .start = sdl::start,
      .screen_size = sdl::screen_size,
      .create_window = sdl::create_window,
      .remake_window = sdl::remake_window,
      .destroy_window = sdl::destroy_window,
      .show_window = sdl::show_window,
      .window_place = sdl::window_place,
      .move_window = sdl::move_window,
      .set_title = sdl::set_title,
      .poll_events = sdl::poll_events,
      .wait_event = sdl::wait_event,
      .pointer_position = sdl::pointer_position,
      .warp_pointer = sdl::warp_pointer,
      .capture_pointer = sdl::capture_pointer,
      .keyboard_focus = sdl::keyboard_focus,
      .modifiers = sdl::modifiers,
      .set_cursor = sdl::set_cursor,
      .message_box = sdl::message_box,
      .create_context = sdl::create_context,
      .make_current = sdl::make_current,
      .delete_context = sdl::delete_context,
      .swap_buffers = sdl::swap_buffers,
  };
  return table;
}

}  // namespace platform::detail
