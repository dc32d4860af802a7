// Modal message boxes on SDL2: stands in for Win32 MessageBoxA with the button
// sets MB_OK and MB_YESNO. Texts are Windows-1252 bytes, shown as UTF-8. The
// first button answers Enter, the last answers Escape, as Win32's default and
// cancel buttons do. Where no box can be shown, the text goes to stderr.
#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {

std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const std::string body = detail::cp1252_to_utf8(text ? text : "");
  const std::string title = detail::cp1252_to_utf8(caption ? caption : "Error");
  detail::ensure_sdl_video();

  SDL_MessageBoxButtonData yes_no[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "S\xC3\xAC"},  // "Sì"
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
  };
  SDL_MessageBoxButtonData ok[1] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
  };
  const bool ask = (type & 0x0F) == MB_YESNO;

  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  // Buttons in the order given, so the default (Yes) sits first.
  flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;

  SDL_MessageBoxData box{};
  box.flags = flags;
  box.window = detail::sdl_window_of(owner);
  box.title = title.c_str();
  box.message = body.c_str();
  box.numbuttons = ask ? 2 : 1;
  box.buttons = ask ? yes_no : ok;

  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    // No box can be shown (no display): the text is not lost, and the call
    // fails as Win32's does, with 0.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
    std::fflush(stderr);
    return 0;
  }
  // Closing the box by its frame answers like Escape.
  if (pressed < 0) return ask ? IDNO : IDOK;
  return pressed;
}

}  // namespace platform
