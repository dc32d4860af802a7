// Modal message boxes on SDL2: the box of the backend table, with the
// buttons in the order given (so a default button given first sits first)
// and the Enter and Escape buttons marked. Builds on SDL_ShowMessageBox;
// stands in for the system side of Win32 MessageBoxA.
#include <vector>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {

bool message_box(const MessageBoxRequest& request, int* pressed) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (int i = 0; i < request.button_count; ++i) {
    const MessageBoxButton& b = request.buttons[i];
    Uint32 flags = 0;
    if (b.on_enter) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (b.on_escape) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back(SDL_MessageBoxButtonData{flags, b.id, b.label});
  }
  SDL_MessageBoxData box{};
  box.flags = (request.error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) |
              SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = native(request.owner);
  box.title = request.title;
  box.message = request.text;
  box.numbuttons = request.button_count;
  box.buttons = buttons.data();
  *pressed = -1;
  return SDL_ShowMessageBox(&box, pressed) == 0;
}

}  // namespace platform::detail::sdl
