// Bitmap loading and window regions: LOADBMPFROMFILE, BITMAPTOREGION, the pixel
// scan that finds the opaque runs and the batching of runs into regions.
// Builds on the platform layer's LoadImageA, GetObjectA, device contexts,
// DIB sections, palettes, BitBlt, ExtCreateRegion/CombineRgn and movable memory.
#include "framework/window/bitmap_region.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/runtime_check.hpp"
#include "platform/win32.hpp"

namespace framework {

namespace p = platform;

COLOURWINDOW MAKECOLOURWINDOW(std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE) {
  if (TRANSCOLOR >= 0x80000000u) RUNTIME_ERROR("colour key out of range");
  const auto channel = [&](int shift) { return static_cast<std::uint8_t>((TRANSCOLOR >> shift) & 0xFFu); };
  const auto upper = [&](std::uint8_t low) {
    // Formed in full int width, then clamped, so 250 + 10 gives 255 and not 4.
    return static_cast<std::uint8_t>(std::min(255, int{low} + int{TOLERANCE}));
  };
  COLOURWINDOW w{};
  w.LR = channel(0);
  w.LG = channel(8);
  w.LB = channel(16);
  w.HR = upper(w.LR);
  w.HG = upper(w.LG);
  w.HB = upper(w.LB);
  return w;
}

namespace {

// The scan works 64 pixels at a step: first a bit per pixel, set where the pixel
// is transparent, then the runs read off those bits. The result is the same as
// stepping pixel by pixel (a run ends at the first transparent pixel, which is
// stepped over, or at the row's end), but the pixel test runs without branches
// and, with SSE2, sixteen pixels at a time, and a run costs a few bit operations
// however long it is. A row's bounds are settled before its loops, so nothing
// inside them is checked.

// Reads a row's runs off its transparent bits, 64 pixels at a time, left to right.
class RowRuns {
 public:
  RowRuns(RunSink& sink, std::int32_t y) : sink_(sink), y_(y) {}

  // The bits of pixels BASE.. (bit i for pixel BASE + i); only bits in VALID count.
  void block(std::uint64_t transparent, std::int32_t base, std::uint64_t valid) {
    std::uint64_t opaque = ~transparent & valid;
    if (open_ >= 0) {
      if (opaque == ~std::uint64_t{0}) return;  // the open run goes on
      const int end = __builtin_ctzll(~opaque);
      sink_.add(open_, y_, base + end);
      open_ = -1;
      opaque &= ~std::uint64_t{0} << end;
    }
    while (opaque != 0) {
      const int start = __builtin_ctzll(opaque);
      const std::uint64_t through = opaque | ((std::uint64_t{1} << start) - 1);  // ones up to the run's end
      if (through == ~std::uint64_t{0}) {
        open_ = base + start;  // runs into the next block
        return;
      }
      const int end = __builtin_ctzll(~through);
      sink_.add(base + start, y_, base + end);
      opaque &= ~std::uint64_t{0} << end;
    }
  }
  void finish(std::int32_t W) {
    if (open_ >= 0) sink_.add(open_, y_, W);
  }

 private:
  RunSink& sink_;
  std::int32_t y_;
  std::int32_t open_ = -1;  // where the run still open at the last block's end began
};

// BLOCK(row, x, count) gives the transparent bits of pixels x .. x + count - 1
// of a row, count at most 64.
template <typename Block>
void scan_rows(const std::uint8_t* top_row, std::ptrdiff_t row_step, std::int32_t W, std::int32_t H, Block block,
               RunSink& sink) {
  if (W <= 0 || H <= 0) return;
  const std::int32_t whole = W - W % 64;
  const std::uint64_t last_valid = (std::uint64_t{1} << (W % 64)) - 1;
  const std::uint8_t* row = top_row;
  for (std::int32_t y = 0; y < H; ++y) {
    RowRuns runs(sink, y);
    for (std::int32_t x = 0; x < whole; x += 64) runs.block(block(row, x, 64), x, ~std::uint64_t{0});
    if (whole < W) runs.block(block(row, whole, W - whole), whole, last_valid);
    runs.finish(W);
    if (y + 1 < H) row += row_step;
  }
}

// The transparent bits of 32-bit words. Made once a scan, so that its constants
// stay in registers across the rows.
class WordTest {
 public:
  explicit WordTest(const COLOURWINDOW& window)
      : window_(window)
#if defined(__SSE2__)
        // Per byte, value - low (wrapping) <= high - low exactly when low <= value
        // <= high; the fourth byte's window is 0..255, so it never decides.
        ,
        low_(_mm_set1_epi32(static_cast<int>(window.LB | (window.LG << 8) | (window.LR << 16)))),
        span_(_mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(window.HB - window.LB) |
                                              (static_cast<std::uint32_t>(window.HG - window.LG) << 8) |
                                              (static_cast<std::uint32_t>(window.HR - window.LR) << 16) |
                                              0xFF000000u)))
#endif
  {
  }

