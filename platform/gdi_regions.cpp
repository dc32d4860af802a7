// SPDX-License-Identifier: MIT
// Regions as banded rectangle lists. Stands in for Win32 ExtCreateRegion (reading
// the RGNDATA layout: 32-byte header, then nCount RECTs), CombineRgn, PtInRegion
// and SetRect. Every operation is one pass over its inputs in band order (apart
// from the one sort of ExtCreateRegion's rectangles), so a region built from many
// batches, each joined to the result so far, costs time in proportion to its size.
#include "platform/gdi_regions.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/win32.hpp"

namespace platform {
namespace detail {
namespace {

constexpr std::int32_t BELOW_ALL = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t ABOVE_ALL = std::numeric_limits<std::int32_t>::max();

// Appends bands to a region from top to bottom and keeps it in its one form:
// spans that touch or overlap join, a band without spans is left out, and a band
// that continues the previous one with the same spans lengthens it instead.
class BandWriter {
 public:
  explicit BandWriter(RegionObject& region) : r_(region), open_(region.spans.size()) {}

  // The open band's spans, in order of their left edges.
  void span(std::int32_t left, std::int32_t right) {
    if (r_.spans.size() > open_ && left <= r_.spans.back().right)
      r_.spans.back().right = std::max(r_.spans.back().right, right);
    else
      r_.spans.push_back({left, right});
  }
  // A band's spans taken whole from a region in its one form: nothing to join.
  void spans(std::span<const RegionSpan> spans) { r_.spans.append(spans.data(), spans.size()); }

  void close(std::int32_t top, std::int32_t bottom) {
    const std::size_t count = r_.spans.size() - open_;
    if (count == 0) return;
    if (!r_.bands.empty()) {
      RegionBand& previous = r_.bands.back();
      if (previous.bottom == top && open_ - previous.first == count &&
          std::equal(r_.spans.begin() + previous.first, r_.spans.begin() + open_, r_.spans.begin() + open_)) {
        previous.bottom = bottom;
        r_.spans.truncate(open_);
        return;
      }
    }
    r_.bands.push_back(RegionBand{top, bottom, open_});
    open_ = r_.spans.size();
  }

