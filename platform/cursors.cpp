// SPDX-License-Identifier: MIT
// Cursors and icons: stands in for Win32 LoadIconA, LoadCursorA and
// LoadCursorFromFileA, and shows a window's class cursor while the pointer is
// over it. Builds on the backend's system cursors (backend.hpp) and the
// layer's window records.
#include "platform/backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {

using detail::find_window;
using detail::Window;

namespace {

// Cursors and icons: a small table of their own; a cursor names a system
// cursor, which the backend shows, an icon is only a token (the backend's
// windows keep their own icon).
struct CursorRecord {
  std::uint32_t resource = 0;
  bool icon = false;
};
detail::HandleTable<CursorRecord>& cursor_table() {
  static detail::HandleTable<CursorRecord> table;
  return table;
}

bool known_cursor(std::uint32_t id) {
  switch (id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_UPARROW:
    case IDC_SIZE:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
    case IDC_HELP: return true;
    default: return false;
  }
}

// Shows the class cursor of a window while the pointer is over it.
void use_window_cursor(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || !w->cursor) return;
  const CursorRecord* c = cursor_table().find(w->cursor);
  if (c && !c->icon) detail::backend().set_cursor(c->resource);
}

}  // namespace

namespace detail {
void show_class_cursor(HWND hwnd) { use_window_cursor(hwnd); }
}  // namespace detail

HICON LoadIconA(HINSTANCE instance, std::uint32_t resource_id) {
  // Only the system's icons exist: there are no resources in our programs.
  if (instance != 0 || resource_id != IDI_APPLICATION) return 0;
  static const HICON application = [] {
    auto record = std::make_unique<CursorRecord>();
    record->resource = IDI_APPLICATION;
    record->icon = true;
    return cursor_table().insert(std::move(record));
  }();
  return application;
}

HCURSOR LoadCursorA(HINSTANCE instance, std::uint32_t resource_id) {
  if (instance != 0 || !known_cursor(resource_id)) return 0;
  // System cursors are shared: loading one twice gives the same handle.
  HCURSOR found = 0;
  cursor_table().for_each([&](std::uint32_t h, const CursorRecord& c) {
    if (!c.icon && c.resource == resource_id) found = h;
  });
  if (found) return found;
  auto record = std::make_unique<CursorRecord>();
  record->resource = resource_id;
  return cursor_table().insert(std::move(record));
}

HCURSOR LoadCursorFromFileA(const char*) {
  // Cursor and icon files (.cur/.ico/.ani) are not read by this layer; the
  // caller's class then has no cursor or icon of its own.
  return 0;
}

}  // namespace platform
