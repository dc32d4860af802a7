// Messages, input and time on SDL2: stands in for Win32 PeekMessageA,
// GetMessageA, TranslateMessage, DispatchMessageA, DefWindowProcA, SendMessageA,
// PostMessageA, PostQuitMessage, SetCapture, ReleaseCapture, GetCapture,
// GetCursorPos, SetCursorPos, GetForegroundWindow and GetTickCount.
// The queue is our own and bounded (message_queue.hpp); SDL events enter it
// only through take_sdl_event, which turns each into the Win32 messages a
// window would get (virtual-key codes, client positions, MK_ button flags).
#include <SDL2/SDL.h>

#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <utility>

#include "platform/message_queue.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace {

using detail::Window;
using detail::find_window;

struct State {
  detail::MessageQueue queue;
  bool quit_pending = false;
  std::int32_t quit_code = 0;
  HWND capture = 0;
  HWND foreground = 0;
  HWND hover = 0;          // window under the pointer, for its class cursor
  POINT cursor{0, 0};      // screen position where the driver cannot tell us
  std::uint32_t buttons = 0;  // SDL button mask from button events
  // Whether the SDL event just taken was a key-down of ours, and where the
  // characters it typed go: the new key-down message's entry, or null when
  // the key-down was folded into an earlier one (which has its characters).
  bool after_key = false;
  std::string* typing = nullptr;
  // The key-down PeekMessageA removed last and the characters it typed, for
  // TranslateMessage.
  MSG taken_key{};
  std::string taken_typed;
};

State& state() {
  static State s;
  return s;
}

POINT cursor_position() {
  State& s = state();
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0)) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
  }
  return s.cursor;
}

BOOL post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return state().queue.push_back(MSG{hwnd, message, wparam, lparam, GetTickCount(), cursor_position()}) ? TRUE
                                                                                                         : FALSE;
}

// Pointer moves coalesce: a move of the same window and buttons still waiting
// with nothing but moves and key repeats behind it takes the new position, so
// a fast drag costs one message, not dozens, even while a key repeats.
BOOL post_mouse_move(HWND hwnd, WPARAM flags, LPARAM position) {
  if (MSG* last = state().queue.trailing_move(); last && last->hwnd == hwnd && last->wParam == flags) {
    last->lParam = position;
    last->time = GetTickCount();
    last->pt = cursor_position();
    return TRUE;
  }
  return post(hwnd, WM_MOUSEMOVE, flags, position);
}

// Auto-repeat coalesces as on Win32: a repeated key-down behind an unhandled
// repeat of the same key (with at most pointer moves between) raises that
// message's repeat count (the low 16 bits of LPARAM) instead of queuing
// another. A held key thus cannot bury a later key (Escape) under dozens of
// repeats when frames are slow.
// Returns the new message's entry, or null when the key-down was folded into
// another one (or found no room).
detail::MessageQueue::Entry* post_key_down(HWND hwnd, UINT message, WPARAM vk, LPARAM bits, bool repeat) {
  detail::MessageQueue& queue = state().queue;
  if (MSG* last = repeat ? queue.trailing_repeat() : nullptr) {
    const auto count = static_cast<std::uint32_t>(last->lParam) & 0xFFFFu;
    if (last->message == message && last->hwnd == hwnd && last->wParam == vk && count < 0xFFFFu) {
      last->lParam = static_cast<LPARAM>((static_cast<std::uint32_t>(last->lParam) & ~0xFFFFu) | (count + 1));
      last->time = GetTickCount();
      return nullptr;
    }
  }
  if (!post(hwnd, message, vk, bits)) return nullptr;
  return &*std::prev(queue.end());
}

