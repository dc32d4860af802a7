// SPDX-License-Identifier: MIT
// Memory device contexts, DIB sections, palettes and block transfers. Stands in
// for Win32 CreateCompatibleDC, SelectObject, GetCurrentObject, DeleteDC, CreateDIBSection,
// GetDIBColorTable, CreatePalette, CreateHalftonePalette, SelectPalette,
// RealizePalette and BitBlt (SRCCOPY) between memory contexts and into the
// painted picture of a child window.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/bitmap_file.hpp"
#include "platform/child_windows.hpp"
#include "platform/dc_objects.hpp"
#include "platform/gdi_regions.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace detail {
namespace {

// What a new memory context holds before anything is selected into it, so that
// "select the previous object back" works as it does on Win32.
HBITMAP stock_bitmap() {
  static const HBITMAP handle = [] {
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->bits_per_pixel = 1;
    bitmap->stride = 4;
    bitmap->pixels.assign(4, 0);
    bitmap->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    bitmap->stock = true;
    return gdi_table().insert(std::move(bitmap));
  }();
  return handle;
}

HPALETTE make_palette(std::vector<PALETTEENTRY> entries) {
  auto palette = std::make_unique<PaletteObject>();
  palette->entries = std::move(entries);
  return gdi_table().insert(std::move(palette));
}

// The 20 colours Win32 reserves in every palette (first ten and last ten).
constexpr PALETTEENTRY SYSTEM_COLOURS[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

HPALETTE default_palette() {
  static const HPALETTE handle = [] {
    auto palette = std::make_unique<PaletteObject>();
    palette->entries.assign(std::begin(SYSTEM_COLOURS), std::end(SYSTEM_COLOURS));
    palette->stock = true;
    return gdi_table().insert(std::move(palette));
  }();
  return handle;
}

DeviceContext* find_dc(HDC dc) { return dc_table().find(dc); }

// The 0x00RRGGBB colour of a pixel of the object a context draws on.
struct Canvas {
  BitmapObject* bitmap = nullptr;
  WindowSurface* surface = nullptr;
  std::int32_t width() const { return bitmap ? bitmap->width : surface->width; }
  std::int32_t height() const { return bitmap ? bitmap->height : surface->height; }
};

Canvas canvas_of(HDC dc) {
  Canvas canvas;
  const DeviceContext* context = find_dc(dc);
  if (!context) return canvas;
  if (context->memory)
    canvas.bitmap = gdi_find<BitmapObject>(context->bitmap, GdiKind::Bitmap);
  else
    canvas.surface = window_surface(context->window);
  return canvas;
}

std::uint32_t read_colour(const Canvas& canvas, std::int32_t x, std::int32_t y) {
  if (canvas.surface) return canvas.surface->pixels[static_cast<std::size_t>(y) * canvas.surface->width + x];
  const RGBQUAD q = bitmap_pixel(*canvas.bitmap, x, y);
  return (std::uint32_t{q.rgbRed} << 16) | (std::uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
}

// Channel value scaled into a mask's bits.
std::uint32_t pack_channel(std::uint32_t value8, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const std::uint32_t max = mask >> shift;
  return ((value8 * max + 127) / 255) << shift;
}

std::uint8_t nearest_index(const std::vector<RGBQUAD>& colours, std::uint32_t c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  int best = 0, best_distance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < colours.size() && i < 256; ++i) {
    const int dr = colours[i].rgbRed - r, dg = colours[i].rgbGreen - g, db = colours[i].rgbBlue - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_distance) best_distance = d, best = static_cast<int>(i);
  }
  return static_cast<std::uint8_t>(best);
}

void write_colour(const Canvas& canvas, std::int32_t x, std::int32_t y, std::uint32_t c) {
  if (canvas.surface) {
    canvas.surface->pixels[static_cast<std::size_t>(y) * canvas.surface->width + x] = c & 0xFFFFFFu;
    return;
  }
  BitmapObject& bm = *canvas.bitmap;
  const std::int32_t row = bm.top_down ? y : bm.height - 1 - y;
  std::uint8_t* line = bm.pixels.data() + static_cast<std::size_t>(row) * bm.stride;
  const std::uint8_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (bm.bits_per_pixel) {
    case 32: {
      std::uint8_t* px = line + 4 * static_cast<std::size_t>(x);
      px[0] = b, px[1] = g, px[2] = r, px[3] = 0;
      break;
    }
    case 24: {
      std::uint8_t* px = line + 3 * static_cast<std::size_t>(x);
      px[0] = b, px[1] = g, px[2] = r;
      break;
    }
    case 16: {
      const bool masked = bm.masks[0] | bm.masks[1] | bm.masks[2];
      const std::uint32_t rm = masked ? bm.masks[0] : 0x7C00, gm = masked ? bm.masks[1] : 0x03E0,
                          bmask = masked ? bm.masks[2] : 0x001F;
      const auto v = static_cast<std::uint16_t>(pack_channel(r, rm) | pack_channel(g, gm) | pack_channel(b, bmask));
      std::memcpy(line + 2 * static_cast<std::size_t>(x), &v, 2);
      break;
    }
    case 8:
    case 4:
    case 1: {
      const int bpp = bm.bits_per_pixel;
      const std::uint8_t index = nearest_index(bm.colors, c);
      const std::size_t bit = static_cast<std::size_t>(x) * bpp;
      std::uint8_t& byte = line[bit / 8];
      const int shift = 8 - bpp - static_cast<int>(bit % 8);
      const std::uint8_t mask = static_cast<std::uint8_t>(((1u << bpp) - 1) << shift);
      byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << shift) & mask));
      break;
    }
    default: break;
  }
}

