// Regions as banded rectangle lists. Stands in for Win32 ExtCreateRegion (reading
// the RGNDATA layout: 32-byte header, then nCount RECTs), CombineRgn, PtInRegion
// and SetRect.
#include "platform/gdi_regions.hpp"

#include <algorithm>
#include <cstring>

#include "platform/win32.hpp"

namespace platform {
namespace detail {
namespace {

using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Sorts and merges touching or overlapping spans.
Spans merge_spans(Spans spans) {
  std::sort(spans.begin(), spans.end());
  Spans out;
  for (const auto& s : spans) {
    if (!out.empty() && s.first <= out.back().second)
      out.back().second = std::max(out.back().second, s.second);
    else
      out.push_back(s);
  }
  return out;
}

// Appends a band, merging it into the previous one when they touch and match.
void push_band(std::vector<RegionBand>& bands, std::int32_t top, std::int32_t bottom, Spans spans) {
  if (spans.empty() || top >= bottom) return;
  if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back(RegionBand{top, bottom, std::move(spans)});
}

// Any set of rectangles (possibly overlapping, in any order) as bands.
std::vector<RegionBand> bands_from_rects(std::vector<RECT> rects) {
  rects.erase(std::remove_if(rects.begin(), rects.end(),
                             [](const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }),
              rects.end());
  std::sort(rects.begin(), rects.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  std::vector<std::int32_t> edges;
  edges.reserve(rects.size() * 2);
  for (const RECT& r : rects) {
    edges.push_back(r.top);
    edges.push_back(r.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<RegionBand> bands;
  std::vector<const RECT*> active;
  std::size_t next = 0;
  for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
    const std::int32_t top = edges[e], bottom = edges[e + 1];
    active.erase(std::remove_if(active.begin(), active.end(), [top](const RECT* r) { return r->bottom <= top; }),
                 active.end());
    while (next < rects.size() && rects[next].top <= top) active.push_back(&rects[next++]);
    Spans spans;
    for (const RECT* r : active) spans.emplace_back(r->left, r->right);
    push_band(bands, top, bottom, merge_spans(std::move(spans)));
  }
  return bands;
}

// Walks two span lists together and keeps the x ranges that MODE selects.
Spans combine_spans(const Spans& a, const Spans& b, std::int32_t mode) {
  std::vector<std::int32_t> xs;
  for (const auto& s : a) xs.insert(xs.end(), {s.first, s.second});
  for (const auto& s : b) xs.insert(xs.end(), {s.first, s.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  // Both lists are sorted and disjoint, so one cursor each walks them along xs.
  std::size_t pa = 0, pb = 0;
  const auto inside = [](const Spans& spans, std::size_t& cursor, std::int32_t x) {
    while (cursor < spans.size() && spans[cursor].second <= x) ++cursor;
    return cursor < spans.size() && spans[cursor].first <= x;
  };
  Spans out;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const bool ia = inside(a, pa, xs[i]), ib = inside(b, pb, xs[i]);
    bool keep = false;
    switch (mode) {
      case RGN_AND: keep = ia && ib; break;
      case RGN_OR: keep = ia || ib; break;
      case RGN_XOR: keep = ia != ib; break;
      case RGN_DIFF: keep = ia && !ib; break;
      default: keep = ia; break;
    }
    if (!keep) continue;
    if (!out.empty() && out.back().second == xs[i])
      out.back().second = xs[i + 1];
    else
      out.emplace_back(xs[i], xs[i + 1]);
  }
  return out;
}

const Spans* spans_at(const std::vector<RegionBand>& bands, std::size_t& cursor, std::int32_t y) {
  while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
  if (cursor < bands.size() && bands[cursor].top <= y) return &bands[cursor].spans;
  return nullptr;
}

std::vector<RegionBand> combine_bands(const std::vector<RegionBand>& a, const std::vector<RegionBand>& b,
                                      std::int32_t mode) {
  std::vector<std::int32_t> ys;
  for (const auto& band : a) ys.insert(ys.end(), {band.top, band.bottom});
  for (const auto& band : b) ys.insert(ys.end(), {band.top, band.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  static const Spans none;
  std::vector<RegionBand> out;
  std::size_t ca = 0, cb = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const Spans* sa = spans_at(a, ca, ys[i]);
    const Spans* sb = spans_at(b, cb, ys[i]);
    if (!sa && !sb) continue;
    push_band(out, ys[i], ys[i + 1], combine_spans(sa ? *sa : none, sb ? *sb : none, mode));
  }
  return out;
}

std::int32_t complexity(const RegionObject& region) {
  if (region.bands.empty()) return NULLREGION;
  if (region.bands.size() == 1 && region.bands[0].spans.size() == 1) return SIMPLEREGION;
  return COMPLEXREGION;
}

}  // namespace

bool region_contains(const RegionObject& region, std::int32_t x, std::int32_t y) {
  const auto& bands = region.bands;
  auto band = std::upper_bound(bands.begin(), bands.end(), y,
                               [](std::int32_t v, const RegionBand& b) { return v < b.bottom; });
  if (band == bands.end() || y < band->top) return false;
  auto span = std::upper_bound(band->spans.begin(), band->spans.end(), x,
                               [](std::int32_t v, const std::pair<std::int32_t, std::int32_t>& s) {
                                 return v < s.second;
                               });
  return span != band->spans.end() && x >= span->first;
}

std::vector<RECT> region_rects(HRGN handle) {
  std::vector<RECT> rects;
  if (const auto* region = gdi_find<RegionObject>(handle, GdiKind::Region))
    for (const auto& band : region->bands)
      for (const auto& s : band.spans) rects.push_back(RECT{s.first, band.top, s.second, band.bottom});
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
  region->bands = detail::bands_from_rects(std::move(rects));
  return detail::gdi_table().insert(std::move(region));
}

std::int32_t CombineRgn(HRGN dest, HRGN src1, HRGN src2, std::int32_t mode) {
  using detail::GdiKind;
  using detail::RegionObject;
  auto* d = detail::gdi_find<RegionObject>(dest, GdiKind::Region);
  const auto* a = detail::gdi_find<RegionObject>(src1, GdiKind::Region);
  if (!d || !a) return ERROR_REGION;
  if (mode == RGN_COPY) {
    d->bands = a->bands;
    return detail::complexity(*d);
  }
  const auto* b = detail::gdi_find<RegionObject>(src2, GdiKind::Region);
  if (!b || mode < RGN_AND || mode > RGN_DIFF) return ERROR_REGION;
  d->bands = detail::combine_bands(a->bands, b->bands, mode);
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