int vk_of(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + (sym - SDLK_F1);
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return VK_F1 + 12 + (sym - SDLK_F13);
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (sym - SDLK_KP_1);
  switch (sym) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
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
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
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

WPARAM mk_flags(std::uint32_t sdl_buttons) {
  WPARAM flags = 0;
  if (sdl_buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (sdl_buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (sdl_buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

HWND keyboard_target(std::uint32_t sdl_id) {
  HWND hwnd = detail::window_from_sdl_id(sdl_id);
  if (!hwnd) hwnd = find_window(state().foreground) ? state().foreground : 0;
  return hwnd;
}

// The window a pointer event at (x, y) of an SDL window's client area goes to
// (the capturing window, else the deepest child under it) and the position in
// that window's client area.
HWND pointer_target(std::uint32_t sdl_id, std::int32_t x, std::int32_t y, POINT* local) {
  State& s = state();
  const HWND top = detail::window_from_sdl_id(sdl_id);
  if (const Window* t = find_window(top)) s.cursor = POINT{detail::add32(t->x, x), detail::add32(t->y, y)};
  if (find_window(s.capture)) {
    // Captured: every move goes to the capturing window, even past its edges,
    // in its own client coordinates (negative to the left of and above it).
    const Window* c = find_window(detail::top_level_of(s.capture));
    const Window* t = find_window(top);
    const POINT origin = detail::client_origin_in_top(s.capture);
    std::int32_t sx = x, sy = y;
    using detail::add32, detail::sub32;
    if (c && t && c != t) sx = add32(sx, sub32(t->x, c->x)), sy = add32(sy, sub32(t->y, c->y));
    *local = POINT{sub32(sx, origin.x), sub32(sy, origin.y)};
    return s.capture;
  }
  if (!top) return 0;
  return detail::window_at(top, POINT{x, y}, local);
}

void track_hover(HWND hwnd) {
  State& s = state();
  if (hwnd && hwnd != s.hover) detail::show_class_cursor(hwnd);
  s.hover = hwnd;
}

LPARAM key_lparam(const SDL_KeyboardEvent& key, bool system) {
  std::uint32_t bits = 1u | ((static_cast<std::uint32_t>(key.keysym.scancode) & 0xFFu) << 16);
  if (system && (key.keysym.mod & KMOD_ALT)) bits |= 1u << 29;
  if (key.type == SDL_KEYUP) bits |= 3u << 30;
  else if (key.repeat) bits |= 1u << 30;
  return static_cast<LPARAM>(bits);
}

// The one place where SDL events become our messages.
void take_sdl_event(const SDL_Event& e) {
  State& s = state();
  std::string* const typing = std::exchange(s.typing, nullptr);
  const bool after_key = std::exchange(s.after_key, false);
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int vk = vk_of(e.key.keysym);
      const HWND hwnd = keyboard_target(e.key.windowID);
      if (!vk || !hwnd) break;
      // Keys typed with Alt held (and Alt itself, and F10) are system keys.
      const bool system = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU || vk == VK_F1 + 9;
      const bool down = e.type == SDL_KEYDOWN;
      const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      if (down) {
        s.after_key = true;
        if (detail::MessageQueue::Entry* entry =
                post_key_down(hwnd, message, vk, key_lparam(e.key, system), e.key.repeat != 0))
          s.typing = &entry->typed;
      } else
        post(hwnd, message, vk, key_lparam(e.key, system));
      break;
    }
    case SDL_TEXTINPUT: {
      // The driver sends what a key typed right after the key itself (after
      // the keyboard layout, dead keys and any input method): TranslateMessage
      // turns those characters into WM_CHAR. Text that no key of ours brought
      // (an input method's, a key without a virtual-key code) arrives as
      // characters of its own.
      const std::string typed = detail::utf8_to_cp1252(e.text.text);
      if (after_key) {
        if (typing) *typing = typed;
        break;
      }
      const HWND hwnd = keyboard_target(e.text.windowID);
      if (!hwnd) break;
      for (const char c : typed) post(hwnd, WM_CHAR, static_cast<unsigned char>(c), 1);
      break;
    }
    case SDL_MOUSEMOTION: {
      POINT local{0, 0};
      const HWND hwnd = pointer_target(e.motion.windowID, e.motion.x, e.motion.y, &local);
      if (!hwnd) break;
      track_hover(hwnd);
      post_mouse_move(hwnd, mk_flags(e.motion.state), MAKELPARAM(local.x, local.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const std::uint32_t mask = SDL_BUTTON(e.button.button);
      s.buttons = down ? (s.buttons | mask) : (s.buttons & ~mask);
      UINT message = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: break;
      }
      POINT local{0, 0};
      const HWND hwnd = pointer_target(e.button.windowID, e.button.x, e.button.y, &local);
      if (!message || !hwnd) break;
      post(hwnd, message, mk_flags(s.buttons), MAKELPARAM(local.x, local.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      const HWND hwnd = keyboard_target(e.wheel.windowID);
      if (!hwnd) break;
      const POINT p = cursor_position();
      // Notches away from the user are positive, whichever way the driver
      // counts them.
      const std::int32_t notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      const WPARAM delta = static_cast<WPARAM>(static_cast<std::uint32_t>(notches * WHEEL_DELTA) << 16);
      post(hwnd, WM_MOUSEWHEEL, delta | mk_flags(s.buttons), MAKELPARAM(p.x, p.y));
      break;
    }
    case SDL_WINDOWEVENT: {
      const HWND hwnd = detail::window_from_sdl_id(e.window.windowID);
      Window* w = find_window(hwnd);
      if (!w) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: post(hwnd, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: InvalidateRect(hwnd, nullptr, FALSE); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: s.foreground = hwnd; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys and buttons let go from now on are told to another window.
          // The loss is queued behind the input that came before it, so that
          // a press still waiting cannot be handled after it and stay down.
          // (SDL's own releases of the keys held come just before.)
          post(hwnd, WM_KILLFOCUS, 0, 0);
          if (s.foreground == hwnd) s.foreground = 0;  // another program's window now
          break;
        case SDL_WINDOWEVENT_ENTER: track_hover(hwnd); break;
        case SDL_WINDOWEVENT_MOVED:
          w->x = e.window.data1;
          w->y = e.window.data2;
          post(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          w->width = e.window.data1;
          w->height = e.window.data2;
          post(hwnd, WM_SIZE, 0, MAKELPARAM(w->width, w->height));
          InvalidateRect(hwnd, nullptr, FALSE);
          break;
        default: break;
      }
      break;
    }
    default:
      break;  // SDL_QUIT and the rest: a window's close request arrives above
  }
}

void pump_sdl_events() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) take_sdl_event(e);
}

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

}  // namespace

namespace detail {
void forget_window(HWND hwnd) {
  State& s = state();
  for (auto it = s.queue.begin(); it != s.queue.end();) it = it->msg.hwnd == hwnd ? s.queue.erase(it) : std::next(it);
  if (s.capture == hwnd) ReleaseCapture();
  if (s.foreground == hwnd) s.foreground = 0;
  if (s.hover == hwnd) s.hover = 0;
}
void set_foreground(HWND hwnd) { state().foreground = hwnd; }
std::size_t queued_messages() { return state().queue.size(); }
}  // namespace detail

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (!msg) return FALSE;
  pump_sdl_events();
  State& s = state();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!matches(it->msg, hwnd, filter_min, filter_max)) continue;
    *msg = it->msg;
    if (remove & PM_REMOVE) {
      if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
        s.taken_key = *msg;
        s.taken_typed = std::move(it->typed);
      }
      s.queue.erase(it);
    }
    return TRUE;
  }
  // WM_QUIT comes once nothing else is posted; WM_PAINT after that, and it stays
  // due until the window validates itself (BeginPaint or default processing).
  const MSG quit{0, WM_QUIT, s.quit_code, 0, GetTickCount(), cursor_position()};
  if (s.quit_pending && hwnd == 0 && matches(quit, 0, filter_min, filter_max)) {
    *msg = quit;
    if (remove & PM_REMOVE) s.quit_pending = false;
    return TRUE;
  }
  HWND due = 0;
  detail::window_table().for_each([&](std::uint32_t h, const Window& w) {
    if (!due && w.needs_paint && (w.style & WS_VISIBLE) && (hwnd == 0 || h == hwnd)) due = h;
  });
  const MSG paint{due, WM_PAINT, 0, 0, GetTickCount(), cursor_position()};
  if (due && matches(paint, hwnd, filter_min, filter_max)) {
    *msg = paint;
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (!msg) return -1;
  while (!PeekMessageA(msg, hwnd, filter_min, filter_max, PM_REMOVE)) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) {
      SDL_Delay(10);
      continue;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) take_sdl_event(e);
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// The character a key-down types when the driver sent no text for it (keys
// that type none, such as Escape, messages posted by the program, drivers
// without text input): from the virtual-key code and Shift and Caps Lock.
int character_of_key(int vk) {
  const SDL_Keymod mod = SDL_GetModState();
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if (vk >= 'A' && vk <= 'Z') return (shift != ((mod & KMOD_CAPS) != 0)) ? vk : vk + ('a' - 'A');
  if (vk >= '0' && vk <= '9' && !shift) return vk;
  if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) return vk;
  return 0;
}

