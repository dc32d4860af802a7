// SPDX-License-Identifier: MIT
// Window properties and window regions. Stands in for Win32 SetPropA, GetPropA,
// RemovePropA and SetWindowRgn. Properties live in the window record, names
// compared without regard to case; a region handed to SetWindowRgn belongs to
// the window from then on and shapes both its hit tests and its painted picture.
#include "platform/gdi_regions.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace detail {
namespace {
bool hit_region(HRGN region, std::int32_t x, std::int32_t y) { return PtInRegion(region, x, y) != FALSE; }
}  // namespace
}  // namespace detail

BOOL SetPropA(HWND hwnd, const char* name, HANDLE value) {
  detail::Window* w = detail::find_window(hwnd);
  if (!w || !name) return FALSE;
  w->properties[name] = value;
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, const char* name) {
  const detail::Window* w = detail::find_window(hwnd);
  if (!w || !name) return 0;
  const auto it = w->properties.find(std::string_view(name));
  return it == w->properties.end() ? 0 : it->second;
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
  detail::Window* w = detail::find_window(hwnd);
  if (!w || !name) return 0;
  const auto it = w->properties.find(std::string_view(name));
  if (it == w->properties.end()) return 0;
  const HANDLE value = it->second;
  w->properties.erase(it);
  return value;
}

std::int32_t SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  detail::Window* w = detail::find_window(hwnd);
  if (!w) return 0;
  if (region != 0 && !detail::gdi_find<detail::RegionObject>(region, detail::GdiKind::Region)) return 0;
  detail::region_hit_test = detail::hit_region;
  if (w->region != 0 && w->region != region) DeleteObject(w->region);
  w->region = region;
  if (redraw) {
    InvalidateRect(hwnd, nullptr, FALSE);
    if (w->parent) InvalidateRect(w->parent, nullptr, FALSE);
  }
  return 1;
}

}  // namespace platform
