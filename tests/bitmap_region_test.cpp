// SPDX-License-Identifier: MIT
// LOADBMPFROMFILE and BITMAPTOREGION on BMP files the tests write: the palette
// each picture gets, the region cut from 8-, 24- and 32-bit pictures checked
// pixel by pixel with PtInRegion, and that everything made inside is released.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "bmp_writer.hpp"
#include "framework/window/bitmap_region.hpp"
#include "platform/bitmap_file.hpp"
#include "platform/dc_objects.hpp"
#include "platform/gdi_regions.hpp"
#include "platform/global_memory.hpp"
#include "platform/win32.hpp"

namespace {

namespace p = platform;
using Colour = std::function<std::uint32_t(int x, int y)>;  // 0x00RRGGBB, y from the top

// A 24- or 32-bit picture, bottom-up unless top_down.
bmptest::BmpPicture true_colour(int w, int h, int bits, const Colour& colour, bool top_down = false) {
  bmptest::BmpPicture s;
  s.width = w;
  s.height = top_down ? -h : h;
  s.bits = static_cast<std::uint16_t>(bits);
  const std::size_t stride = bmptest::stride_of(w, bits);
  s.pixels.assign(stride * h, 0);
  for (int row = 0; row < h; ++row) {
    const int y = top_down ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = colour(x, y);
      std::uint8_t* px = &s.pixels[row * stride + x * (bits / 8)];
      px[0] = c & 0xFF, px[1] = (c >> 8) & 0xFF, px[2] = (c >> 16) & 0xFF;
    }
  }
  return s;
}

// An 8-bit picture with the given colour table; index(x, y) picks the entry.
bmptest::BmpPicture indexed(int w, int h, std::vector<std::uint32_t> table,
                            const std::function<int(int, int)>& index) {
  bmptest::BmpPicture s;
  s.width = w;
  s.height = h;
  s.bits = 8;
  s.palette = std::move(table);
  s.colors_used = static_cast<std::uint32_t>(s.palette.size());
  const std::size_t stride = bmptest::stride_of(w, 8);
  s.pixels.assign(stride * h, 0);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) s.pixels[row * stride + x] = static_cast<std::uint8_t>(index(x, h - 1 - row));
  return s;
}

class BitmapRegionFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const bmptest::BmpPicture& picture) {
    const std::string path = bmptest::temp_dir("bitmap-region") + "/" + name;
    bmptest::write_file(path, bmptest::make_bmp(picture));
    return path;
  }
  // The stock objects a memory context starts with exist from the first one on.
  static std::size_t warm_up() {
    p::DeleteDC(p::CreateCompatibleDC(0));
    p::GetStockObject(p::NULL_BRUSH);
    p::GetSysColorBrush(p::COLOR_BTNFACE);
    return 0;
  }
  std::size_t warmed = warm_up();
  std::size_t gdi_before = p::detail::gdi_table().live_count();
  std::size_t dc_before = p::detail::dc_table().live_count();
  std::size_t blocks_before = p::detail::global_block_count();
};

const p::detail::PaletteObject* palette(p::HPALETTE h) {
  return p::detail::gdi_find<p::detail::PaletteObject>(h, p::detail::GdiKind::Palette);
}

TEST_F(BitmapRegionFiles, TrueColourPicturesGetTheHalftonePalette) {
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const auto path =
        write("tc" + std::to_string(bits) + ".bmp", true_colour(3, 2, bits, [](int, int) { return 0x123456u; }));
    p::HPALETTE pal = 0;
    const p::HBITMAP bmp = framework::LOADBMPFROMFILE(path, pal);
    ASSERT_NE(bmp, 0u);
    const auto* made = palette(pal);
    ASSERT_NE(made, nullptr);
    const p::HPALETTE halftone = p::CreateHalftonePalette(0);
    ASSERT_EQ(made->entries.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
      const auto& a = made->entries[i];
      const auto& b = palette(halftone)->entries[i];
      ASSERT_TRUE(a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue) << i;
    }
    p::BITMAP bm{};
    ASSERT_NE(p::GetObjectA(bmp, p::BITMAP_RECORD_SIZE, &bm), 0);
    EXPECT_EQ(bm.bmBitsPixel, bits);
    p::DeleteObject(halftone);
    p::DeleteObject(pal);
    p::DeleteObject(bmp);
  }
  EXPECT_EQ(p::detail::gdi_table().live_count(), gdi_before);
  EXPECT_EQ(p::detail::dc_table().live_count(), dc_before);
}