 private:
  RegionObject& r_;
  std::size_t open_;  // the open band's first span
};

// Any set of rectangles, overlapping or not, in any order: sorted once by top and
// left (not at all when they come sorted, as a scan's rows do), then swept from
// top to bottom. Between two consecutive tops or bottoms the rectangles that
// cover that stretch, kept in order of their left edges, give the band's spans.
void build_from_rects(std::vector<RECT> rects, RegionObject& region) {
  std::erase_if(rects, [](const RECT& r) { return r.left >= r.right || r.top >= r.bottom; });
  const auto above = [](const RECT& a, const RECT& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; };
  if (!std::is_sorted(rects.begin(), rects.end(), above)) std::sort(rects.begin(), rects.end(), above);

  BandWriter writer(region);
  std::vector<RECT> active, joined;  // the rectangles covering the current stretch, by left edge
  std::size_t next = 0;
  std::int32_t y = 0;
  while (next < rects.size() || !active.empty()) {
    // Those starting at y, and the bottom they share if they all end together.
    if (active.empty()) y = rects[next].top;
    std::size_t arrived = next;
    bool level = next < rects.size() && rects[next].top == y;
    while (arrived < rects.size() && rects[arrived].top == y)
      level &= rects[arrived++].bottom == rects[next].bottom;
    if (active.empty() && level && (arrived == rects.size() || rects[arrived].top >= rects[next].bottom)) {
      // Nothing else covers their rows (a row of a scan, say): they are a band.
      for (std::size_t i = next; i < arrived; ++i) writer.span(rects[i].left, rects[i].right);
      writer.close(y, rects[next].bottom);
      next = arrived;
      continue;
    }
    if (arrived > next) {
      joined.clear();
      std::merge(active.begin(), active.end(), rects.begin() + static_cast<std::ptrdiff_t>(next),
                 rects.begin() + static_cast<std::ptrdiff_t>(arrived), std::back_inserter(joined),
                 [](const RECT& a, const RECT& b) { return a.left < b.left; });
      active.swap(joined);
      next = arrived;
    }
    std::int32_t bottom = next < rects.size() ? rects[next].top : ABOVE_ALL;
    for (const RECT& r : active) {
      bottom = std::min(bottom, r.bottom);
      writer.span(r.left, r.right);
    }
    writer.close(y, bottom);
    std::erase_if(active, [bottom](const RECT& r) { return r.bottom <= bottom; });
    y = bottom;
  }
}

bool keeps(std::int32_t mode, bool in_a, bool in_b) {
  switch (mode) {
    case RGN_AND: return in_a && in_b;
    case RGN_OR: return in_a || in_b;
    case RGN_XOR: return in_a != in_b;
    default: return in_a && !in_b;  // RGN_DIFF
  }
}

// One band's spans from two: a single walk over both lists' edges, left to
// right, keeping the stretches where MODE holds. Each list's edges strictly
// increase (its spans neither overlap nor touch), so at any x each list has at
// most one edge.
void combine_spans(std::span<const RegionSpan> a, std::span<const RegionSpan> b, std::int32_t mode,
                   BandWriter& writer) {
  // Past its last edge a list waits beyond every coordinate.
  const auto edge = [](std::span<const RegionSpan> s, std::size_t e) -> std::int64_t {
    if (e >= 2 * s.size()) return std::numeric_limits<std::int64_t>::max();
    return e % 2 ? s[e / 2].right : s[e / 2].left;
  };
  std::size_t ea = 0, eb = 0;
  bool in_a = false, in_b = false, inside = false;
  std::int32_t start = 0;
  while (ea < 2 * a.size() || eb < 2 * b.size()) {
    const std::int64_t xa = edge(a, ea), xb = edge(b, eb);
    const auto x = static_cast<std::int32_t>(std::min(xa, xb));
    if (xa == x) in_a = !in_a, ++ea;
    if (xb == x) in_b = !in_b, ++eb;
    const bool keep = keeps(mode, in_a, in_b);
    if (keep == inside) continue;
    if (keep)
      start = x;
    else
      writer.span(start, x);
    inside = keep;
  }
}

// The bands of A and B merged in one walk from top to bottom: each stretch of
// rows where the band of A and the band of B stay the same becomes one band.
void combine_regions(const RegionObject& a, const RegionObject& b, std::int32_t mode, BandWriter& writer) {
  const bool a_alone = mode != RGN_AND;  // what only A covers stays
  const bool b_alone = mode == RGN_OR || mode == RGN_XOR;  // what only B covers stays
  std::size_t i = 0, j = 0;
  std::int32_t y = BELOW_ALL;  // everything above y is done
  while (i < a.bands.size() || j < b.bands.size()) {
    if (i < a.bands.size() && a.bands[i].bottom <= y) {
      ++i;
      continue;
    }
    if (j < b.bands.size() && b.bands[j].bottom <= y) {
      ++j;
      continue;
    }
    const std::int32_t ta = i < a.bands.size() ? std::max(a.bands[i].top, y) : ABOVE_ALL;
    const std::int32_t tb = j < b.bands.size() ? std::max(b.bands[j].top, y) : ABOVE_ALL;
    std::int32_t bottom;
    if (ta < tb) {
      bottom = std::min(a.bands[i].bottom, tb);
      if (a_alone) writer.spans(a.band_spans(i));
    } else if (tb < ta) {
      bottom = std::min(b.bands[j].bottom, ta);
      if (b_alone) writer.spans(b.band_spans(j));
    } else {
      bottom = std::min(a.bands[i].bottom, b.bands[j].bottom);
      combine_spans(a.band_spans(i), b.band_spans(j), mode, writer);
    }
    writer.close(std::min(ta, tb), bottom);
    y = bottom;
  }
}

// DEST := DEST op B where nothing of B lies above DEST's band K: DEST's bands
// before K come out unchanged, so they stay where they are and only the rest is
// merged with B, appended behind them. Joining a batch of a scan to the region
// of the rows above it thus costs the batch, not the whole region.
void combine_tail(RegionObject& dest, std::size_t k, const RegionObject& b, std::int32_t mode) {
  RegionObject tail;
  const std::size_t base = k < dest.bands.size() ? dest.bands[k].first : dest.spans.size();
  tail.bands.assign(dest.bands.begin() + static_cast<std::ptrdiff_t>(k), dest.bands.end());
  for (RegionBand& band : tail.bands) band.first -= base;
  tail.spans.append(dest.spans.begin() + base, dest.spans.size() - base);
  dest.bands.resize(k);
  dest.spans.truncate(base);
  BandWriter writer(dest);
  combine_regions(tail, b, mode, writer);
}

std::int32_t complexity(const RegionObject& region) {
  if (region.bands.empty()) return NULLREGION;
  if (region.bands.size() == 1 && region.spans.size() == 1) return SIMPLEREGION;
  return COMPLEXREGION;
}

}  // namespace

void SpanList::grow(std::size_t count) {
  const std::size_t capacity = std::max({count, 2 * capacity_, std::size_t{16}});
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(RegionSpan)) throw std::bad_alloc();
  void* grown = std::realloc(data_.get(), capacity * sizeof(RegionSpan));
  if (!grown) throw std::bad_alloc();
  (void)data_.release();  // realloc has taken the old block
  data_.reset(static_cast<RegionSpan*>(grown));
  capacity_ = capacity;
}

bool region_contains(const RegionObject& region, std::int32_t x, std::int32_t y) {
  const auto& bands = region.bands;
  const auto band = std::upper_bound(bands.begin(), bands.end(), y,
                                     [](std::int32_t v, const RegionBand& b) { return v < b.bottom; });
  if (band == bands.end() || y < band->top) return false;
  const auto spans = region.band_spans(static_cast<std::size_t>(band - bands.begin()));
  const auto span = std::upper_bound(spans.begin(), spans.end(), x,
                                     [](std::int32_t v, const RegionSpan& s) { return v < s.right; });
  return span != spans.end() && x >= span->left;
}

std::vector<RECT> region_rects(HRGN handle) {
  std::vector<RECT> rects;
  if (const auto* region = gdi_find<RegionObject>(handle, GdiKind::Region))
    for (std::size_t i = 0; i < region->bands.size(); ++i)
      for (const RegionSpan& s : region->band_spans(i))
        rects.push_back(RECT{s.left, region->bands[i].top, s.right, region->bands[i].bottom});
  return rects;
}

}  // namespace detail

