// The layer's window and class records, shared by the platform files that stand
// in for Win32 windows, messages, painting, properties, regions and WGL. A
// top-level window is an SDL window (always GL-capable); a child window lives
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

#include "platform/handle_table.hpp"
#include "platform/win32_types.hpp"

struct SDL_Window;

namespace platform::detail {

// Window coordinates add as Win32's 32-bit ones do: wrapping, never undefined.
// Callers that must not wrap (the image button's placement) check themselves.
inline std::int32_t add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t sub32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// A GL framebuffer configuration as SDL asks for it; pixel-format indices of
// ChoosePixelFormat/DescribePixelFormat name these (see wgl_sdl.cpp).
struct GlFormat {
  int red = 8, green = 8, blue = 8, alpha = 8;
  int depth = 24, stencil = 8;
  int accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
  int aux_buffers = 0;
  bool stereo = false;
  bool double_buffer = true;
  bool operator==(const GlFormat&) const = default;
};

// The configuration a top-level window's SDL window is made with until
// SetPixelFormat asks for another one.
GlFormat default_gl_format();
// Sets SDL's GL attributes for windows and contexts made next.
void apply_gl_format(const GlFormat& format);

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
  WNDPROC proc = nullptr;      // the class procedure at creation
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = 0;             // 0 for a top-level window
  std::int32_t control_id = 0; // child windows: the id passed as "menu"
  HMENU menu = 0;              // top-level windows: the menu handle
  HINSTANCE instance = 0;
  // Top-level: the client area's origin on the screen. Child: the window's
  // origin in its parent's client area. width/height are the client size.
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::string text;            // Windows-1252 bytes
  std::map<std::string, HANDLE, NoCaseLess> properties;
  HRGN region = 0;             // SetWindowRgn; owned by the window once set
  HCURSOR cursor = 0;          // from the class
  HBRUSH background = 0;       // from the class
  bool needs_paint = false;    // an update region is pending (WM_PAINT due)
  bool destroying = false;     // inside DestroyWindow: a second destroy fails
  std::int32_t pixel_format = 0;  // SetPixelFormat, once per window
  GlFormat gl_format;          // configuration the SDL window was made with
  // Top-level windows only. Made by CreateWindowExA and destroyed by
  // DestroyWindow, never by the record: the table outlives main, and a
  // destructor that ran at exit would talk to a display that may be gone.
  SDL_Window* sdl = nullptr;
  std::uint32_t sdl_id = 0;
  std::vector<HWND> children;  // in creation order (bottom to top)
};

HandleTable<Window>& window_table();
Window* find_window(HWND hwnd);
WindowClass* find_class(std::string_view name);

// Starts SDL's video and event subsystems once; false if no video driver
// works (sdl_video.cpp).
bool ensure_sdl_video();
// The same, and the GL driver loaded and held for the life of the process.
bool ensure_gl_driver();
// From now on a lost X connection ends the process at once with exit code 1 and
// "the display connection was lost" on stderr (display_loss_x11.cpp).
void end_on_display_loss();

// The top-level window that holds hwnd (hwnd itself for a top-level window).
HWND top_level_of(HWND hwnd);
// The SDL window that shows hwnd (its top-level's), or null.
SDL_Window* sdl_window_of(HWND hwnd);
std::uint32_t sdl_window_id(HWND hwnd);
HWND window_from_sdl_id(std::uint32_t id);
// Replaces a top-level window's SDL window by one made with another GL
// configuration (the visual/config of an SDL window is fixed at creation).
bool remake_sdl_window(Window& window, const GlFormat& format);

// Position of hwnd's client origin in its top-level window's client area.
POINT client_origin_in_top(HWND hwnd);
// Position of hwnd's client origin on the screen.
POINT client_origin_on_screen(HWND hwnd);

// Returns once the window manager has framed a newly shown SDL window (so its
// border sizes are known), at most about half a second later; at once where no
// manager publishes frame extents. Events arriving meanwhile stay queued in SDL.
void wait_for_window_frame(SDL_Window* window);
// A Win32 window has its frame from creation; a window manager adds one only
// after mapping. Waits for it and takes the client's place inside it, so that
// GetWindowRect is right as soon as the window has been shown.
void take_window_frame(Window& window);
// The deepest visible child of top under a point of top's client area (top
// itself when none); *local receives the point in that window's client area.
HWND window_at(HWND top, POINT client, POINT* local);

// Set by the region part: whether a client point lies inside a window region.
// Until it is set, a child window takes input over its whole rectangle.
extern bool (*region_hit_test)(HRGN region, std::int32_t x, std::int32_t y);

// Shows the class cursor of the window under the pointer (cursors_sdl.cpp).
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

// Windows-1252 bytes to UTF-8, for texts SDL shows (titles, message boxes)
// (text_cp1252.cpp).
std::string cp1252_to_utf8(std::string_view text);
// UTF-8 (typed text) to Windows-1252 bytes; a character that code page lacks
// becomes '?', as an ANSI window receives it.
std::string utf8_to_cp1252(std::string_view text);

}  // namespace platform::detail