  // Pixels x .. x + count - 1 of the row, count at most 64.
  std::uint64_t operator()(const std::uint8_t* row, std::int32_t x, std::int32_t count) const {
    const std::uint8_t* at = row + 4 * static_cast<std::ptrdiff_t>(x);
    std::uint64_t bits = 0;
    std::int32_t i = 0;
#if defined(__SSE2__)
    // After the saturating subtraction a pixel in the window is a zero word.
    // Signed-saturating packs keep zero as zero and anything else non-zero, so
    // sixteen pixels' words pack down to sixteen bytes, and one compare and one
    // movemask give their bits.
    const auto outside4 = [&](const std::uint8_t* p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return _mm_subs_epu8(_mm_sub_epi8(v, low_), span_);
    };
    for (; i + 16 <= count; i += 16) {
      const std::uint8_t* p = at + 4 * i;
      const __m128i a = _mm_packs_epi32(outside4(p), outside4(p + 16));
      const __m128i b = _mm_packs_epi32(outside4(p + 32), outside4(p + 48));
      const __m128i in = _mm_cmpeq_epi8(_mm_packs_epi16(a, b), _mm_setzero_si128());
      bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(in))) << i;
    }
#endif
    for (; i < count; ++i) {
      std::uint32_t word;
      std::memcpy(&word, at + 4 * i, 4);
      if (window_.transparent_word(word)) bits |= std::uint64_t{1} << i;
    }
    return bits;
  }

 private:
  COLOURWINDOW window_;
#if defined(__SSE2__)
  __m128i low_, span_;
#endif
};

std::uint64_t transparent_rgb(const std::uint8_t* row, std::int32_t x, std::int32_t count, COLOURWINDOW window) {
  const std::uint8_t* at = row + 3 * static_cast<std::ptrdiff_t>(x);
  std::uint64_t bits = 0;
  for (std::int32_t i = 0; i < count; ++i)
    if (window.transparent(at[3 * i], at[3 * i + 1], at[3 * i + 2])) bits |= std::uint64_t{1} << i;
  return bits;
}

}  // namespace

void SCANWORDS(const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
               const COLOURWINDOW& WINDOW, RunSink& SINK) {
  scan_rows(TOP_ROW, ROW_STEP, W, H, WordTest(WINDOW), SINK);
}

void SCANRGB(const std::uint8_t* RGB_ROWS, std::int32_t W, std::int32_t H, const COLOURWINDOW& WINDOW,
             RunSink& SINK) {
  scan_rows(
      RGB_ROWS, 3 * static_cast<std::ptrdiff_t>(W), W, H,
      [window = WINDOW](const std::uint8_t* row, std::int32_t x, std::int32_t count) {
        return transparent_rgb(row, x, count, window);
      },
      SINK);
}

std::vector<RECT> OPAQUERUNS(const std::uint8_t* RGB_ROWS, std::int32_t W, std::int32_t H,
                             std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE) {
  struct Collect : RunSink {
    std::vector<RECT> rects;
    void add(std::int32_t x0, std::int32_t y, std::int32_t x) override { rects.push_back({x0, y, x, y + 1}); }
  } collect;
  SCANRGB(RGB_ROWS, W, H, MAKECOLOURWINDOW(TRANSCOLOR, TOLERANCE), collect);
  return std::move(collect.rects);
}

// ---- batching -------------------------------------------------------------------