TEST_F(BitmapRegionFiles, PalettePictureGetsItsColourTableAs256Entries) {
  const auto path =
      write("pal8.bmp", indexed(4, 2, {0x102030, 0xFF00FF, 0xA0B0C0}, [](int x, int) { return x % 3; }));
  p::HPALETTE pal = 0;
  const p::HBITMAP bmp = framework::LOADBMPFROMFILE(path, pal);
  ASSERT_NE(bmp, 0u);
  const auto* made = palette(pal);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->entries.size(), 256u);
  const std::uint32_t expected[3] = {0x102030, 0xFF00FF, 0xA0B0C0};
  for (int i = 0; i < 256; ++i) {
    const auto& e = made->entries[i];
    const std::uint32_t want = i < 3 ? expected[i] : 0;  // entries the file lacks are black
    EXPECT_EQ(e.peRed, (want >> 16) & 0xFF) << i;
    EXPECT_EQ(e.peGreen, (want >> 8) & 0xFF) << i;
    EXPECT_EQ(e.peBlue, want & 0xFF) << i;
    EXPECT_EQ(e.peFlags, 0) << i;
  }
  p::DeleteObject(pal);
  p::DeleteObject(bmp);
  EXPECT_EQ(p::detail::dc_table().live_count(), dc_before);  // the reading context is gone
  EXPECT_EQ(p::detail::gdi_table().live_count(), gdi_before);
}

TEST_F(BitmapRegionFiles, UnloadableFileGivesZeroAndLeavesThePaletteAlone) {
  p::HPALETTE pal = 12345;
  EXPECT_EQ(framework::LOADBMPFROMFILE(bmptest::temp_dir("bitmap-region") + "/missing.bmp", pal), 0u);
  EXPECT_EQ(pal, 12345u);
  const std::string junk = bmptest::temp_dir("bitmap-region") + "/junk.bmp";
  bmptest::write_file(junk, {'B', 'M', 1, 2, 3});
  EXPECT_EQ(framework::LOADBMPFROMFILE(junk, pal), 0u);
  EXPECT_EQ(pal, 12345u);
  EXPECT_EQ(framework::BITMAPTOREGION(junk, 0xFF00FF, 1), 0u);
  EXPECT_EQ(p::detail::gdi_table().live_count(), gdi_before);
}

// A disc on magenta with a few near-magenta pixels: the region must be exactly
// the pixels outside the window (255, 0..1, 255), whatever the file's layout.
std::uint32_t disc(int x, int y) {
  if (x == 1 && y == 0) return 0xFF01FF;  // cut away (within tolerance)
  if (x == 2 && y == 0) return 0xFE00FF;  // kept
  if (x == 3 && y == 0) return 0xFF02FF;  // kept
  const int dx = x - 20, dy = y - 15;
  return dx * dx + dy * dy <= 144 ? 0x3060C0u + static_cast<std::uint32_t>(x) : 0xFF00FFu;
}

struct RegionCase {
  const char* name;
  bmptest::BmpPicture picture;
};

