// SPDX-License-Identifier: MIT
// Bitmap loading and window regions: LOADBMPFROMFILE, BITMAPTOREGION, the pixel
// scan that finds the opaque runs and the batching of runs into regions.
// Builds on the platform layer's LoadImageA, GetObjectA, device contexts,
// DIB sections, palettes, BitBlt, ExtCreateRegion/CombineRgn and movable memory.
#include "framework/window/bitmap_region.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "framework/runtime_check.hpp"
#include "platform/win32.hpp"

namespace framework {

namespace p = platform;

ColourWindow make_colour_window(std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE) {
  if (TRANSCOLOR >= 0x80000000u) RUNTIME_ERROR("colour key out of range");
  const auto channel = [&](int shift) { return static_cast<std::uint8_t>((TRANSCOLOR >> shift) & 0xFFu); };
  const auto upper = [&](std::uint8_t low) {
    // Formed in full int width, then clamped, so 250 + 10 gives 255 and not 4.
    return static_cast<std::uint8_t>(std::min(255, int{low} + int{TOLERANCE}));
  };
  ColourWindow w{};
  w.LR = channel(0);
  w.LG = channel(8);
  w.LB = channel(16);
  w.HR = upper(w.LR);
  w.HG = upper(w.LG);
  w.HB = upper(w.LB);
  return w;
}

namespace {

// The scan works 64 pixels at a step: a bit per pixel, set where the pixel is
// transparent, and at once the step's edges (where a run starts or ends) read
// off those bits and put on the row's list, which goes to the sink in one call
// a row. The result is the same as stepping pixel by pixel (a run ends at the
// first transparent pixel, which is stepped over, or at the row's end).
// The pixel test takes sixteen pixels a vector (SSE2, or AVX-512 where the
// processor has it; the SSE2 code is built once more for processors with AVX2
// and its bit instructions). The edges are written eight at a step whether the step has
// them or not, or with AVX-512 sixteen at a step from a compressed vector of
// their positions: on a picture with scattered specks a branch on where the
// runs lie guesses wrong at nearly every run, which costs more than the pixel
// test. The one branch on the pixels skips a step without edges, which comes in
// long stretches (the background around a shape, its solid middle) and so is
// guessed right. A row's bounds are settled before its loops, so nothing inside
// them is checked.
//
// Timed on a picture of the usual kind (bench/region_bench, ScanWords/disc: a
// disc with specks, about 27 runs a row) against a plain read of the same
// memory (the figures are in the commit log): the scan once took over
// three times the read, the time going to a sink call and an eight-edge step a
// run and to a second pass over the row's bits. One pass a row, one sink call a
// row and the compressed edges brought it to about the read's own time; the
// prefetch of the next row while a row is scanned gains about a tenth more, as
// does the skip of steps without edges. 256-bit AVX2 packs were no faster than
// SSE2. The SSE2 path (ScanWordsSSE2/disc) still takes two to three times the
// read: it writes the edges one by one, eight at a step, each with a bit scan,
// two operations to clear the bit and a library call a step to count them, and
// packs its pixel test's words down to bits in three steps. Built with tzcnt,
// blsr and popcnt (ScanWordsAVX2/disc) the same code takes about 1.7 times.

// Writes the edges EDGES marks (bit i: pixel BASE + i) from OUT on, eight at a
// step whether there are eight or not, so that no branch depends on where the
// runs lie; up to seven positions past the last edge are written and unused.
struct EdgesEightAtATime {
  [[gnu::always_inline]] static void write_edges(std::int32_t* out, std::uint64_t edges, std::int32_t base) {
    const int count = std::popcount(edges);
    for (int done = 0;;) {
      for (int k = 0; k < 8; ++k) {
        out[k] = base + std::countr_zero(edges);
        edges &= edges - 1;
        // Hides from the compiler that EDGES may be spent, or it branches to
        // write the rest as constants: the very branch these writes are for.
        asm("" : "+r"(edges));
      }
      done += 8;
      if (done >= count) break;
      out += 8;
    }
  }
};

// A row's edges: where the row turns opaque (a run's start) or transparent (its
// end), left to right, so starts and ends alternate.
class RowEdges {
 public:
  // Room for an edge at every pixel and the row's end, and for the unused
  // positions a step writes past them (fewer than sixteen).
  explicit RowEdges(std::int32_t W) : at_(static_cast<std::size_t>(W) + 1 + 16) {}

  void start_row() {
    count_ = 0;
    carry_ = 0;
  }