RECTBATCHER::RECTBATCHER() {
  block_ = p::GlobalAlloc(p::GMEM_MOVEABLE, buffer_bytes());
  data_ = static_cast<p::RGNDATA*>(p::GlobalLock(block_));
  if (!data_) {
    failed_ = true;
    return;
  }
  data_->rdh.dwSize = RGNDATA_HEADER_BYTES;
  data_->rdh.iType = p::RDH_RECTANGLES;
  data_->rdh.nRgnSize = 0;
  reset_batch();
}

RECTBATCHER::~RECTBATCHER() { release(); }

std::uint32_t RECTBATCHER::buffer_bytes() const {
  return checked_add(RGNDATA_HEADER_BYTES, checked_mul(RGNDATA_RECT_BYTES, MAXRECTS_));
}

void RECTBATCHER::reset_batch() {
  data_->rdh.nCount = 0;
  p::SetRect(&data_->rdh.rcBound, p::MAXLONG, p::MAXLONG, 0, 0);
}

void RECTBATCHER::release() {
  if (block_ == 0) return;
  if (data_) p::GlobalUnlock(block_);
  p::GlobalFree(block_);
  block_ = 0;
  data_ = nullptr;
}

void RECTBATCHER::add(std::int32_t x0, std::int32_t y, std::int32_t x) {
  if (!data_) return;
  if (data_->rdh.nCount >= MAXRECTS_) {
    p::GlobalUnlock(block_);
    MAXRECTS_ += ALLOC_UNIT;
    const p::HGLOBAL grown = p::GlobalReAlloc(block_, buffer_bytes(), p::GMEM_MOVEABLE);
    if (grown != 0) block_ = grown;
    data_ = static_cast<p::RGNDATA*>(p::GlobalLock(block_));
    if (!data_ || grown == 0) {
      // The scan cannot go on without room; the caller drops what was made.
      failed_ = true;
      if (data_) p::GlobalUnlock(block_);
      data_ = nullptr;
      return;
    }
  }
  RECT* slots = reinterpret_cast<RECT*>(reinterpret_cast<std::uint8_t*>(data_) + RGNDATA_HEADER_BYTES);
  const std::int32_t y1 = checked_add(y, 1);
  p::SetRect(&slots[data_->rdh.nCount], x0, y, x, y1);
  RECT& bound = data_->rdh.rcBound;
  bound.left = std::min(bound.left, x0);
  bound.top = std::min(bound.top, y);
  bound.right = std::max(bound.right, x);
  bound.bottom = std::max(bound.bottom, y1);
  data_->rdh.nCount += 1;
  if (data_->rdh.nCount == BATCH_RECTS) {
    flush(data_, buffer_bytes());
    reset_batch();
  }
}

void RECTBATCHER::finish() {
  if (data_) flush(data_, buffer_bytes());
}

void REGIONBATCHER::flush(const p::RGNDATA* DATA, std::uint32_t SIZE) {
  const HRGN batch = p::ExtCreateRegion(nullptr, SIZE, DATA);
  if (batch == 0) return;
  if (result_ == 0) {
    result_ = batch;
  } else {
    p::CombineRgn(result_, result_, batch, p::RGN_OR);
    p::DeleteObject(batch);
  }
}

HRGN SCANTOREGION(const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
                  const COLOURWINDOW& WINDOW) {
  REGIONBATCHER batcher;
  if (!batcher.failed()) SCANWORDS(TOP_ROW, ROW_STEP, W, H, WINDOW, batcher);
  batcher.finish();
  const HRGN result = batcher.result();
  if (batcher.failed() && result != 0) {
    p::DeleteObject(result);
    return 0;
  }
  return result;  // the buffer goes with the batcher
}

// ---- loading --------------------------------------------------------------------------