TEST_F(BitmapRegionFiles, RegionCoversExactlyTheOpaquePixels) {
  const int w = 41, h = 31;  // odd width: 24-bit rows carry padding
  const std::vector<RegionCase> cases = {
      {"24-bit bottom-up", true_colour(w, h, 24, disc)},
      {"24-bit top-down", true_colour(w, h, 24, disc, true)},
      {"32-bit", true_colour(w, h, 32, disc)},
      {"8-bit palette",
       indexed(w, h, {0xFF00FF, 0xFF01FF, 0xFE00FF, 0xFF02FF, 0x3060C0},
               [](int x, int y) {
                 const std::uint32_t c = disc(x, y);
                 return c == 0xFF00FF ? 0 : c == 0xFF01FF ? 1 : c == 0xFE00FF ? 2 : c == 0xFF02FF ? 3 : 4;
               })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write("disc.bmp", c.picture);
    const p::HRGN region = framework::BITMAPTOREGION(path, 0xFF00FF, 1);
    ASSERT_NE(region, 0u);
    for (int y = -1; y <= h; ++y)
      for (int x = -1; x <= w; ++x) {
        bool opaque = false;
        if (x >= 0 && y >= 0 && x < w && y < h) {
          const std::uint32_t col = disc(x, y);
          opaque = !(((col >> 16) & 0xFF) == 255 && ((col >> 8) & 0xFF) <= 1 && (col & 0xFF) == 255);
        }
        ASSERT_EQ(p::PtInRegion(region, x, y) != 0, opaque) << x << "," << y;
      }
    p::DeleteObject(region);
    // The picture, palette, 32-bit copy, both contexts and the buffer are gone.
    EXPECT_EQ(p::detail::gdi_table().live_count(), gdi_before);
    EXPECT_EQ(p::detail::dc_table().live_count(), dc_before);
    EXPECT_EQ(p::detail::global_block_count(), blocks_before);
  }
}

TEST_F(BitmapRegionFiles, ManyRunsAcrossBatchesAndAnEmptyPicture) {
  // 4500 single-pixel runs: 100 columns alternating, 90 rows.
  const auto striped =
      write("striped.bmp", true_colour(100, 90, 24, [](int x, int) { return x % 2 ? 0xFF00FFu : 0x000000u; }));
  const p::HRGN region = framework::BITMAPTOREGION(striped, 0xFF00FF, 1);
  ASSERT_NE(region, 0u);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(p::PtInRegion(region, x, y) != 0, x % 2 == 0) << x << "," << y;
  p::DeleteObject(region);

  const auto blank = write("blank.bmp", true_colour(5, 5, 24, [](int, int) { return 0xFF00FFu; }));
  const p::HRGN empty = framework::BITMAPTOREGION(blank, 0xFF00FF, 1);
  ASSERT_NE(empty, 0u);  // an empty region, not none
  EXPECT_TRUE(p::detail::region_rects(empty).empty());
  p::DeleteObject(empty);
  EXPECT_EQ(p::detail::global_block_count(), blocks_before);
}

// A 1-bit picture whose 32-bit copy would pass 2 GiB loads, but no copy can be
// made of it: no region, and the picture, its palette and the context are gone.
TEST_F(BitmapRegionFiles, PictureWithoutA32BitCopyGivesNoRegionAndLeavesNothing) {
  bmptest::BmpPicture s;
  s.width = 32768;
  s.height = 16385;
  s.bits = 1;
  s.palette = {0x000000, 0xFFFFFF};
  s.colors_used = 2;
  const std::string path = write("wide.bmp", s);
  // The pixel rows are zeros: a sparse tail keeps the file cheap to make.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) + bmptest::stride_of(32768, 1) * 16385);
  p::HPALETTE pal = 0;
  const p::HBITMAP loaded = framework::LOADBMPFROMFILE(path, pal);
  ASSERT_NE(loaded, 0u);
  p::DeleteObject(loaded);
  p::DeleteObject(pal);
  EXPECT_EQ(framework::BITMAPTOREGION(path, 0xFF00FF, 1), 0u);
  EXPECT_EQ(p::detail::gdi_table().live_count(), gdi_before);
  EXPECT_EQ(p::detail::dc_table().live_count(), dc_before);
  EXPECT_EQ(p::detail::global_block_count(), blocks_before);
  std::filesystem::remove(path);
}

// The colour window's run-time error comes before any scan.
TEST_F(BitmapRegionFiles, KeyWithBit31EndsTheProgram) {
  const auto path = write("one.bmp", true_colour(1, 1, 24, [](int, int) { return 0u; }));
  EXPECT_EXIT(framework::BITMAPTOREGION(path, 0x80FF00FFu, 1), ::testing::ExitedWithCode(3), "run-time error");
}

// ---- the layer's regions and memory on their own ------------------------------

TEST(LayerRegions, ExtCreateRegionReadsOnlyTheBatchItIsGiven) {
  // A block with room for 4 rectangles but nCount 2: the rest is stale.
  std::vector<std::uint8_t> block(32 + 16 * 4, 0);
  auto* data = reinterpret_cast<p::RGNDATA*>(block.data());
  data->rdh = {32, p::RDH_RECTANGLES, 2, 0, {0, 0, 10, 10}};
  auto* rects = reinterpret_cast<p::RECT*>(block.data() + 32);
  rects[0] = {0, 0, 2, 1};
  rects[1] = {5, 3, 7, 4};
  rects[2] = {100, 100, 200, 200};
  const p::HRGN r = p::ExtCreateRegion(nullptr, static_cast<p::DWORD>(block.size()), data);
  ASSERT_NE(r, 0u);
  EXPECT_TRUE(p::PtInRegion(r, 1, 0));
  EXPECT_FALSE(p::PtInRegion(r, 2, 0));  // right edge is exclusive
  EXPECT_TRUE(p::PtInRegion(r, 6, 3));
  EXPECT_FALSE(p::PtInRegion(r, 6, 4));  // bottom edge is exclusive
  EXPECT_FALSE(p::PtInRegion(r, 150, 150));
  // A count claiming more rectangles than the bytes hold is refused.
  data->rdh.nCount = 5;
  EXPECT_EQ(p::ExtCreateRegion(nullptr, static_cast<p::DWORD>(block.size()), data), 0u);
  p::DeleteObject(r);
}

TEST(LayerRegions, CombineModes) {
  auto make = [](p::RECT rc) {
    std::vector<std::uint8_t> block(48, 0);
    auto* data = reinterpret_cast<p::RGNDATA*>(block.data());
    data->rdh = {32, p::RDH_RECTANGLES, 1, 0, rc};
    *reinterpret_cast<p::RECT*>(block.data() + 32) = rc;
    return p::ExtCreateRegion(nullptr, 48, data);
  };
  struct Case {
    std::int32_t mode, result;
    bool in_a_only, in_both, in_b_only;
  };
  for (const Case c :
       {Case{p::RGN_OR, p::COMPLEXREGION, true, true, true}, Case{p::RGN_AND, p::SIMPLEREGION, false, true, false},
        Case{p::RGN_DIFF, p::COMPLEXREGION, true, false, false},
        Case{p::RGN_XOR, p::COMPLEXREGION, true, false, true}}) {
    SCOPED_TRACE(c.mode);
    const p::HRGN a = make({0, 0, 10, 10}), b = make({5, 5, 15, 15});
    EXPECT_EQ(p::CombineRgn(a, a, b, c.mode), c.result);
    EXPECT_EQ(p::PtInRegion(a, 1, 1) != 0, c.in_a_only);
    EXPECT_EQ(p::PtInRegion(a, 7, 7) != 0, c.in_both);
    EXPECT_EQ(p::PtInRegion(a, 12, 12) != 0, c.in_b_only);
    EXPECT_FALSE(p::PtInRegion(a, 12, 1));
    p::DeleteObject(a);
    p::DeleteObject(b);
  }
}

TEST(LayerMemory, MovableBlockKeepsItsContentsWhenResized) {
  const p::HGLOBAL h = p::GlobalAlloc(p::GMEM_MOVEABLE, 16);
  auto* bytes = static_cast<std::uint8_t*>(p::GlobalLock(h));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  p::GlobalUnlock(h);
  const p::HGLOBAL grown = p::GlobalReAlloc(h, 32032, p::GMEM_MOVEABLE);
  ASSERT_NE(grown, 0u);
  EXPECT_EQ(p::detail::global_block_size(grown), 32032u);
  bytes = static_cast<std::uint8_t*>(p::GlobalLock(grown));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i + 1);
  EXPECT_EQ(bytes[16], 0);
  p::GlobalUnlock(grown);
  EXPECT_EQ(p::GlobalFree(grown), 0u);
  EXPECT_EQ(p::GlobalLock(grown), nullptr);  // a freed handle names nothing
}

