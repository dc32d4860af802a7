// SPDX-License-Identifier: MIT
// Modal message boxes: stands in for Win32 MessageBoxA with the button sets
// MB_OK and MB_YESNO. Texts are Windows-1252 bytes, shown as UTF-8. The first
// button answers Enter, the last answers Escape, as Win32's default and
// cancel buttons do. Where no box can be shown, the text goes to stderr.
// Builds on the backend's box (backend.hpp).
#include <cstdio>
#include <string>

#include "platform/backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {

std::int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  const std::string body = detail::cp1252_to_utf8(text ? text : "");
  const std::string title = detail::cp1252_to_utf8(caption ? caption : "Error");
  detail::backend().start(false);

  static constexpr detail::MessageBoxButton yes_no[2] = {
      {IDYES, "S\xC3\xAC", true, false},  // "Sì"
      {IDNO, "No", false, true},
  };
  static constexpr detail::MessageBoxButton ok[1] = {{IDOK, "OK", true, true}};
  const bool ask = (type & 0x0F) == MB_YESNO;

  detail::MessageBoxRequest box;
  box.owner = detail::native_window_of(owner);
  box.title = title.c_str();
  box.text = body.c_str();
  box.error = (type & 0xF0) == MB_ICONERROR;
  box.buttons = ask ? yes_no : ok;
  box.button_count = ask ? 2 : 1;

  int pressed = -1;
  if (!detail::backend().message_box(box, &pressed)) {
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
