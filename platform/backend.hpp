// SPDX-License-Identifier: MIT
// The operations the Win32-style layer needs from the system below it: one
// table of function pointers that a backend fills (platform/sdl/ fills it on
// SDL2 and Xlib). Everything in platform/ outside the backend's folder calls
// the system only through it, so this header names no type of SDL or Xlib:
// a backend's window and GL context are opaque pointers here, and its events
// arrive as Event records at one entry point, take_event.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win32_types.hpp"

namespace platform::detail {

// A backend's own window and GL context; only the backend looks inside.
struct BackendWindow;
struct BackendContext;

// A GL framebuffer configuration; pixel-format indices of ChoosePixelFormat
// and DescribePixelFormat name these (see wgl.cpp).
struct GlFormat {
  int red = 8, green = 8, blue = 8, alpha = 8;
  int depth = 24, stencil = 8;
  int accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
  int aux_buffers = 0;
  bool stereo = false;
  bool double_buffer = true;
  bool operator==(const GlFormat&) const = default;
};

// A GL-capable top-level window to make, hidden. A coordinate left empty is
// the system's to choose.
struct WindowRequest {
  const char* title = "";  // UTF-8
  std::optional<int> x, y;
  int width = 1, height = 1;
  bool borderless = false;
  bool resizable = false;
  GlFormat format;
};

// Where a window is and how it is framed, as the system tells it now.
struct WindowPlace {
  int x = 0, y = 0;  // the client area's origin on the screen
  int border_left = 0, border_top = 0, border_right = 0, border_bottom = 0;  // 0 where unknown
  bool shown = false;  // mapped on the screen
};

// A modal box: its buttons in the order shown, ids as MessageBoxA returns them.
struct MessageBoxButton {
  int id = 0;
  const char* label = "";  // UTF-8
  bool on_enter = false;  // the button Enter presses
  bool on_escape = false;  // the button Escape presses
};
struct MessageBoxRequest {
  BackendWindow* owner = nullptr;
  const char* title = "";  // UTF-8
  const char* text = "";  // UTF-8
  bool error = false;  // an error's icon, else an information's
  const MessageBoxButton* buttons = nullptr;
  int button_count = 0;
};

// Modifier keys held now (modifiers()).
enum : std::uint32_t { MODIFIER_SHIFT = 1, MODIFIER_CONTROL = 2, MODIFIER_CAPS_LOCK = 4 };

// One input or window event of the backend, in the layer's own words: keys
// as virtual-key codes, buttons as MK_ flags, positions in the window's
// client area. Every event the backend takes is handed on, the ones the
// layer has no use for as OTHER (they still end a key's typing, see
// take_event).
struct Event {
  enum Kind {
    OTHER,
    KEY_DOWN,
    KEY_UP,  // vk (0: a key programs never see), scancode, repeat, alt
    TEXT,  // text
    POINTER_MOVE,  // x, y, buttons (MK_ flags held)
    BUTTON_DOWN,
    BUTTON_UP,  // x, y, button (MK_ flag of the button, 0 for others)
    WHEEL,  // notches, away from the user positive
    CLOSE,
    EXPOSED,
    FOCUS_GAINED,
    FOCUS_LOST,
    POINTER_ENTERED,
    MOVED,  // x, y: the client area's new origin on the screen
    RESIZED,  // x, y: the client area's new width and height
  };
  Kind kind = OTHER;
  BackendWindow* window = nullptr;  // null when the event names no window of the backend
  int vk = 0;
  std::uint32_t scancode = 0;
  bool repeat = false;
  bool alt = false;
  const char* text = "";  // UTF-8, valid during take_event
  std::int32_t x = 0, y = 0;
  std::uint32_t buttons = 0;
  std::uint32_t button = 0;
  std::int32_t notches = 0;
};

// The one place where a backend's events become the layer's messages
// (messages.cpp); the backend calls it for each event it takes.
void take_event(const Event& event);

struct Backend {
  // Starts the video and event subsystems once; with gl_driver, the GL
  // driver too, loaded and held for the life of the process. False if no
  // video driver works.
  bool (*start)(bool gl_driver);
  // The desktop's size in pixels; false where it cannot be told.
  bool (*screen_size)(int* width, int* height);

  BackendWindow* (*create_window)(const WindowRequest& request);
  // A window like old (title, place, frame, shown or not) but of another GL
  // format and the given size; old is destroyed once the new one stands. A
  // shown window is framed by the window manager before this returns.
  BackendWindow* (*remake_window)(BackendWindow* old, const GlFormat& format, int width, int height);
  void (*destroy_window)(BackendWindow* window);
  // Shows and raises, or hides. A hidden window that is shown is framed by
  // the window manager before this returns (at most about half a second
  // later), as a Win32 window has its frame from creation; true then.
  bool (*show_window)(BackendWindow* window, bool show);
  WindowPlace (*window_place)(BackendWindow* window);
  void (*move_window)(BackendWindow* window, int x, int y, int width, int height);
  void (*set_title)(BackendWindow* window, const char* title);

  // Takes every waiting event into take_event.
  void (*poll_events)();
  // Takes one event into take_event, waiting up to timeout_ms for it (or only
  // waits, while events are not started).
  void (*wait_event)(int timeout_ms);

  // The pointer's position on the screen; false where the system cannot tell.
  bool (*pointer_position)(POINT* position);
  void (*warp_pointer)(int x, int y);
  // Whether pointer events keep coming while the pointer is outside windows.
  void (*capture_pointer)(bool capture);
  // The window that has the keyboard, or null.
  BackendWindow* (*keyboard_focus)();
  // MODIFIER_ flags of the keys held now.
  std::uint32_t (*modifiers)();
  // Shows the system cursor of an IDC_ id.
  void (*set_cursor)(std::uint32_t cursor_id);

  // Shows a modal box; *pressed receives the button's id, or -1 when the box
  // was closed by its frame. False if no box could be shown.
  bool (*message_box)(const MessageBoxRequest& request, int* pressed);

  // A context of window's format; the current context stays as it was.
  BackendContext* (*create_context)(BackendWindow* window, const GlFormat& format);
  // Makes context current on window, unpaced by the display; with a null
  // context, leaves no context current.
  bool (*make_current)(BackendWindow* window, BackendContext* context);
  // current: the context is the current one, which then is current no more.
  void (*delete_context)(BackendContext* context, bool current);
  // Presents window's frame drawn with context (the current one, or null).
  void (*swap_buffers)(BackendWindow* window, BackendContext* context);
};

// The backend this program is built with.
const Backend& backend();

}  // namespace platform::detail