// BitBlt into a 32-bit DIB section (as a window region's picture is copied
// before its scan) a row at a time, palette pictures through a table of finished
// words: the same words write_colour stores, without finding the rows and the
// pixel format again for every pixel. AREA is the clipped copy, as offsets from
// the destination (X, Y) and the source (SX, SY): all of it lies in both pictures.
struct CopyArea {
  std::int64_t x0, y0, x1, y1;
};

template <typename Bitmap>
auto* bitmap_row(Bitmap& bm, std::int64_t y) {
  return bm.pixels.data() + static_cast<std::size_t>(bm.top_down ? y : bm.height - 1 - y) * bm.stride;
}

void copy_into_words(BitmapObject& to, const BitmapObject& from, std::int32_t x, std::int32_t y, std::int32_t sx,
                     std::int32_t sy, CopyArea area) {
  const auto word = [](const RGBQUAD& q) {
    return std::uint32_t{q.rgbBlue} | (std::uint32_t{q.rgbGreen} << 8) | (std::uint32_t{q.rgbRed} << 16);
  };
  const bool indexed = from.bits_per_pixel <= 8;
  std::uint32_t table[256] = {};  // colours the table lacks are black, as bitmap_pixel has them
  if (indexed)
    for (std::size_t i = 0; i < 256 && i < from.colors.size(); ++i) table[i] = word(from.colors[i]);
  for (std::int64_t j = area.y0; j < area.y1; ++j) {
    std::uint8_t* out = bitmap_row(to, y + j) + 4 * (x + area.x0);
    const auto src_y = static_cast<std::int32_t>(sy + j);
    const std::uint8_t* in = bitmap_row(from, src_y);
    for (std::int64_t i = area.x0; i < area.x1; ++i, out += 4) {
      const auto src_x = static_cast<std::int32_t>(sx + i);
      const std::uint32_t w =
          indexed ? table[palette_index(in, from.bits_per_pixel, src_x)] : word(bitmap_pixel(from, src_x, src_y));
      std::memcpy(out, &w, 4);
    }
  }
}

}  // namespace
}  // namespace detail

HDC CreateCompatibleDC(HDC dc) {
  (void)dc;  // every memory context here is compatible with every other
  auto context = std::make_unique<detail::DeviceContext>();
  context->memory = true;
  context->bitmap = detail::stock_bitmap();
  context->palette = detail::default_palette();
  return detail::dc_table().insert(std::move(context));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  detail::DeviceContext* context = detail::find_dc(dc);
  detail::GdiObject* gdi = detail::gdi_table().find(object);
  if (!context || !gdi) return 0;
  switch (gdi->kind) {
    case detail::GdiKind::Bitmap: {
      if (!context->memory) return 0;  // only memory contexts hold bitmaps
      const HGDIOBJ previous = context->bitmap;
      context->bitmap = object;
      return previous;
    }
    case detail::GdiKind::Region: return static_cast<HGDIOBJ>(SIMPLEREGION);  // clip regions are not kept
    default: return 0;  // palettes go through SelectPalette; brushes are not drawn with
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  const detail::DeviceContext* context = detail::find_dc(dc);
  if (!context) return 0;
  if (type == OBJ_BITMAP) return context->bitmap;
  if (type == OBJ_PAL) return context->palette;
  return 0;
}

BOOL DeleteDC(HDC dc) {
  const detail::DeviceContext* context = detail::find_dc(dc);
  if (!context || !context->memory) return FALSE;  // window contexts go back with ReleaseDC
  return detail::dc_table().erase(dc) ? TRUE : FALSE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  (void)dc;
  (void)offset;
  if (bits) *bits = nullptr;
  if (!info || section != 0 || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return 0;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  const bool bitfields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32))) return 0;
  if (h.biHeight == std::numeric_limits<LONG>::min()) return 0;

  const std::uint64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.biWidth) * bpp + 31) / 32 * 4;
  const std::uint64_t bytes = stride * height;
  if (stride > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) || bytes > (1ull << 31))
    return 0;

  auto bitmap = std::make_unique<detail::BitmapObject>();
  bitmap->width = h.biWidth;
  bitmap->height = static_cast<std::int32_t>(height);
  bitmap->bits_per_pixel = static_cast<std::uint16_t>(bpp);
  bitmap->stride = static_cast<std::int32_t>(stride);
  bitmap->top_down = h.biHeight < 0;
  bitmap->pixels.assign(bytes, 0);
  // The colour table (or the three masks) follows the header in the same block.
  const auto* after_header = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
  if (bpp <= 8) {
    const std::uint32_t full = 1u << bpp;
    const std::uint32_t used = h.biClrUsed == 0 ? full : std::min<std::uint32_t>(h.biClrUsed, full);
    bitmap->colors.assign(full, RGBQUAD{0, 0, 0, 0});
    std::memcpy(bitmap->colors.data(), after_header, used * sizeof(RGBQUAD));
  } else if (bitfields) {
    std::memcpy(bitmap->masks, after_header, sizeof bitmap->masks);
  } else if (bpp == 16) {
    bitmap->masks[0] = 0x7C00, bitmap->masks[1] = 0x03E0, bitmap->masks[2] = 0x001F;
  }
  void* data = bitmap->pixels.data();
  const HBITMAP handle = detail::gdi_table().insert(std::move(bitmap));
  if (handle != 0 && bits) *bits = data;
  return handle;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
  const detail::DeviceContext* context = detail::find_dc(dc);
  if (!context || !colors) return 0;
  const auto* bitmap = detail::gdi_find<detail::BitmapObject>(context->bitmap, detail::GdiKind::Bitmap);
  if (!bitmap || bitmap->bits_per_pixel > 8 || start >= bitmap->colors.size()) return 0;
  const UINT n = std::min<UINT>(count, static_cast<UINT>(bitmap->colors.size()) - start);
  std::copy_n(bitmap->colors.begin() + start, n, colors);
  return n;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) return 0;
  const PALETTEENTRY* first = palette->palPalEntry;
  return detail::make_palette(std::vector<PALETTEENTRY>(first, first + palette->palNumEntries));
}

