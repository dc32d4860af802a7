// SPDX-License-Identifier: MIT
// The shared GDI object table and the operations that work on any GDI object.
// Stands in for Win32 DeleteObject, GetStockObject and GetSysColorBrush.
#include "platform/gdi_objects.hpp"

#include "platform/win32.hpp"

namespace platform {
namespace detail {

HandleTable<GdiObject>& gdi_table() {
  static HandleTable<GdiObject> table;
  return table;
}

namespace {
// Stock objects belong to the system: DeleteObject leaves them alone.
HGDIOBJ stock_brush(bool hollow, COLORREF color) {
  auto brush = std::make_unique<BrushObject>();
  brush->hollow = hollow;
  brush->color = color;
  return gdi_table().insert(std::move(brush));
}
HGDIOBJ null_brush() {
  static const HGDIOBJ h = stock_brush(true, 0);
  return h;
}
HGDIOBJ btnface_brush() {
  static const HGDIOBJ h = stock_brush(false, RGB(240, 240, 240));
  return h;
}
}  // namespace

}  // namespace detail

BOOL DeleteObject(HGDIOBJ object) {
  if (object == 0 || object == detail::null_brush() || object == detail::btnface_brush()) return FALSE;
  if (const detail::GdiObject* found = detail::gdi_table().find(object); found && found->stock) return FALSE;
  return detail::gdi_table().erase(object) ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(std::int32_t index) { return index == NULL_BRUSH ? detail::null_brush() : 0; }

HBRUSH GetSysColorBrush(std::int32_t index) { return index == COLOR_BTNFACE ? detail::btnface_brush() : 0; }

}  // namespace platform