  // The bits of pixels BASE.. (bit i for pixel BASE + i); only bits in VALID
  // count. TEST.write_edges puts the step's edges on the list.
  template <typename Test>
  [[gnu::always_inline]] void block(std::uint64_t transparent, std::int32_t base, std::uint64_t valid,
                                    const Test& test) {
    const std::uint64_t opaque = ~transparent & valid;
    const std::uint64_t edges = opaque ^ ((opaque << 1) | carry_);
    carry_ = opaque >> 63;
    if (edges == 0) return;
    test.write_edges(at_.data() + count_, edges, base);
    count_ += static_cast<std::size_t>(std::popcount(edges));
  }

  // A run still open at the row's end ends there: bits past the last valid one
  // are transparent, so only a row of whole 64-pixel steps can leave one open.
  void finish(RunSink& sink, std::int32_t y, std::int32_t W) {
    if (carry_ != 0) at_[count_++] = W;
    if (count_ != 0) sink.add_row(y, at_.data(), count_);
  }

 private:
  std::vector<std::int32_t> at_;
  std::size_t count_ = 0;
  std::uint64_t carry_ = 0;  // 1 when the last step's last pixel was opaque
};

// TEST(row, x, count) gives the transparent bits of pixels x .. x + count - 1 of
// a row, count at most 64, and TEST.write_edges writes a step's edges; a pixel
// takes PIXEL_BYTES. Always inlined, so that a caller built for wider vectors
// gets the whole loop, TEST's pieces included, built for them too.
template <typename Test>
[[gnu::always_inline]] inline void scan_rows(const std::uint8_t* top_row, std::ptrdiff_t row_step, std::int32_t W,
                                             std::int32_t H, std::size_t pixel_bytes, const Test& test,
                                             RunSink& sink) {
  if (W <= 0 || H <= 0) return;
  const std::int32_t whole = W - W % 64;
  const std::uint64_t last_valid = (std::uint64_t{1} << (W % 64)) - 1;
  RowEdges edges(W);
  const std::size_t step_bytes = 64 * pixel_bytes;
  for (std::int32_t y = 0; y < H; ++y) {
    const std::uint8_t* row = top_row + y * row_step;
    const std::uint8_t* next = y + 1 < H ? row + row_step : row;
    edges.start_row();
    for (std::int32_t x = 0; x < whole; x += 64) {
      // The next row's pixels under this step, asked for a row ahead.
      const std::uint8_t* ahead = next + static_cast<std::size_t>(x) * pixel_bytes;
      for (std::size_t line = 0; line < step_bytes; line += 64) __builtin_prefetch(ahead + line);
      edges.block(test(row, x, 64), x, ~std::uint64_t{0}, test);
    }
    if (whole < W) edges.block(test(row, whole, W - whole), whole, last_valid, test);
    edges.finish(sink, y, W);
  }
}

// Per byte, value - low (wrapping) <= high - low exactly when low <= value <=
// high; the fourth byte's window is 0..255, so it never decides. The two words
// every vector test starts from.
std::uint32_t window_low(const ColourWindow& w) {
  return w.LB | (std::uint32_t{w.LG} << 8) | (std::uint32_t{w.LR} << 16);
}
std::uint32_t window_span(const ColourWindow& w) {
  return static_cast<std::uint32_t>(w.HB - w.LB) | (static_cast<std::uint32_t>(w.HG - w.LG) << 8) |
         (static_cast<std::uint32_t>(w.HR - w.LR) << 16) | 0xFF000000u;
}

// The pixels after a vector test's first 16- or 8-pixel steps, one by one.
std::uint64_t transparent_words_left(const std::uint8_t* at, std::int32_t i, std::int32_t count,
                                     const ColourWindow& window) {
  std::uint64_t bits = 0;
  for (; i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, at + 4 * i, 4);
    if (window.transparent_word(word)) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

// The transparent bits of 32-bit words. Made once a scan, so that its constants
// stay in registers across the rows.
class WordTest : public EdgesEightAtATime {
 public:
  explicit WordTest(const ColourWindow& window)
      : window_(window)
#if defined(__SSE2__)
        ,
        low_(_mm_set1_epi32(static_cast<int>(window_low(window)))),
        span_(_mm_set1_epi32(static_cast<int>(window_span(window))))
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
    return bits | transparent_words_left(at, i, count, window_);
  }

 private:
  ColourWindow window_;
#if defined(__SSE2__)
  __m128i low_, span_;
#endif
};

#if defined(__x86_64__) || defined(__i386__)
#define CLOUDS_SCAN_WIDE 1
#define WIDE_TARGET __attribute__((target("avx512bw,avx512vbmi2")))

// The same test sixteen pixels a vector, where the processor has 512-bit byte
// operations: a mask compare gives the pixels whose word is not zero after the
// subtraction straight as bits, with no packing, and masked loads read a row's
// last pixels without reading past it. The edges are written from a byte
// compress of the pixel numbers 0..63 under the edge bits: their positions in
// order, widened to words sixteen at a time.
class WordTestWide {
 public:
  WIDE_TARGET explicit WordTestWide(const ColourWindow& window)
      : low_(_mm512_set1_epi32(static_cast<int>(window_low(window)))),
        span_(_mm512_set1_epi32(static_cast<int>(window_span(window)))),
        numbers_(_mm512_loadu_si512(pixel_numbers().data())) {}