HRGN ExtCreateRegion(const void* xform, DWORD count, const RGNDATA* data) {
  // Transformations are not supported: none of our callers passes one.
  if (xform != nullptr || data == nullptr || count < sizeof(RGNDATAHEADER)) return 0;
  RGNDATAHEADER header;
  std::memcpy(&header, data, sizeof header);
  if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES) return 0;
  // The rectangles must lie within the bytes the caller vouches for.
  if (header.nCount > (count - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return 0;
  std::vector<RECT> rects(header.nCount);
  if (header.nCount > 0)
    std::memcpy(rects.data(), reinterpret_cast<const std::uint8_t*>(data) + sizeof(RGNDATAHEADER),
                header.nCount * sizeof(RECT));
  auto region = std::make_unique<detail::RegionObject>();
  detail::build_from_rects(std::move(rects), *region);
  return detail::gdi_table().insert(std::move(region));
}

std::int32_t CombineRgn(HRGN dest, HRGN src1, HRGN src2, std::int32_t mode) {
  using detail::GdiKind;
  using detail::RegionObject;
  auto* d = detail::gdi_find<RegionObject>(dest, GdiKind::Region);
  const auto* a = detail::gdi_find<RegionObject>(src1, GdiKind::Region);
  if (!d || !a) return ERROR_REGION;
  if (mode == RGN_COPY) {
    if (d != a) {
      d->bands = a->bands;
      d->spans = a->spans;
    }
    return detail::complexity(*d);
  }
  const auto* b = detail::gdi_find<RegionObject>(src2, GdiKind::Region);
  if (!b || mode < RGN_AND || mode > RGN_DIFF) return ERROR_REGION;
  if (d == a && b != d && mode != RGN_AND) {
    if (b->bands.empty()) return detail::complexity(*d);  // A with nothing joined or taken away
    // The bands wholly above B come out of every mode but AND as they are.
    const std::int32_t top = b->bands.front().top;
    const auto k = std::upper_bound(d->bands.begin(), d->bands.end(), top,
                                    [](std::int32_t v, const detail::RegionBand& band) { return v < band.bottom; });
    detail::combine_tail(*d, static_cast<std::size_t>(k - d->bands.begin()), *b, mode);
    return detail::complexity(*d);
  }
  RegionObject out;
  detail::BandWriter writer(out);
  detail::combine_regions(*a, *b, mode, writer);
  d->bands = std::move(out.bands);
  d->spans = std::move(out.spans);
  return detail::complexity(*d);
}

BOOL PtInRegion(HRGN region, std::int32_t x, std::int32_t y) {
  const auto* r = detail::gdi_find<detail::RegionObject>(region, detail::GdiKind::Region);
  return r && detail::region_contains(*r, x, y) ? TRUE : FALSE;
}

BOOL SetRect(RECT* rect, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

}  // namespace platform
