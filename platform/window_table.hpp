// SPDX-License-Identifier: MIT
// The layer's window and class records, shared by the platform files that stand
// in for Win32 windows, messages, painting, properties, regions and WGL. A
// top-level window is a backend window (always GL-capable, backend.hpp), which
// the record holds as an opaque pointer; a child window lives
// only in this table, positioned in its parent's client area, and is drawn and
// hit-tested by the layer. Internal to platform/ (tests may read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.hpp"
#include "platform/handle_table.hpp"
#include "platform/win32_types.hpp"

namespace platform::detail {

// Window coordinates add as Win32's 32-bit ones do: wrapping, never undefined.
// Callers that must not wrap (the image button's placement) check themselves.
inline std::int32_t add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The configuration a top-level window's backend window is made with until
// SetPixelFormat asks for another one (wgl.cpp).
GlFormat default_gl_format();

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  std::int32_t class_extra = 0;
  std::int32_t window_extra = 0;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HICON icon_small = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  std::string menu_name;
};

// Win32 compares class and property names without regard to case.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

struct Window {
  HWND self = 0;
  std::string class_name;
  WNDPROC proc = nullptr;  // the class procedure at creation
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = 0;  // 0 for a top-level window
  std::int32_t control_id = 0;  // child windows: the id passed as "menu"
  HMENU menu = 0;  // top-level windows: the menu handle
  HINSTANCE instance = 0;
  // Top-level: the client area's origin on the screen. Child: the window's
  // origin in its parent's client area. width/height are the client size.
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::string text;  // Windows-1252 bytes
  std::map<std::string, HANDLE, NoCaseLess> properties;
  HRGN region = 0;  // SetWindowRgn; owned by the window once set
  HCURSOR cursor = 0;  // from the class
  HBRUSH background = 0;  // from the class
  bool needs_paint = false;  // an update region is pending (WM_PAINT due)
  bool destroying = false;  // inside DestroyWindow: a second destroy fails
  std::int32_t pixel_format = 0;  // SetPixelFormat, once per window
  GlFormat gl_format;  // configuration the backend window was made with
  // Top-level windows only. Made by CreateWindowExA and destroyed by
  // DestroyWindow, never by the record: the table outlives main, and a
  // destructor that ran at exit would talk to a display that may be gone.
  BackendWindow* native = nullptr;
  std::vector<HWND> children;  // in creation order (bottom to top)
};

HandleTable<Window>& window_table();
Window* find_window(HWND hwnd);
WindowClass* find_class(std::string_view name);

// The top-level window that holds hwnd (hwnd itself for a top-level window).
HWND top_level_of(HWND hwnd);
// The backend window that shows hwnd (its top-level's), or null.
BackendWindow* native_window_of(HWND hwnd);
// The top-level window a backend window shows, or 0.
HWND window_from_native(BackendWindow* native);
// Replaces a top-level window's backend window by one made with another GL
// configuration (a window's visual is fixed at creation).
bool remake_native_window(Window& window, const GlFormat& format);

// Position of hwnd's client origin in its top-level window's client area.
POINT client_origin_in_top(HWND hwnd);
// Position of hwnd's client origin on the screen.
POINT client_origin_on_screen(HWND hwnd);

// The deepest visible child of top under a point of top's client area (top
// itself when none); *local receives the point in that window's client area.
HWND window_at(HWND top, POINT client, POINT* local);

// Set by the region part: whether a client point lies inside a window region.
// Until it is set, a child window takes input over its whole rectangle.
extern bool (*region_hit_test)(HRGN region, std::int32_t x, std::int32_t y);

// Shows the class cursor of the window under the pointer (cursors.cpp).
void show_class_cursor(HWND hwnd);
// Makes WM_PAINT due for a window and its children (window_paint.cpp).
void mark_for_paint(Window& window);

// Kept by the message part: forget queued messages of a destroyed window,
// release capture and focus that it held.
void forget_window(HWND hwnd);
// A top-level window shown comes to the foreground.
void set_foreground(HWND hwnd);
// How many posted messages wait now (never more than MESSAGE_QUEUE_LIMIT).
std::size_t queued_messages();

// Windows-1252 bytes to UTF-8, for texts the backend shows (titles, message boxes)
// (text_cp1252.cpp).
std::string cp1252_to_utf8(std::string_view text);
// UTF-8 (typed text) to Windows-1252 bytes; a character that code page lacks
// becomes '?', as an ANSI window receives it.
std::string utf8_to_cp1252(std::string_view text);

}  // namespace platform::detail
