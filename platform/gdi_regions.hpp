// SPDX-License-Identifier: MIT
// The layer's regions and palettes as GDI objects. A region is kept as Win32
// keeps it: horizontal bands from top to bottom, each a sorted list of disjoint
// spans with no two touching, and no two touching bands with equal spans (right
// and bottom exclusive). That form is unique for a set of pixels, so two regions
// cover the same pixels exactly when their lists are equal. All spans live in one
// array, band after band, so that joining regions moves flat memory instead of
// one small list per band. A palette is a list of entries. Internal to platform/
// and its tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi_objects.hpp"
#include "platform/win32_types.hpp"

namespace platform::detail {

struct RegionSpan {
  std::int32_t left = 0;
  std::int32_t right = 0;  // exclusive
  bool operator==(const RegionSpan&) const = default;
};

// A region's spans, band after band. The list grows with realloc, which can
// extend a block where it lies (a large one by remapping, without a copy).
class SpanList {
 public:
  SpanList() = default;
  SpanList(const SpanList& other) { append(other.data(), other.size()); }
  SpanList(SpanList&& other) noexcept { swap(other); }
  SpanList& operator=(SpanList other) noexcept {
    swap(other);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const RegionSpan* data() const { return data_.get(); }
  const RegionSpan* begin() const { return data_.get(); }
  const RegionSpan* end() const { return data_.get() + size_; }
  RegionSpan& back() { return data_[size_ - 1]; }

  void push_back(RegionSpan span) {
    reserve(size_ + 1);
    data_[size_++] = span;
  }
  void append(const RegionSpan* from, std::size_t count) {
    if (count == 0) return;
    reserve(size_ + count);
    std::copy(from, from + count, data_.get() + size_);
    size_ += count;
  }
  void truncate(std::size_t count) { size_ = std::min(size_, count); }
  void swap(SpanList& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void reserve(std::size_t count) {
    if (count > capacity_) grow(count);
  }
  void grow(std::size_t count);
  struct Free {
    void operator()(RegionSpan* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<RegionSpan[], Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct RegionBand {
  std::int32_t top = 0;
  std::int32_t bottom = 0;  // exclusive
  std::size_t first = 0;  // its first span; its spans end where the next band's begin
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(GdiKind::Region) {}
  std::vector<RegionBand> bands;
  SpanList spans;

  std::span<const RegionSpan> band_spans(std::size_t band) const {
    const std::size_t end = band + 1 < bands.size() ? bands[band + 1].first : spans.size();
    return {spans.data() + bands[band].first, end - bands[band].first};
  }
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(GdiKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

bool region_contains(const RegionObject& region, std::int32_t x, std::int32_t y);

// A region's rectangles, band by band (empty when the handle is no region).
std::vector<RECT> region_rects(HRGN region);

}  // namespace platform::detail