HBITMAP LOADBMPFROMFILE(const std::string& FILENAME, HPALETTE& PAL) {
  const std::string name = FILENAME.c_str();  // up to the first zero byte
  const HBITMAP bitmap = p::LoadImageA(p::GetModuleHandleA(nullptr), name.c_str(), p::IMAGE_BITMAP, 0, 0,
                                       p::LR_CREATEDIBSECTION | p::LR_LOADFROMFILE);
  if (bitmap == 0) return 0;
  p::BITMAP bm{};
  p::GetObjectA(bitmap, p::BITMAP_RECORD_SIZE, &bm);
  const std::int32_t depth = std::int32_t{bm.bmPlanes} * std::int32_t{bm.bmBitsPixel};
  if (depth > 8) {
    const p::HDC screen = p::GetDC(0);
    PAL = p::CreateHalftonePalette(screen);
    p::ReleaseDC(0, screen);
  } else {
    const p::HDC dc = p::CreateCompatibleDC(0);
    const p::HGDIOBJ previous = p::SelectObject(dc, bitmap);
    p::RGBQUAD table[256] = {};  // entries the picture does not supply stay black
    p::GetDIBColorTable(dc, 0, 256, table);
    // LOGPALETTE with 256 entries: the header's one entry plus 255 more.
    std::vector<std::uint8_t> record(sizeof(p::LOGPALETTE) + 255 * sizeof(p::PALETTEENTRY));
    auto* log = reinterpret_cast<p::LOGPALETTE*>(record.data());
    log->palVersion = 0x300;
    log->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
      p::PALETTEENTRY& e = log->palPalEntry[i];
      e.peRed = table[i].rgbRed;
      e.peGreen = table[i].rgbGreen;
      e.peBlue = table[i].rgbBlue;
      e.peFlags = 0;
    }
    PAL = p::CreatePalette(log);
    p::SelectObject(dc, previous);
    p::DeleteDC(dc);
  }
  return bitmap;
}

HRGN BITMAPTOREGION(const std::string& BMPNAME, std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE) {
  HPALETTE PAL = 0;
  const HBITMAP INBMP = LOADBMPFROMFILE(BMPNAME, PAL);
  if (INBMP == 0) return 0;
  const p::HDC MEMDC = p::CreateCompatibleDC(0);
  if (MEMDC == 0) {
    p::DeleteObject(PAL);
    p::DeleteObject(INBMP);
    return 0;
  }
  p::BITMAP BM{};
  p::GetObjectA(INBMP, p::BITMAP_RECORD_SIZE, &BM);
  const std::int32_t W = BM.bmWidth;
  const std::int32_t H = BM.bmHeight;

  p::BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = W;
  info.bmiHeader.biHeight = H;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = p::BI_RGB;
  void* bits = nullptr;
  const HBITMAP bmp32 = p::CreateDIBSection(MEMDC, &info, p::DIB_RGB_COLORS, &bits, 0, 0);
  if (bmp32 == 0) {
    p::DeleteDC(MEMDC);
    p::DeleteObject(PAL);
    p::DeleteObject(INBMP);
    return 0;
  }
  const p::HGDIOBJ previous = p::SelectObject(MEMDC, bmp32);

  const p::HDC TEMPDC = p::CreateCompatibleDC(0);
  const p::HGDIOBJ temp_previous = p::SelectObject(TEMPDC, INBMP);
  const HPALETTE old_palette = p::SelectPalette(TEMPDC, PAL, p::TRUE);
  p::RealizePalette(TEMPDC);
  p::BitBlt(MEMDC, 0, 0, W, H, TEMPDC, 0, 0, p::SRCCOPY);
  p::SelectPalette(TEMPDC, old_palette, p::FALSE);
  p::SelectObject(TEMPDC, temp_previous);
  p::DeleteDC(TEMPDC);

  p::BITMAP BM32{};
  p::GetObjectA(bmp32, p::BITMAP_RECORD_SIZE, &BM32);
  const std::int32_t stride = checked_mul(checked_add(BM32.bmWidthBytes, 3) / 4, 4);

  const COLOURWINDOW window = MAKECOLOURWINDOW(TRANSCOLOR, TOLERANCE);
  const std::uint8_t* top = nullptr;
  std::int32_t rows = 0;  // no pixels, no rows: an empty region
  if (BM32.bmBits != nullptr) {
    // Bottom-up rows: the last row in memory is the picture's top row.
    top = static_cast<const std::uint8_t*>(BM32.bmBits) +
          static_cast<std::ptrdiff_t>(checked_mul(checked_sub(BM32.bmHeight, 1), stride));
    rows = BM32.bmHeight;
  }
  const HRGN result = SCANTOREGION(top, -static_cast<std::ptrdiff_t>(stride), BM32.bmWidth, rows, window);

  p::SelectObject(MEMDC, previous);
  p::DeleteObject(bmp32);
  p::DeleteDC(MEMDC);
  p::DeleteObject(PAL);
  p::DeleteObject(INBMP);
  return result;
}

}  // namespace framework
