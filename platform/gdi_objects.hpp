// SPDX-License-Identifier: MIT
// The layer's GDI objects: bitmaps (DIB sections), palettes, regions and brushes
// share one handle table, as Win32's HGDIOBJ handles do, so DeleteObject and
// SelectObject work on any of them. Internal to platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/handle_table.hpp"
#include "platform/win32_types.hpp"

namespace platform::detail {

enum class GdiKind { Bitmap, Palette, Region, Brush };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
  bool stock = false;  // belongs to the system: DeleteObject leaves it alone
};

// A device-independent bitmap as a DIB section holds it: rows padded to a
// multiple of 4 bytes, bottom-up unless top_down, at the picture's own depth.
struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(GdiKind::Bitmap) {}
  std::int32_t width = 0;
  std::int32_t height = 0;  // always positive; top_down tells the row order
  std::uint16_t bits_per_pixel = 0;
  std::int32_t stride = 0;  // bytes per row, a multiple of 4
  bool top_down = false;
  std::vector<std::uint8_t> pixels;  // stride * height bytes
  std::vector<RGBQUAD> colors;  // colour table of palette pictures
  std::uint32_t masks[3] = {0, 0, 0};  // BI_BITFIELDS red, green, blue masks
};

struct BrushObject : GdiObject {
  BrushObject() : GdiObject(GdiKind::Brush) {}
  COLORREF color = 0;
  bool hollow = false;
};

HandleTable<GdiObject>& gdi_table();

template <typename T>
T* gdi_find(HGDIOBJ handle, GdiKind kind) {
  GdiObject* object = gdi_table().find(handle);
  return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}

}  // namespace platform::detail