bool same_message(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
         a.time == b.time;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  State& s = state();
  std::string typed;
  if (same_message(*msg, s.taken_key)) typed = s.taken_typed;
  if (typed.empty())
    if (const int ch = character_of_key(msg->wParam)) typed = static_cast<char>(ch);
  // The characters come next, before anything queued after the key, each
  // with the key's repeat count and flags.
  const UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  for (auto c = typed.rbegin(); c != typed.rend(); ++c)
    s.queue.push_front(MSG{msg->hwnd, message, static_cast<unsigned char>(*c), msg->lParam, msg->time, msg->pt});
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  Window* w = find_window(msg->hwnd);
  if (!w) return 0;  // thread messages such as WM_QUIT have no window
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = find_window(hwnd);
  if (!w) return 0;
  return w->proc(hwnd, msg, wparam, lparam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (hwnd != 0 && !find_window(hwnd)) return FALSE;
  if (msg == WM_MOUSEMOVE) return post_mouse_move(hwnd, wparam, lparam);
  return post(hwnd, msg, wparam, lparam);
}

void PostQuitMessage(std::int32_t exit_code) {
  state().quit_pending = true;
  state().quit_code = exit_code;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the top-level window to close.
      if (wparam == VK_F1 + 3) SendMessageA(detail::top_level_of(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_PAINT:
      if (Window* w = find_window(hwnd)) w->needs_paint = false;
      return 0;
    default:
      return 0;
  }
}

HWND SetCapture(HWND hwnd) {
  State& s = state();
  const HWND previous = s.capture;
  if (!find_window(hwnd)) return previous;
  s.capture = hwnd;
  // Where the driver supports it, pointer events keep coming outside the window.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_TRUE);
  return previous;
}

BOOL ReleaseCapture() {
  State& s = state();
  if (s.capture && SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
  s.capture = 0;
  return TRUE;
}

HWND GetCapture() { return find_window(state().capture) ? state().capture : 0; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = cursor_position();
  return TRUE;
}

BOOL SetCursorPos(std::int32_t x, std::int32_t y) {
  state().cursor = POINT{x, y};
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
  return TRUE;
}

HWND GetForegroundWindow() {
  State& s = state();
  if (!find_window(s.foreground)) {
    // The window shown last, or focused last, is gone: ask the driver which
    // of ours has the keyboard now, if any.
    s.foreground = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO))
      if (SDL_Window* focus = SDL_GetKeyboardFocus()) s.foreground = detail::window_from_sdl_id(SDL_GetWindowID(focus));
  }
  return s.foreground;
}

DWORD GetTickCount() {
  // Counted from system start, as Win32 counts: a run's first reading is not 0,
  // so the random generator seeded from it starts differently on every run.
  // Like Win32's, the 32-bit count wraps after about 49.7 days.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

}  // namespace platform