TEST(LayerBitmaps, BitBltCopiesAPalettePictureIntoA32BitSection) {
  auto section = [](int w, int h, int bits, const std::vector<p::RGBQUAD>& table) {
    std::vector<std::uint8_t> block(sizeof(p::BITMAPINFOHEADER) + 256 * 4, 0);
    auto* info = reinterpret_cast<p::BITMAPINFO*>(block.data());
    info->bmiHeader = {
        40, w, h, 1, static_cast<p::WORD>(bits), p::BI_RGB, 0, 0, 0, static_cast<p::DWORD>(table.size()), 0};
    if (!table.empty()) std::memcpy(block.data() + 40, table.data(), table.size() * 4);
    void* bits_out = nullptr;
    const p::HBITMAP bmp = p::CreateDIBSection(0, info, p::DIB_RGB_COLORS, &bits_out, 0, 0);
    return std::pair{bmp, static_cast<std::uint8_t*>(bits_out)};
  };
  auto [src, src_bits] = section(3, 2, 8, {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}});
  auto [dst, dst_bits] = section(3, 2, 32, {});
  ASSERT_NE(src, 0u);
  ASSERT_NE(dst, 0u);
  // Bottom-up 8-bit rows (stride 4): picture row 0 is red, green, blue.
  const std::uint8_t rows[8] = {2, 2, 2, 0, 0, 1, 2, 0};
  std::memcpy(src_bits, rows, 8);
  const p::HDC a = p::CreateCompatibleDC(0), b = p::CreateCompatibleDC(0);
  const p::HGDIOBJ old_a = p::SelectObject(a, src), old_b = p::SelectObject(b, dst);
  p::RGBQUAD table[256] = {};
  EXPECT_EQ(p::GetDIBColorTable(a, 0, 256, table), 256u);  // the full 2^8 table
  EXPECT_EQ(table[0].rgbRed, 255);
  EXPECT_TRUE(p::BitBlt(b, 0, 0, 3, 2, a, 0, 0, p::SRCCOPY));
  std::uint32_t words[6];
  std::memcpy(words, dst_bits, sizeof words);
  // The 32-bit section is bottom-up too: words[3..5] are picture row 0.
  EXPECT_EQ(words[3] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(words[4] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(words[5] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(words[0] & 0xFFFFFF, 0x0000FFu);
  p::SelectObject(a, old_a);
  p::SelectObject(b, old_b);
  EXPECT_FALSE(p::DeleteObject(old_a));  // the stock bitmap stays
  p::DeleteDC(a);
  p::DeleteDC(b);
  p::DeleteObject(src);
  p::DeleteObject(dst);
}

// Every source depth copied into 32-bit sections of either row order, at an
// offset and clipped at both pictures' edges: each pixel gets its source pixel's
// colour with a zero fourth byte, colour-table entries past those given are
// black, and nothing outside the copy changes.
TEST(LayerBitmaps, BitBltIntoA32BitSectionGivesEveryPixelItsColour) {
  std::mt19937 rng(17);
  for (int bits : {1, 4, 8, 16, 24, 32})
    for (bool top_down : {false, true}) {
      // The source has the other row order.
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << (top_down ? "top-down" : "bottom-up"));
      std::vector<std::uint8_t> block(sizeof(p::BITMAPINFOHEADER) + 3 * 4, 0);
      auto* info = reinterpret_cast<p::BITMAPINFO*>(block.data());
      const std::uint32_t used = bits <= 8 ? 3 : 0;  // a short table: the other indices are black
      info->bmiHeader = {40, 37, top_down ? 5 : -5, 1, static_cast<p::WORD>(bits), p::BI_RGB, 0, 0, 0, used, 0};
      const p::RGBQUAD table[3] = {{10, 20, 30, 0}, {200, 100, 50, 0}, {1, 2, 3, 0}};
      std::memcpy(block.data() + 40, table, sizeof table);
      void* src_bits = nullptr;
      const p::HBITMAP src = p::CreateDIBSection(0, info, p::DIB_RGB_COLORS, &src_bits, 0, 0);
      ASSERT_NE(src, 0u);
      const auto* source = p::detail::gdi_find<p::detail::BitmapObject>(src, p::detail::GdiKind::Bitmap);
      auto* src_bytes = static_cast<std::uint8_t*>(src_bits);
      for (std::size_t i = 0; i < source->pixels.size(); ++i) src_bytes[i] = static_cast<std::uint8_t>(rng());

      p::BITMAPINFO out_info{};
      out_info.bmiHeader = {40, 40, top_down ? -8 : 8, 1, 32, p::BI_RGB, 0, 0, 0, 0, 0};
      void* dst_bits = nullptr;
      const p::HBITMAP dst = p::CreateDIBSection(0, &out_info, p::DIB_RGB_COLORS, &dst_bits, 0, 0);
      ASSERT_NE(dst, 0u);
      const auto* target = p::detail::gdi_find<p::detail::BitmapObject>(dst, p::detail::GdiKind::Bitmap);
      std::memset(dst_bits, 0xAB, target->pixels.size());

      const p::HDC a = p::CreateCompatibleDC(0), b = p::CreateCompatibleDC(0);
      const p::HGDIOBJ old_a = p::SelectObject(a, src), old_b = p::SelectObject(b, dst);
      EXPECT_TRUE(p::BitBlt(b, 5, 2, 40, 40, a, 2, 1, p::SRCCOPY));  // 35 x 4 pixels fit both
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x) {
          const p::RGBQUAD got = p::detail::bitmap_pixel(*target, x, y);
          const bool copied = x >= 5 && y >= 2 && y < 6;
          p::RGBQUAD want{0xAB, 0xAB, 0xAB, 0xAB};
          if (copied) {
            want = p::detail::bitmap_pixel(*source, x - 3, y - 1);
            want.rgbReserved = 0;
          }
          ASSERT_TRUE(got.rgbBlue == want.rgbBlue && got.rgbGreen == want.rgbGreen && got.rgbRed == want.rgbRed &&
                      got.rgbReserved == want.rgbReserved)
              << x << "," << y;
          if (copied && bits <= 8) {
            const std::uint32_t c = want.rgbBlue | (want.rgbGreen << 8) | (want.rgbRed << 16);
            ASSERT_TRUE(c == 0 || c == 0x1E140Au || c == 0x3264C8u || c == 0x030201u) << std::hex << c;
          }
        }
      p::SelectObject(a, old_a);
      p::SelectObject(b, old_b);
      p::DeleteDC(a);
      p::DeleteDC(b);
      p::DeleteObject(src);
      p::DeleteObject(dst);
    }
}

}  // namespace
