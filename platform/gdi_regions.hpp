// The layer's regions and palettes as GDI objects. A region is kept as Win32
// keeps it: horizontal bands from top to bottom, each a sorted list of disjoint
// spans, with equal neighbouring bands merged (right and bottom exclusive). A
// palette is a list of entries. Internal to platform/ and its tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi_objects.hpp"
#include "platform/win32_types.hpp"

namespace platform::detail {

struct RegionBand {
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;  // [left, right)
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(GdiKind::Region) {}
  std::vector<RegionBand> bands;
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(GdiKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

bool region_contains(const RegionObject& region, std::int32_t x, std::int32_t y);

// A region's rectangles, band by band (empty when the handle is no region).
std::vector<RECT> region_rects(HRGN region);

}  // namespace platform::detail