  WIDE_TARGET std::uint64_t operator()(const std::uint8_t* row, std::int32_t x, std::int32_t count) const {
    const std::uint8_t* at = row + 4 * static_cast<std::ptrdiff_t>(x);
    std::uint64_t opaque = 0;
    if (count == 64) {
      for (int g = 0; g < 4; ++g) opaque |= std::uint64_t{outside16(_mm512_loadu_si512(at + 64 * g))} << (16 * g);
    } else {
      for (int g = 0; 16 * g < count; ++g) {
        const int n = std::min(16, count - 16 * g);
        const auto lanes = static_cast<__mmask16>((1u << n) - 1);
        opaque |= static_cast<std::uint64_t>(outside16(_mm512_maskz_loadu_epi32(lanes, at + 64 * g)) & lanes)
                  << (16 * g);
      }
    }
    return ~opaque;
  }

  // Up to fifteen positions past the last edge are written and unused.
  WIDE_TARGET void write_edges(std::int32_t* out, std::uint64_t edges, std::int32_t base) const {
    __m512i at = _mm512_maskz_compress_epi8(edges, numbers_);
    const __m512i from = _mm512_set1_epi32(base);
    const int count = std::popcount(edges);
    // The masked forms with all lanes set, as GCC 12's plain ones start from an
    // undefined vector and warn of it.
    constexpr __mmask16 all = 0xFFFF;
    for (int done = 0;;) {
      const __m128i sixteen = {at[0], at[1]};
      _mm512_storeu_si512(out + done, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(all, sixteen), from));
      done += 16;
      if (done >= count) break;
      at = _mm512_maskz_alignr_epi32(all, at, at, 4);  // the next sixteen to the bottom
    }
  }

 private:
  WIDE_TARGET __mmask16 outside16(__m512i v) const {
    const __m512i off = _mm512_subs_epu8(_mm512_sub_epi8(v, low_), span_);
    return _mm512_test_epi32_mask(off, off);
  }

  static const std::array<std::uint8_t, 64>& pixel_numbers() {
    static constexpr std::array<std::uint8_t, 64> numbers = [] {
      std::array<std::uint8_t, 64> n{};
      for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(i);
      return n;
    }();
    return numbers;
  }

  __m512i low_, span_, numbers_;
};

WIDE_TARGET void scan_words_wide(const std::uint8_t* top_row, std::ptrdiff_t row_step, std::int32_t W,
                                 std::int32_t H, const ColourWindow& window, RunSink& sink) {
  const WordTestWide test(window);
  scan_rows(top_row, row_step, W, H, 4, test, sink);
}
#undef WIDE_TARGET

// The SSE2 test as it is, built where tzcnt, blsr and popcnt are instructions
// (and the vector code three-operand): the edges cost less than half as many
// operations as with SSE2's bit scan and a library call to count them.
__attribute__((target("avx2,bmi,popcnt"))) void scan_words_bmi(const std::uint8_t* top_row, std::ptrdiff_t row_step,
                                                               std::int32_t W, std::int32_t H,
                                                               const ColourWindow& window, RunSink& sink) {
  const WordTest test(window);
  scan_rows(top_row, row_step, W, H, 4, test, sink);
}
#endif

// The plain picture's test, a pixel at a time.
struct RgbTest : EdgesEightAtATime {
  ColourWindow window;
  std::uint64_t operator()(const std::uint8_t* row, std::int32_t x, std::int32_t count) const {
    const std::uint8_t* at = row + 3 * static_cast<std::ptrdiff_t>(x);
    std::uint64_t bits = 0;
    for (std::int32_t i = 0; i < count; ++i)
      if (window.transparent(at[3 * i], at[3 * i + 1], at[3 * i + 2])) bits |= std::uint64_t{1} << i;
    return bits;
  }
};

}  // namespace