HPALETTE CreateHalftonePalette(HDC dc) {
  (void)dc;
  // The system colours at both ends and a 6 × 6 × 6 colour cube between them.
  std::vector<PALETTEENTRY> entries(detail::SYSTEM_COLOURS, detail::SYSTEM_COLOURS + 10);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries.push_back(
            PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0});
  for (int i = 1; i <= 20; ++i) {  // a grey ramp fills the gap up to 256 entries
    const auto v = static_cast<BYTE>(i * 12);
    entries.push_back(PALETTEENTRY{v, v, v, 0});
  }
  entries.insert(entries.end(), detail::SYSTEM_COLOURS + 10, detail::SYSTEM_COLOURS + 20);
  return detail::make_palette(std::move(entries));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL force_background) {
  (void)force_background;  // a single program has no foreground/background rivalry
  detail::DeviceContext* context = detail::find_dc(dc);
  if (!context || !detail::gdi_find<detail::PaletteObject>(palette, detail::GdiKind::Palette)) return 0;
  const HPALETTE previous = context->palette;
  context->palette = palette;
  return previous;
}

UINT RealizePalette(HDC dc) {
  const detail::DeviceContext* context = detail::find_dc(dc);
  if (!context) return 0;
  const auto* palette = detail::gdi_find<detail::PaletteObject>(context->palette, detail::GdiKind::Palette);
  return palette ? static_cast<UINT>(palette->entries.size()) : 0;
}

BOOL BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC src,
            std::int32_t src_x, std::int32_t src_y, DWORD rop) {
  if (rop != SRCCOPY || width < 0 || height < 0) return FALSE;
  const detail::Canvas to = detail::canvas_of(dest);
  const detail::Canvas from = detail::canvas_of(src);
  if ((!to.bitmap && !to.surface) || (!from.bitmap && !from.surface)) return FALSE;
  // Clip the copy to both pictures; 64-bit sums keep extreme arguments harmless.
  std::int64_t x0 = 0, y0 = 0, x1 = width, y1 = height;
  x0 = std::max<std::int64_t>({x0, -std::int64_t{x}, -std::int64_t{src_x}});
  y0 = std::max<std::int64_t>({y0, -std::int64_t{y}, -std::int64_t{src_y}});
  x1 = std::min<std::int64_t>({x1, std::int64_t{to.width()} - x, std::int64_t{from.width()} - src_x});
  y1 = std::min<std::int64_t>({y1, std::int64_t{to.height()} - y, std::int64_t{from.height()} - src_y});
  if (to.bitmap && from.bitmap && to.bitmap != from.bitmap && to.bitmap->bits_per_pixel == 32) {
    detail::copy_into_words(*to.bitmap, *from.bitmap, x, y, src_x, src_y, {x0, y0, x1, y1});
    return TRUE;
  }
  for (std::int64_t j = y0; j < y1; ++j)
    for (std::int64_t i = x0; i < x1; ++i)
      detail::write_colour(
          to, static_cast<std::int32_t>(x + i), static_cast<std::int32_t>(y + j),
          detail::read_colour(from, static_cast<std::int32_t>(src_x + i), static_cast<std::int32_t>(src_y + j)));
  return TRUE;
}

}  // namespace platform
