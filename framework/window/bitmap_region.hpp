// SPDX-License-Identifier: MIT
// Bitmap loading and window regions: BMP pictures loaded with a fitting palette
// (LOADBMPFROMFILE) and turned into window regions that leave out a transparent
// colour (BITMAPTOREGION). The pixel scan and the batching of its rectangles are
// pieces of their own so that they work, and can be tested, without a window.
// Builds on the platform layer's bitmap, palette, region and movable-memory calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_types.hpp"

namespace framework {

using platform::HBITMAP;
using platform::HPALETTE;
using platform::HRGN;
using platform::RECT;

// The per-channel window of colours that count as transparent: from the key's
// value up to the key plus the tolerance, clamped to 255, bounds included.
struct ColourWindow {
  std::uint8_t LR, LG, LB;
  std::uint8_t HR, HG, HB;

  bool transparent(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return r >= LR && r <= HR && g >= LG && g <= HG && b >= LB && b <= HB;
  }
  // A 32-bit DIB word: blue in bits 0-7, green 8-15, red 16-23, the rest ignored.
  bool transparent_word(std::uint32_t w) const {
    return transparent(static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                       static_cast<std::uint8_t>(w));
  }
};

// Builds the window from a COLORREF key (red in bits 0-7). A key of 0x80000000 or
// more is a run-time error.
ColourWindow make_colour_window(std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE);

// Receives each opaque run as the rectangle (x0, y, x, y + 1), row 0 (the top)
// first, left to right within a row.
class RunSink {
 public:
  virtual ~RunSink() = default;
  virtual void add(std::int32_t x0, std::int32_t y, std::int32_t x) = 0;
  // A row's runs in one call, as the scans hand them over (rows without runs
  // are left out): EDGES holds COUNT positions, an even number, each run's x0
  // then its x. A picture of scattered specks has tens of runs a row, so a sink
  // that takes many runs overrides this to spare a call a run; the default
  // hands each run to add().
  virtual void add_row(std::int32_t y, const std::int32_t* edges, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) add(edges[i], y, edges[i + 1]);
  }
};

// The scan over a 32-bit picture as a DIB section holds it: TOP_ROW points at the
// picture's top row, ROW_STEP is the byte distance to the next row down
// (negative for bottom-up rows).
void scan_words(const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
                const ColourWindow& WINDOW, RunSink& SINK);

// The vector code scan_words runs, each giving the same runs: it takes the widest
// the processor has; tests and benchmarks name one to check or time each.
// AVX2 is the SSE2 code built for processors with AVX2, BMI and POPCNT, whose
// bit instructions make the edges cheaper.
namespace word_scan {
enum class PATH { SSE2, AVX2, AVX512 };
bool available(PATH path);
void scan(PATH path, const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
          const ColourWindow& WINDOW, RunSink& SINK);
}  // namespace word_scan

// The scan over a plain picture: W × H pixels of 8-bit red, green, blue, rows
// from the top, 3 × W bytes a row.
void scan_rgb(const std::uint8_t* RGB_ROWS, std::int32_t W, std::int32_t H, const ColourWindow& WINDOW,
              RunSink& SINK);

// The opaque runs of a plain picture as a list of rectangles.
std::vector<RECT> opaque_runs(const std::uint8_t* RGB_ROWS, std::int32_t W, std::int32_t H,
                              std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE);

inline constexpr std::uint32_t ALLOC_UNIT = 100;
inline constexpr std::uint32_t BATCH_RECTS = 2000;
inline constexpr std::uint32_t RGNDATA_HEADER_BYTES = 32;
inline constexpr std::uint32_t RGNDATA_RECT_BYTES = 16;

// Collects rectangles in a movable RGNDATA block that grows by ALLOC_UNIT slots
// and hands each batch of BATCH_RECTS rectangles, and the last partial batch
// (even an empty one) on finish(), to flush(). The block is reused for every batch.
class RectBatcher : public RunSink {
 public:
  RectBatcher();
  ~RectBatcher() override;
  RectBatcher(const RectBatcher&) = delete;
  RectBatcher& operator=(const RectBatcher&) = delete;

  void add(std::int32_t x0, std::int32_t y, std::int32_t x) override;
  void add_row(std::int32_t y, const std::int32_t* edges, std::size_t count) override;
  void finish();  // the final flush
  void release();  // frees the block (GlobalFree)
  bool failed() const { return failed_; }  // the block could not be made or grown
  std::uint32_t maxrects() const { return MAXRECTS_; }
  std::uint32_t buffer_bytes() const;  // 32 + 16 × MAXRECTS

 protected:
  // DATA is the locked block of SIZE bytes: header and all MAXRECTS slots.
  virtual void flush(const platform::RGNDATA* DATA, std::uint32_t SIZE) = 0;

 private:
  void reset_batch();
  platform::HGLOBAL block_ = 0;
  platform::RGNDATA* data_ = nullptr;  // the locked block
  std::uint32_t MAXRECTS_ = ALLOC_UNIT;
  bool failed_ = false;
};

// Batches become regions with ExtCreateRegion and are joined with RGN_OR.
class RegionBatcher : public RectBatcher {
 public:
  HRGN result() const { return result_; }

 protected:
  void flush(const platform::RGNDATA* DATA, std::uint32_t SIZE) override;

 private:
  HRGN result_ = 0;
};

// The scan of scan_words made into one region: the runs in batches of BATCH_RECTS,
// each made a region with ExtCreateRegion and joined to the result with
// CombineRgn(RGN_OR). An empty region when there is no opaque pixel; 0 when the
// rectangle buffer cannot be made or grown.
HRGN scan_to_region(const std::uint8_t* TOP_ROW, std::ptrdiff_t ROW_STEP, std::int32_t W, std::int32_t H,
                    const ColourWindow& WINDOW);

// Loads a BMP file as a DIB section at its own size and depth and sets PAL to a
// fitting palette (its colour table at 8 bits or fewer, else a halftone palette).
// Returns 0, leaving PAL alone, when the file cannot be loaded.
HBITMAP LOADBMPFROMFILE(const std::string& FILENAME, HPALETTE& PAL);

// The region of the picture's pixels whose colour lies outside the transparent
// window of TRANSCOLOR and TOLERANCE, in picture coordinates; 0 when the picture
// or its 32-bit copy cannot be made.
HRGN BITMAPTOREGION(const std::string& BMPNAME, std::uint32_t TRANSCOLOR, std::uint8_t TOLERANCE);

}  // namespace framework
