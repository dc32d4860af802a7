// Cursors and icons on SDL2: stands in for Win32 LoadIconA, LoadCursorA and
// LoadCursorFromFileA, and shows a window's class cursor while the pointer is
// over it. Builds on SDL2's system cursors and the layer's window records.
#include <SDL2/SDL.h>

#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {

using detail::Window;
using detail::find_window;

namespace {

SDL_SystemCursor system_cursor_for(std::uint32_t id);

// Cursors and icons: a small table of their own; a cursor may carry an SDL
// system cursor, an icon is only a token (SDL windows keep their own icon).
// The SDL cursor is made when the pointer first needs it: under X that loads
// the cursor theme, a sizeable part of the start-up otherwise.
struct CursorRecord {
  std::uint32_t resource = 0;
  bool icon = false;
  bool looked_up = false;
  // Kept for the life of the process, as Win32 keeps its shared cursors; SDL
  // frees it in SDL_Quit. The record never frees it: the table outlives main.
  SDL_Cursor* cursor = nullptr;
  SDL_Cursor* sdl_cursor() {
    if (!looked_up && !icon) {
      looked_up = true;
      if (detail::ensure_sdl_video()) cursor = SDL_CreateSystemCursor(system_cursor_for(resource));
    }
    return cursor;
  }
};
detail::HandleTable<CursorRecord>& cursor_table() {
  static detail::HandleTable<CursorRecord> table;
  return table;
}

SDL_SystemCursor system_cursor_for(std::uint32_t id) {
  switch (id) {
    case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_UPARROW: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no up-arrow
    case IDC_SIZE:
    case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
    case IDC_HELP: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no help cursor
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

bool known_cursor(std::uint32_t id) {
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW: case IDC_SIZE:
    case IDC_SIZENWSE: case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL:
    case IDC_NO: case IDC_HAND: case IDC_APPSTARTING: case IDC_HELP:
      return true;
    default:
      return false;
  }
}

// Shows the class cursor of a window while the pointer is over it.
void use_window_cursor(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || !w->cursor) return;
  CursorRecord* c = cursor_table().find(w->cursor);
  if (c && c->sdl_cursor()) SDL_SetCursor(c->cursor);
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