namespace word_scan {

bool available(PATH path) {
#if defined(CLOUDS_SCAN_WIDE)
  static const bool wide = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
  static const bool bmi =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  if (path == PATH::AVX512) return wide;
  if (path == PATH::AVX2) return bmi;
#else
  if (path != PATH::SSE2) return false;
#endif
  return true;
}

void scan(PATH path, const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
          const ColourWindow& WINDOW, RunSink& SINK) {
#if defined(CLOUDS_SCAN_WIDE)
  if (path == PATH::AVX512) return scan_words_wide(TOP_ROW, ROW_STEP, W, H, WINDOW, SINK);
  if (path == PATH::AVX2) return scan_words_bmi(TOP_ROW, ROW_STEP, W, H, WINDOW, SINK);
#endif
  (void)path;
  const WordTest test(WINDOW);
  scan_rows(TOP_ROW, ROW_STEP, W, H, 4, test, SINK);
}

}  // namespace word_scan

void scan_words(const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
                const ColourWindow& WINDOW, RunSink& SINK) {
  using word_scan::PATH;
  static const PATH widest = word_scan::available(PATH::AVX512) ? PATH::AVX512
                             : word_scan::available(PATH::AVX2) ? PATH::AVX2
                                                                : PATH::SSE2;
  word_scan::scan(widest, TOP_ROW, ROW_STEP, W, H, WINDOW, SINK);
}

void scan_rgb(const std::uint8_t* RGB_ROWS, std::int32_t W, std::int32_t H, const ColourWindow& WINDOW,
              RunSink& SINK) {
  scan_rows(RGB_ROWS, 3 * static_cast<std::ptrdiff_t>(W), W, H, 3, RgbTest{{}, WINDOW}, SINK);
}

std::vector<RECT> opaque_runs(const std::uint8_t* RGB_ROWS, std::int32_t W, std::int32_t H,
                              std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE) {
  struct Collect : RunSink {
    std::vector<RECT> rects;
    void add(std::int32_t x0, std::int32_t y, std::int32_t x) override { rects.push_back({x0, y, x, y + 1}); }
  } collect;
  scan_rgb(RGB_ROWS, W, H, make_colour_window(TRANSCOLOR, TOLERANCE), collect);
  return std::move(collect.rects);
}

// ---- batching -------------------------------------------------------------------

RectBatcher::RectBatcher() {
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

RectBatcher::~RectBatcher() { release(); }

std::uint32_t RectBatcher::buffer_bytes() const {
  return checked_add(RGNDATA_HEADER_BYTES, checked_mul(RGNDATA_RECT_BYTES, MAXRECTS_));
}

void RectBatcher::reset_batch() {
  data_->rdh.nCount = 0;
  p::SetRect(&data_->rdh.rcBound, p::MAXLONG, p::MAXLONG, 0, 0);
}

void RectBatcher::release() {
  if (block_ == 0) return;
  if (data_) p::GlobalUnlock(block_);
  p::GlobalFree(block_);
  block_ = 0;
  data_ = nullptr;
}

void RectBatcher::add(std::int32_t x0, std::int32_t y, std::int32_t x) {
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

// The same work as add(), called directly: one virtual call a row, not a run.
void RectBatcher::add_row(std::int32_t y, const std::int32_t* edges, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 2) RectBatcher::add(edges[i], y, edges[i + 1]);
}

void RectBatcher::finish() {
  if (data_) flush(data_, buffer_bytes());
}

void RegionBatcher::flush(const p::RGNDATA* DATA, std::uint32_t SIZE) {
  const HRGN batch = p::ExtCreateRegion(nullptr, SIZE, DATA);
  if (batch == 0) return;
  if (result_ == 0) {
    result_ = batch;
  } else {
    p::CombineRgn(result_, result_, batch, p::RGN_OR);
    p::DeleteObject(batch);
  }
}

HRGN scan_to_region(const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
                    const ColourWindow& WINDOW) {
  RegionBatcher batcher;
  if (!batcher.failed()) scan_words(TOP_ROW, ROW_STEP, W, H, WINDOW, batcher);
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

  const ColourWindow window = make_colour_window(TRANSCOLOR, TOLERANCE);
  const std::uint8_t* top = nullptr;
  std::int32_t rows = 0;  // no pixels, no rows: an empty region
  if (BM32.bmBits != nullptr) {
    // Bottom-up rows: the last row in memory is the picture's top row.
    top = static_cast<const std::uint8_t*>(BM32.bmBits) +
          static_cast<std::ptrdiff_t>(checked_mul(checked_sub(BM32.bmHeight, 1), stride));
    rows = BM32.bmHeight;
  }
  const HRGN result = scan_to_region(top, -static_cast<std::ptrdiff_t>(stride), BM32.bmWidth, rows, window);

  p::SelectObject(MEMDC, previous);
  p::DeleteObject(bmp32);
  p::DeleteDC(MEMDC);
  p::DeleteObject(PAL);
  p::DeleteObject(INBMP);
  return result;
}

}  // namespace framework
