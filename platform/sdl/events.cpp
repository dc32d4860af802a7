// SPDX-License-Identifier: MIT
// SDL's events in the layer's words: each event SDL delivers becomes one
// backend Event (virtual-key codes, MK_ button flags, the window as the
// backend names it) handed to take_event, where it becomes messages. Builds
// on SDL2's event queue; stands in for the input side of Win32's message
// loop (what PeekMessageA and GetMessageA find waiting).
#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {
namespace {

int vk_of(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + (sym - SDLK_F1);
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return VK_F1 + 12 + (sym - SDLK_F13);
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (sym - SDLK_KP_1);
  switch (sym) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;  // keys Win32 programs of ours never see
  }
}

std::uint32_t mk_button(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
  }
}

std::uint32_t mk_buttons(std::uint32_t sdl_buttons) {
  std::uint32_t flags = 0;
  if (sdl_buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (sdl_buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (sdl_buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  return flags;
}

BackendWindow* window_of_id(std::uint32_t id) { return id ? ours(SDL_GetWindowFromID(id)) : nullptr; }

// The one place where SDL's events are read: every one is handed on, so that
// take_event sees each event SDL delivered, in order.
void take(const SDL_Event& e) {
  Event out;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = e.type == SDL_KEYDOWN ? Event::KEY_DOWN : Event::KEY_UP;
      out.window = window_of_id(e.key.windowID);
      out.vk = vk_of(e.key.keysym);
      out.scancode = static_cast<std::uint32_t>(e.key.keysym.scancode);
      out.repeat = e.key.repeat != 0;
      out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      break;
    case SDL_TEXTINPUT:
      out.kind = Event::TEXT;
      out.window = window_of_id(e.text.windowID);
      out.text = e.text.text;
      break;
    case SDL_MOUSEMOTION:
      out.kind = Event::POINTER_MOVE;
      out.window = window_of_id(e.motion.windowID);
      out.x = e.motion.x;
      out.y = e.motion.y;
      out.buttons = mk_buttons(e.motion.state);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.kind = e.type == SDL_MOUSEBUTTONDOWN ? Event::BUTTON_DOWN : Event::BUTTON_UP;
      out.window = window_of_id(e.button.windowID);
      out.x = e.button.x;
      out.y = e.button.y;
      out.button = mk_button(e.button.button);
      break;
    case SDL_MOUSEWHEEL:
      out.kind = Event::WHEEL;
      out.window = window_of_id(e.wheel.windowID);
      // Notches away from the user are positive, whichever way the driver
      // counts them.
      out.notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      break;
    case SDL_WINDOWEVENT:
      out.window = window_of_id(e.window.windowID);
      out.x = e.window.data1;
      out.y = e.window.data2;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = Event::CLOSE; break;
        case SDL_WINDOWEVENT_EXPOSED: out.kind = Event::EXPOSED; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = Event::FOCUS_GAINED; break;
        // SDL's own releases of the keys held come just before.
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = Event::FOCUS_LOST; break;
        case SDL_WINDOWEVENT_ENTER: out.kind = Event::POINTER_ENTERED; break;
        case SDL_WINDOWEVENT_MOVED: out.kind = Event::MOVED; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: out.kind = Event::RESIZED; break;
        default: break;
      }
      break;
    default: break;  // SDL_QUIT and the rest: a window's close request arrives above
  }
  take_event(out);
}

}  // namespace

void poll_events() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) take(e);
}

void wait_event(int timeout_ms) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Delay(10);
    return;
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms)) take(e);
}

}  // namespace platform::detail::sdl
