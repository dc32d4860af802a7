// SPDX-License-Identifier: MIT
// System cursors on SDL2: the SDL cursor of each IDC_ id, made when the
// pointer first needs it (under X that loads the cursor theme, a sizeable
// part of the start-up otherwise) and kept for the life of the process, as
// Win32 keeps its shared cursors; SDL frees them in SDL_Quit. Stands in for
// the system side of Win32 LoadCursorA and the class cursor's showing.
#include <map>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {
namespace {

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

}  // namespace

void set_cursor(std::uint32_t cursor_id) {
  // Looked up once per id, made or not; never freed here, as the map
  // outlives main.
  static std::map<std::uint32_t, SDL_Cursor*> made;
  auto it = made.find(cursor_id);
  if (it == made.end())
    it = made.emplace(cursor_id, start(false) ? SDL_CreateSystemCursor(system_cursor_for(cursor_id)) : nullptr)
             .first;
  if (it->second) SDL_SetCursor(it->second);
}

}  // namespace platform::detail::sdl
