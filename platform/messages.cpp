// SPDX-License-Identifier: MIT
// Messages, input and time: stands in for Win32 PeekMessageA, GetMessageA,
// TranslateMessage, DispatchMessageA, DefWindowProcA, SendMessageA,
// PostMessageA, PostQuitMessage, SetCapture, ReleaseCapture, GetCapture,
// GetCursorPos, SetCursorPos, GetForegroundWindow and GetTickCount.
// The queue is our own and bounded (message_queue.hpp); the backend's events
// (backend.hpp) enter it only through take_event, which turns each into the
// Win32 messages a window would get (client positions, MK_ button flags,
// repeat counts, key flags).
#include <ctime>
#include <iterator>
#include <string>
#include <utility>

#include "platform/backend.hpp"
#include "platform/message_queue.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace {

using detail::backend;
using detail::Event;
using detail::find_window;
using detail::Window;

struct State {
  detail::MessageQueue queue;
  bool quit_pending = false;
  std::int32_t quit_code = 0;
  HWND capture = 0;
  HWND foreground = 0;
  HWND hover = 0;  // window under the pointer, for its class cursor
  POINT cursor{0, 0};  // screen position where the backend cannot tell us
  std::uint32_t buttons = 0;  // MK_ flags of the buttons held, from button events
  // Whether the event just taken was a key-down of ours, and where the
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
  POINT p{0, 0};
  return backend().pointer_position(&p) ? p : state().cursor;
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

WPARAM mk_flags(std::uint32_t buttons) {
  WPARAM flags = buttons & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  const std::uint32_t held = backend().modifiers();
  if (held & detail::MODIFIER_SHIFT) flags |= MK_SHIFT;
  if (held & detail::MODIFIER_CONTROL) flags |= MK_CONTROL;
  return flags;
}

HWND keyboard_target(detail::BackendWindow* native) {
  HWND hwnd = detail::window_from_native(native);
  if (!hwnd) hwnd = find_window(state().foreground) ? state().foreground : 0;
  return hwnd;
}

// The window a pointer event at (x, y) of a backend window's client area goes to
// (the capturing window, else the deepest child under it) and the position in
// that window's client area.
HWND pointer_target(detail::BackendWindow* native, std::int32_t x, std::int32_t y, POINT* local) {
  State& s = state();
  const HWND top = detail::window_from_native(native);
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

LPARAM key_lparam(const Event& key, bool system) {
  std::uint32_t bits = 1u | ((key.scancode & 0xFFu) << 16);
  if (system && key.alt) bits |= 1u << 29;
  if (key.kind == Event::KEY_UP)
    bits |= 3u << 30;
  else if (key.repeat)
    bits |= 1u << 30;
  return static_cast<LPARAM>(bits);
}

}  // namespace

namespace detail {

// The one place where the backend's events become our messages.
void take_event(const Event& e) {
  State& s = state();
  std::string* const typing = std::exchange(s.typing, nullptr);
  const bool after_key = std::exchange(s.after_key, false);
  switch (e.kind) {
    case Event::KEY_DOWN:
    case Event::KEY_UP: {
      const int vk = e.vk;
      const HWND hwnd = keyboard_target(e.window);
      if (!vk || !hwnd) break;
      // Keys typed with Alt held (and Alt itself, and F10) are system keys.
      const bool system = e.alt || vk == VK_MENU || vk == VK_F1 + 9;
      const bool down = e.kind == Event::KEY_DOWN;
      const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      if (down) {
        s.after_key = true;
        if (detail::MessageQueue::Entry* entry = post_key_down(hwnd, message, vk, key_lparam(e, system), e.repeat))
          s.typing = &entry->typed;
      } else
        post(hwnd, message, vk, key_lparam(e, system));
      break;
    }
    case Event::TEXT: {
      // The driver sends what a key typed right after the key itself (after
      // the keyboard layout, dead keys and any input method): TranslateMessage
      // turns those characters into WM_CHAR. Text that no key of ours brought
      // (an input method's, a key without a virtual-key code) arrives as
      // characters of its own.
      const std::string typed = detail::utf8_to_cp1252(e.text);
      if (after_key) {
        if (typing) *typing = typed;
        break;
      }
      const HWND hwnd = keyboard_target(e.window);
      if (!hwnd) break;
      for (const char c : typed) post(hwnd, WM_CHAR, static_cast<unsigned char>(c), 1);
      break;
    }
    case Event::POINTER_MOVE: {
      POINT local{0, 0};
      const HWND hwnd = pointer_target(e.window, e.x, e.y, &local);
      if (!hwnd) break;
      track_hover(hwnd);
      post_mouse_move(hwnd, mk_flags(e.buttons), MAKELPARAM(local.x, local.y));
      break;
    }
    case Event::BUTTON_DOWN:
    case Event::BUTTON_UP: {
      const bool down = e.kind == Event::BUTTON_DOWN;
      s.buttons = down ? (s.buttons | e.button) : (s.buttons & ~e.button);
      UINT message = 0;
      switch (e.button) {
        case MK_LBUTTON: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case MK_RBUTTON: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case MK_MBUTTON: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: break;
      }
      POINT local{0, 0};
      const HWND hwnd = pointer_target(e.window, e.x, e.y, &local);
      if (!message || !hwnd) break;
      post(hwnd, message, mk_flags(s.buttons), MAKELPARAM(local.x, local.y));
      break;
    }
    case Event::WHEEL: {
      const HWND hwnd = keyboard_target(e.window);
      if (!hwnd) break;
      const POINT p = cursor_position();
      const WPARAM delta = static_cast<WPARAM>(static_cast<std::uint32_t>(e.notches * WHEEL_DELTA) << 16);
      post(hwnd, WM_MOUSEWHEEL, delta | mk_flags(s.buttons), MAKELPARAM(p.x, p.y));
      break;
    }
    case Event::CLOSE:
    case Event::EXPOSED:
    case Event::FOCUS_GAINED:
    case Event::FOCUS_LOST:
    case Event::POINTER_ENTERED:
    case Event::MOVED:
    case Event::RESIZED: {
      const HWND hwnd = detail::window_from_native(e.window);
      Window* w = find_window(hwnd);
      if (!w) break;
      switch (e.kind) {
        case Event::CLOSE: post(hwnd, WM_CLOSE, 0, 0); break;
        case Event::EXPOSED: InvalidateRect(hwnd, nullptr, FALSE); break;
        case Event::FOCUS_GAINED: s.foreground = hwnd; break;
        case Event::FOCUS_LOST:
          // Keys and buttons let go from now on are told to another window.
          // The loss is queued behind the input that came before it, so that
          // a press still waiting cannot be handled after it and stay down.
          // (The backend's own releases of the keys held come just before.)
          post(hwnd, WM_KILLFOCUS, 0, 0);
          if (s.foreground == hwnd) s.foreground = 0;  // another program's window now
          break;
        case Event::POINTER_ENTERED: track_hover(hwnd); break;
        case Event::MOVED:
          w->x = e.x;
          w->y = e.y;
          post(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
          break;
        case Event::RESIZED:
          w->width = e.x;
          w->height = e.y;
          post(hwnd, WM_SIZE, 0, MAKELPARAM(w->width, w->height));
          InvalidateRect(hwnd, nullptr, FALSE);
          break;
        default: break;
      }
      break;
    }
    case Event::OTHER: break;  // a quit request and the rest: a window's close request arrives above
  }
}

}  // namespace detail

namespace {

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

}  // namespace

namespace detail {
void forget_window(HWND hwnd) {
  State& s = state();
  for (auto it = s.queue.begin(); it != s.queue.end();)
    it = it->msg.hwnd == hwnd ? s.queue.erase(it) : std::next(it);
  if (s.capture == hwnd) ReleaseCapture();
  if (s.foreground == hwnd) s.foreground = 0;
  if (s.hover == hwnd) s.hover = 0;
}
void set_foreground(HWND hwnd) { state().foreground = hwnd; }
std::size_t queued_messages() { return state().queue.size(); }
}  // namespace detail

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (!msg) return FALSE;
  backend().poll_events();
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
  while (!PeekMessageA(msg, hwnd, filter_min, filter_max, PM_REMOVE)) backend().wait_event(100);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// The character a key-down types when the driver sent no text for it (keys
// that type none, such as Escape, messages posted by the program, drivers
// without text input): from the virtual-key code and Shift and Caps Lock.
int character_of_key(int vk) {
  const std::uint32_t held = backend().modifiers();
  const bool shift = (held & detail::MODIFIER_SHIFT) != 0;
  if (vk >= 'A' && vk <= 'Z') return (shift != ((held & detail::MODIFIER_CAPS_LOCK) != 0)) ? vk : vk + ('a' - 'A');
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
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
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
    default: return 0;
  }
}

HWND SetCapture(HWND hwnd) {
  State& s = state();
  const HWND previous = s.capture;
  if (!find_window(hwnd)) return previous;
  s.capture = hwnd;
  // Where the system supports it, pointer events keep coming outside the window.
  backend().capture_pointer(true);
  return previous;
}

BOOL ReleaseCapture() {
  State& s = state();
  if (s.capture) backend().capture_pointer(false);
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
  backend().warp_pointer(x, y);
  return TRUE;
}

HWND GetForegroundWindow() {
  State& s = state();
  if (!find_window(s.foreground)) {
    // The window shown last, or focused last, is gone: ask the driver which
    // of ours has the keyboard now, if any.
    s.foreground = 0;
    if (detail::BackendWindow* focus = backend().keyboard_focus()) s.foreground = detail::window_from_native(focus);
  }
  return s.foreground;
}

DWORD GetTickCount() {
  // Counted from system start, as Win32 counts: a run's first reading is not 0,
  // so the random generator seeded from it starts differently on every run.
  // Like Win32's, the 32-bit count wraps after about 49.7 days.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

}  // namespace platform
