// SPDX-License-Identifier: MIT
// Loading pictures and describing GDI objects. Stands in for Win32 LoadImageA
// (IMAGE_BITMAP from a file, as a DIB section at the file's own size and depth)
// and GetObjectA. The decoding itself is our own (bitmap_file.cpp); the result
// lives in the shared GDI object table like every other bitmap.
#include <cstring>

#include "platform/bitmap_file.hpp"
#include "platform/gdi_objects.hpp"
#include "platform/win32.hpp"

namespace platform {

HANDLE LoadImageA(HINSTANCE /*instance*/, const char* name, UINT type, std::int32_t cx, std::int32_t cy,
                  UINT load_flags) {
  // Only what the framework asks for: bitmaps from files at their own size.
  // Without LR_CREATEDIBSECTION Win32 would convert to the screen's format; a DIB
  // section serves every caller here equally. LR_LOADTRANSPARENT only touches
  // colour tables, which nothing here shows against a window colour.
  if (type != IMAGE_BITMAP) {
    detail::set_last_image_load_error("only IMAGE_BITMAP can be loaded");
    return 0;
  }
  if (!(load_flags & LR_LOADFROMFILE)) {
    detail::set_last_image_load_error("only pictures from files can be loaded (LR_LOADFROMFILE)");
    return 0;
  }
  if (cx != 0 || cy != 0) {
    detail::set_last_image_load_error("pictures are loaded at their own size only");
    return 0;
  }
  detail::BitmapDecode decoded = detail::load_bitmap_file(name);
  if (!decoded.bitmap) {
    detail::set_last_image_load_error(std::move(decoded.error));
    return 0;
  }
  const HANDLE handle = detail::gdi_table().insert(std::move(decoded.bitmap));
  detail::set_last_image_load_error(handle ? "" : "too many GDI objects");
  return handle;
}

namespace {

// GetObjectA's BITMAP record for a DIB section: the height is positive whatever
// the row order, and bmBits points at the rows as they lie in memory.
std::int32_t describe_bitmap(const detail::BitmapObject& bitmap, std::int32_t size, void* out) {
  if (out == nullptr) return BITMAP_RECORD_SIZE;
  if (size < BITMAP_RECORD_SIZE) return 0;
  BITMAP record{};
  record.bmType = 0;
  record.bmWidth = bitmap.width;
  record.bmHeight = bitmap.height;
  record.bmWidthBytes = bitmap.stride;
  record.bmPlanes = 1;
  record.bmBitsPixel = bitmap.bits_per_pixel;
  // The record hands out a writable pointer, as Win32 does; the object stays the owner.
  record.bmBits = bitmap.pixels.empty() ? nullptr : const_cast<std::uint8_t*>(bitmap.pixels.data());
  std::memcpy(out, &record, sizeof record);
  return BITMAP_RECORD_SIZE;
}

}  // namespace

// One case per kind of GDI object; a kind without a record gives 0.
std::int32_t GetObjectA(HGDIOBJ object, std::int32_t size, void* out) {
  const detail::GdiObject* found = detail::gdi_table().find(object);
  if (found == nullptr) return 0;
  switch (found->kind) {
    case detail::GdiKind::Bitmap:
      return describe_bitmap(static_cast<const detail::BitmapObject&>(*found), size, out);
    default: return 0;
  }
}

}  // namespace platform
