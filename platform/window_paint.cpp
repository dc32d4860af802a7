// SPDX-License-Identifier: MIT
// Painting: stands in for Win32 BeginPaint, EndPaint and InvalidateRect. A
// window's update region is a flag (WM_PAINT due) that painting clears;
// invalidating a window marks its children too. Builds on the layer's window
// records and device contexts.
#include "platform/dc_objects.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace detail {

void mark_for_paint(Window& w) {
  w.needs_paint = true;
  for (HWND child : w.children)
    if (Window* c = find_window(child)) mark_for_paint(*c);
}

}  // namespace detail

using detail::find_window;
using detail::mark_for_paint;
using detail::Window;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = find_window(hwnd);
  if (!w) return 0;
  w->needs_paint = false;
  auto dc = std::make_unique<detail::DeviceContext>();
  dc->window = hwnd;
  const HDC hdc = detail::dc_table().insert(std::move(dc));
  if (ps) {
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->rcPaint = RECT{0, 0, w->width, w->height};
  }
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) detail::dc_table().erase(ps->hdc);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  if (hwnd == 0) {
    detail::window_table().for_each([](std::uint32_t, const Window& w) {
      if (!w.parent) mark_for_paint(const_cast<Window&>(w));
    });
    return TRUE;
  }
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  mark_for_paint(*w);
  return TRUE;
}

}  // namespace platform
