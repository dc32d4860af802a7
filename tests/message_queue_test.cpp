// SPDX-License-Identifier: MIT
// The platform layer's message queue on SDL's display-free driver: SDL events
// pushed into SDL's own queue come out of PeekMessageA as the Win32 messages a
// window gets, the queue merges pointer moves and repeats and stays bounded
// without losing a release or a close request, and the close, quit and paint
// messages follow Win32's rules.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_queue.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace {

using namespace platform;

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Seen> seen;

LRESULT recording_procedure(HWND h, UINT m, WPARAM w, LPARAM l) {
  seen.push_back(Seen{h, m, w, l});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class MessageQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = recording_procedure;
      wc.lpszClassName = "QueueProbe";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    hwnd = CreateWindowExA(0, "QueueProbe", "probe", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0u);
    drain();
    seen.clear();
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    drain();
    ReleaseCapture();
  }
  // Empties the queue, painting included (the paint handler validates).
  static void drain() {
    MSG m;
    for (int i = 0; i < 100000 && PeekMessageA(&m, 0, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&m);
  }
  std::uint32_t sdl_id() const { return detail::sdl_window_id(hwnd); }

  void push_key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = sdl_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void push_motion(int x, int y, Uint32 buttons = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdl_id();
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void push_button(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = sdl_id();
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // All queued messages, removed, in order (without dispatching them).
  static std::vector<MSG> take_all() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_PAINT) {
        DispatchMessageA(&m);  // stays queued until validated
        continue;
      }
      out.push_back(m);
    }
    return out;
  }

  HWND hwnd = 0;
};

struct KeyCase {
  SDL_Keycode sym;
  int vk;
};

TEST_F(MessageQueue, KeysArriveWithTheirVirtualKeyCodes) {
  const KeyCase cases[] = {
      {SDLK_a, 'A'},
      {SDLK_s, 'S'},
      {SDLK_z, 'Z'},
      {SDLK_x, 'X'},
      {SDLK_0, '0'},
      {SDLK_9, '9'},
      {SDLK_ESCAPE, VK_ESCAPE},
      {SDLK_RETURN, VK_RETURN},
      {SDLK_SPACE, VK_SPACE},
      {SDLK_LEFT, VK_LEFT},
      {SDLK_UP, VK_UP},
      {SDLK_RIGHT, VK_RIGHT},
      {SDLK_DOWN, VK_DOWN},
      {SDLK_F1, VK_F1},
      {SDLK_F12, VK_F1 + 11},
      {SDLK_LSHIFT, VK_SHIFT},
      {SDLK_RCTRL, VK_CONTROL},
      {SDLK_KP_1, VK_NUMPAD0 + 1},
      {SDLK_TAB, VK_TAB},
  };
  for (const KeyCase& c : cases) {
    push_key(c.sym, true);
    push_key(c.sym, false);
    const std::vector<MSG> got = take_all();
    ASSERT_EQ(got.size(), 2u) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(got[0].message, WM_KEYDOWN) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(got[0].wParam, c.vk) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(got[0].hwnd, hwnd);
    EXPECT_EQ(got[1].message, WM_KEYUP) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(got[1].wParam, c.vk) << SDL_GetKeyName(c.sym);
    EXPECT_NE(got[1].lParam & (1 << 31), 0);  // transition bit of a release
  }
}

TEST_F(MessageQueue, AutoRepeatGivesRepeatedKeyDownsAndAltGivesSystemKeys) {
  push_key(SDLK_s, true);
  push_key(SDLK_s, true, KMOD_NONE, true);
  push_key(SDLK_a, true, KMOD_LALT);
  push_key(SDLK_a, false, KMOD_LALT);
  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(got[i].message, WM_KEYDOWN);
    EXPECT_EQ(got[i].wParam, 'S');
    EXPECT_EQ(got[i].lParam & 0xFFFF, 1);  // one keystroke each
  }
  EXPECT_EQ(got[0].lParam & (1 << 30), 0);  // first press: key was up
  EXPECT_NE(got[1].lParam & (1 << 30), 0);  // repeat: key was down
  EXPECT_EQ(got[2].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[2].wParam, 'A');
  EXPECT_EQ(got[3].message, WM_SYSKEYUP);
}

// A held key's repeats pile into the waiting repeat's count, as on Win32, so a
// key pressed after them is not buried behind one message per repeat.
TEST_F(MessageQueue, RepeatsWaitingInTheQueueMergeIntoOneMessageWithTheirCount) {
  push_key(SDLK_a, true);
  for (int i = 0; i < 40; ++i) push_key(SDLK_a, true, KMOD_NONE, true);
  push_key(SDLK_s, true, KMOD_NONE, true);  // another key's repeat stays its own message
  push_key(SDLK_a, true, KMOD_NONE, true);
  push_key(SDLK_a, false);
  push_key(SDLK_ESCAPE, true);
  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].wParam, 'A');
  EXPECT_EQ(got[0].lParam & 0xFFFF, 1);
  EXPECT_EQ(got[1].message, WM_KEYDOWN);
  EXPECT_EQ(got[1].wParam, 'A');
  EXPECT_EQ(got[1].lParam & 0xFFFF, 40);
  EXPECT_NE(got[1].lParam & (1 << 30), 0);
  EXPECT_EQ(got[2].wParam, 'S');
  EXPECT_EQ(got[3].wParam, 'A');
  EXPECT_EQ(got[3].lParam & 0xFFFF, 1);
  EXPECT_EQ(got[4].message, WM_KEYUP);
  EXPECT_EQ(got[5].wParam, VK_ESCAPE);
}

TEST_F(MessageQueue, PointerMessagesCarryClientPositionAndButtonFlags) {
  push_button(SDL_BUTTON_LEFT, true, 10, 20);
  push_motion(30, 40, SDL_BUTTON_LMASK);
  push_button(SDL_BUTTON_LEFT, false, 30, 40);
  push_button(SDL_BUTTON_RIGHT, true, 5, 6);
  push_button(SDL_BUTTON_RIGHT, false, 5, 6);
  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[0].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(10, 20));
  EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[1].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(LOWORD(got[1].lParam), 30);
  EXPECT_EQ(HIWORD(got[1].lParam), 40);
  EXPECT_EQ(got[2].message, WM_LBUTTONUP);
  EXPECT_EQ(got[2].wParam & MK_LBUTTON, 0);
  EXPECT_EQ(got[3].message, WM_RBUTTONDOWN);
  EXPECT_EQ(got[3].wParam & MK_RBUTTON, MK_RBUTTON);
  EXPECT_EQ(got[4].message, WM_RBUTTONUP);
}

TEST_F(MessageQueue, ConsecutiveMovesMergeIntoTheLatest) {
  push_motion(1, 1);
  push_motion(2, 2);
  push_motion(3, 3);
  push_key(SDLK_a, true);
  push_motion(4, 4);
  push_motion(5, 5);
  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[0].lParam, MAKELPARAM(3, 3));
  EXPECT_EQ(got[1].message, WM_KEYDOWN);  // a move never jumps over other input
  EXPECT_EQ(got[2].lParam, MAKELPARAM(5, 5));
}

TEST_F(MessageQueue, CapturedMovesPastTheEdgesArriveAsSignedPositions) {
  SetCapture(hwnd);
  EXPECT_EQ(GetCapture(), hwnd);
  push_motion(-5, -12, SDL_BUTTON_LMASK);
  std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, hwnd);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), -5);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), -12);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(MessageQueue, QueueIsBounded) {
  int posted = 0;
  while (posted < 20000 && PostMessageA(hwnd, WM_USER, posted, 0)) ++posted;
  EXPECT_EQ(posted, 10000);
  EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
  drain();
  EXPECT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
}

// A flood of input fills the queue past its bound: the release and the close
// request that follow must still arrive, in order, and the queue never holds
// more than its bound and its one reserved place used. Moves alternate with
// presses so that none merge.
TEST_F(MessageQueue, FullQueueMakesRoomForReleasesAndTheCloseRequest) {
  const std::size_t limit = detail::MESSAGE_QUEUE_LIMIT;
  std::size_t most = 0;
  auto pump_sdl = [&] {
    MSG m;
    PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE);  // moves SDL's events into ours
    most = std::max(most, detail::queued_messages());
  };
  const SDL_Keycode keys[] = {SDLK_a, SDLK_s, SDLK_z, SDLK_x};
  for (std::size_t i = 0; i < 2 * limit; ++i) {
    push_motion(static_cast<int>(i % 300), static_cast<int>(i % 200));
    push_key(keys[i % 4], true);
    if (i % 1000 == 999) pump_sdl();
  }
  pump_sdl();
  EXPECT_EQ(most, limit);
  push_key(SDLK_s, false);
  push_button(SDL_BUTTON_LEFT, false, 7, 8);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = sdl_id();
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  push_motion(9, 9);  // nothing left to push out: the newest move is lost
  pump_sdl();
  // The releases took the places of the two oldest presses, the close request
  // one of the places kept beyond the bound.
  EXPECT_EQ(most, limit + 1);

  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), limit + 1);
  const MSG* tail = &got[got.size() - 3];
  EXPECT_EQ(tail[0].message, WM_KEYUP);
  EXPECT_EQ(tail[0].wParam, 'S');
  EXPECT_EQ(tail[1].message, WM_LBUTTONUP);
  EXPECT_EQ(tail[1].lParam, MAKELPARAM(7, 8));
  EXPECT_EQ(tail[2].message, WM_CLOSE);
  // Every move gave way to the presses behind it; the presses kept their order.
  for (std::size_t i = 0; i + 3 < got.size(); ++i) {
    ASSERT_EQ(got[i].message, WM_KEYDOWN) << i;
    ASSERT_EQ(got[i].wParam, "ASZX"[(i + 2) % 4]) << i;
  }
}

// With room to spare nothing is pushed out; once full, the oldest move or
// repeat goes first, and a queue of nothing but presses refuses another press.
TEST_F(MessageQueue, FullQueuePushesOutTheOldestMoveOrRepeatFirst) {
  const std::size_t limit = detail::MESSAGE_QUEUE_LIMIT;
  ASSERT_TRUE(PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1)));
  ASSERT_TRUE(PostMessageA(hwnd, WM_KEYDOWN, 'A', static_cast<LPARAM>(0x40000001u)));  // a repeat
  for (std::size_t i = 2; i < limit; ++i) ASSERT_TRUE(PostMessageA(hwnd, WM_USER, i, 0)) << i;
  EXPECT_EQ(detail::queued_messages(), limit);
  EXPECT_TRUE(PostMessageA(hwnd, WM_USER, limit, 0));  // the move goes
  EXPECT_TRUE(PostMessageA(hwnd, WM_USER, limit + 1, 0));  // then the repeat
  EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));  // then nothing is left to go
  EXPECT_FALSE(PostMessageA(hwnd, WM_MOUSEMOVE, 0, 0));
  EXPECT_EQ(detail::queued_messages(), limit);
  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), limit);
  EXPECT_EQ(got.front().message, WM_USER);
  EXPECT_EQ(got.front().wParam, 2);
  EXPECT_EQ(got.back().wParam, limit + 1);
}

// What a full queue keeps when nothing replaceable is left to push out: each
// row fills it with FILL (the last of them LAST when given), then posts
// INCOMING and says whether it gets in and which message went for it.
struct FullQueueCase {
  const char* what;
  UINT fill;
  UINT last;  // 0: the last is one more FILL
  UINT incoming;
  bool taken;
  std::size_t gone;  // index among the FILL messages of the one pushed out; NONE for none
};
constexpr std::size_t NONE = ~std::size_t{0};

TEST_F(MessageQueue, FullQueueKeepsReleasesAndRequestsThatEndTheRun) {
  const std::size_t limit = detail::MESSAGE_QUEUE_LIMIT;
  const FullQueueCase cases[] = {
      {"close after releases", WM_KEYUP, 0, WM_CLOSE, true, NONE},
      {"focus loss after releases", WM_KEYUP, 0, WM_KILLFOCUS, true, NONE},
      {"destroy after presses", WM_KEYDOWN, 0, WM_DESTROY, true, NONE},
      {"release after releases", WM_KEYUP, 0, WM_KEYUP, false, NONE},
      {"press after presses", WM_KEYDOWN, 0, WM_KEYDOWN, false, NONE},
      {"release after presses and Escape's", WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, true, 0},
      {"button release after application messages", WM_USER, 0, WM_LBUTTONUP, true, 0},
  };
  for (const FullQueueCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i + 1 < limit; ++i)
      ASSERT_TRUE(PostMessageA(hwnd, c.fill, 'A', static_cast<LPARAM>(i)));
    const WPARAM last_key = c.last ? VK_ESCAPE : 'A';
    ASSERT_TRUE(PostMessageA(hwnd, c.last ? c.last : c.fill, last_key, static_cast<LPARAM>(limit - 1)));
    ASSERT_EQ(detail::queued_messages(), limit);
    EXPECT_EQ(PostMessageA(hwnd, c.incoming, 'A', static_cast<LPARAM>(limit)) != 0, c.taken);

    const std::vector<MSG> got = take_all();
    const std::size_t kept = limit - (c.gone == NONE ? 0 : 1);
    ASSERT_EQ(got.size(), kept + (c.taken ? 1 : 0));
    // The FILL messages in order, less the one pushed out, and the last one
    // (Escape's press where given) always among them.
    std::size_t expected = 0;
    for (std::size_t i = 0; i < kept; ++i, ++expected) {
      if (expected == c.gone) ++expected;
      ASSERT_EQ(got[i].lParam, static_cast<LPARAM>(expected)) << i;
    }
    EXPECT_EQ(got[kept - 1].wParam, last_key);
    if (c.taken) {
      EXPECT_EQ(got.back().message, c.incoming);
    }
  }
}

// The reserve beyond the limit is bounded too: requests to close fill it, and
// then even one of them finds no room.
TEST_F(MessageQueue, ReserveForRequestsIsBounded) {
  const std::size_t limit = detail::MESSAGE_QUEUE_LIMIT;
  for (std::size_t i = 0; i < limit; ++i) ASSERT_TRUE(PostMessageA(hwnd, WM_KEYUP, 'A', 0));
  for (std::size_t i = 0; i < detail::RESERVED_PLACES; ++i) ASSERT_TRUE(PostMessageA(hwnd, WM_CLOSE, 0, 0)) << i;
  EXPECT_FALSE(PostMessageA(hwnd, WM_CLOSE, 0, 0));
  EXPECT_EQ(detail::queued_messages(), limit + detail::RESERVED_PLACES);
  take_all();
}

// A held key repeating during a drag: its repeats and the moves fold into one
// message each, however long it goes on, and what follows is next in line.
TEST_F(MessageQueue, RepeatsAndMovesMergeAcrossEachOther) {
  push_key(SDLK_s, true);
  push_button(SDL_BUTTON_LEFT, true, 0, 0);
  for (int i = 1; i <= 500; ++i) {
    push_motion(i, 2 * i, SDL_BUTTON_LMASK);
    push_key(SDLK_s, true, KMOD_NONE, true);
  }
  push_key(SDLK_ESCAPE, true);
  const std::vector<MSG> got = take_all();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[2].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[2].lParam, MAKELPARAM(500, 1000));  // the latest position
  EXPECT_EQ(got[3].message, WM_KEYDOWN);
  EXPECT_EQ(got[3].wParam, 'S');
  EXPECT_EQ(got[3].lParam & 0xFFFF, 500);  // every repeat counted
  EXPECT_EQ(got[4].wParam, VK_ESCAPE);
}

TEST_F(MessageQueue, CloseRequestDestroysTheWindowThroughDefaultProcessing) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = sdl_id();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.hwnd, hwnd);
  seen.clear();
  DispatchMessageA(&m);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, WM_CLOSE);
  EXPECT_EQ(seen[1].msg, WM_DESTROY);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));  // harmless second destroy
}

TEST_F(MessageQueue, SystemCloseCommandAndAltF4CloseTheWindow) {
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  hwnd = CreateWindowExA(0, "QueueProbe", "probe", WS_POPUP | WS_VISIBLE, 0, 0, 32, 32, 0, 0, 0, nullptr);
  push_key(SDLK_F4, true, KMOD_LALT);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(MessageQueue, QuitComesAfterPostedMessagesAndGetMessageReportsIt) {
  PostQuitMessage(5);
  PostMessageA(hwnd, WM_USER, 1, 0);
  MSG m;
  EXPECT_TRUE(GetMessageA(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_FALSE(GetMessageA(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.hwnd, 0u);
  EXPECT_EQ(m.wParam, 5);
  EXPECT_EQ(DispatchMessageA(&m), 0);  // to no window
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueue, PaintStaysDueUntilValidated) {
  InvalidateRect(hwnd, nullptr, FALSE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));  // not validated yet
  EXPECT_EQ(m.message, WM_PAINT);
  DispatchMessageA(&m);  // BeginPaint validates
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, TranslateMessageQueuesTheCharacterNext) {
  push_key(SDLK_q, true);
  push_key(SDLK_w, true);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_TRUE(TranslateMessage(&m));
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(m.wParam, 'q');
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 'W');
}

// The characters a key-down types reach the window as WM_CHAR through
// TranslateMessage, from the driver's text (after the keyboard layout) where
// it sent one, else from the key itself.
struct TypedCase {
  const char* what;
  SDL_Keycode sym;
  const char* text;  // what the driver sent after the key; null: none
  std::vector<WPARAM> expected;  // the WM_CHARs, in order
};

class TypedCharacters : public MessageQueue, public ::testing::WithParamInterface<TypedCase> {
 protected:
  void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdl_id();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

TEST_P(TypedCharacters, TranslateMessageHandsThemOnBeforeTheNextKey) {
  const TypedCase& c = GetParam();
  push_key(c.sym, true);
  if (c.text) push_text(c.text);
  push_key(SDLK_z, true);  // the next key waits behind the characters
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  ASSERT_EQ(m.message, WM_KEYDOWN);
  const LPARAM key_bits = m.lParam;
  EXPECT_TRUE(TranslateMessage(&m));
  std::vector<WPARAM> chars;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE) && m.message == WM_CHAR) {
    EXPECT_EQ(m.lParam, key_bits) << "a character carries its key's flags";
    chars.push_back(m.wParam);
  }
  EXPECT_EQ(chars, c.expected);
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 'Z');
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedCharacters,
                         ::testing::Values(TypedCase{"letter", SDLK_q, "q", {'q'}},
                                           // The layout decides: the key named Q types "a" on this one.
                                           TypedCase{"layout", SDLK_q, "a", {'a'}},
                                           // Windows-1252 bytes for what the layout types, '?' beyond them.
                                           TypedCase{"accented", SDLK_e, "\xC3\xA8", {0xE8}},
                                           TypedCase{"euro", SDLK_e, "\xE2\x82\xAC", {0x80}},
                                           TypedCase{"beyond", SDLK_e, "\xE2\x86\x92", {'?'}},
                                           TypedCase{"dead_key_then_letter",
                                                     SDLK_a,
                                                     "\xC2\xB4"
                                                     "a",
                                                     {0xB4, 'a'}},
                                           // No text from the driver: from the key.
                                           TypedCase{"no_text", SDLK_w, nullptr, {'w'}},
                                           TypedCase{"escape", SDLK_ESCAPE, nullptr, {VK_ESCAPE}},
                                           TypedCase{"arrow", SDLK_LEFT, nullptr, {}}),
                         [](const ::testing::TestParamInfo<TypedCase>& info) {
                           return std::string(info.param.what);
                         });

TEST_F(MessageQueue, TextWithoutAKeyArrivesAsCharacters) {
  // An input method's text, or a key without a virtual-key code: characters
  // of their own, after what was queued before them.
  push_key(SDLK_q, true);
  push_key(SDLK_q, false);
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = sdl_id();
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "\xC3\xB9!");
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const MSG& m : take_all()) got.emplace_back(m.message, m.wParam);
  const std::vector<std::pair<UINT, WPARAM>> want{
      {WM_KEYDOWN, 'Q'}, {WM_KEYUP, 'Q'}, {WM_CHAR, 0xF9}, {WM_CHAR, '!'}};
  EXPECT_EQ(got, want);
}

TEST_F(MessageQueue, AHeldKeyTypesOnceForItsFoldedRepeats) {
  // Repeats fold into one key-down with a count; like Win32 it types one
  // character carrying that count, not one per repeat.
  for (int i = 0; i < 4; ++i) {
    push_key(SDLK_q, true, KMOD_NONE, i > 0);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdl_id();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "q");
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));  // the first press
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));  // the repeats, folded
  ASSERT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.lParam & 0xFFFF, 3);
  TranslateMessage(&m);
  const std::vector<MSG> rest = take_all();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].message, WM_CHAR);
  EXPECT_EQ(rest[0].wParam, 'q');
  EXPECT_EQ(rest[0].lParam & 0xFFFF, 3);
}

// The wheel: WM_MOUSEWHEEL (0x020A) to the window with the keyboard, the
// notches as signed multiples of WHEEL_DELTA in the high word of WPARAM (away
// from the user positive, whichever way the driver counts), the pointer's
// screen position in LPARAM.
TEST_F(MessageQueue, WheelNotchesArriveAsMultiplesOfWheelDelta) {
  struct Case {
    Sint32 y;
    Uint32 direction;
    std::int32_t delta;
  };
  for (const Case c : {Case{1, SDL_MOUSEWHEEL_NORMAL, 120}, Case{-1, SDL_MOUSEWHEEL_NORMAL, -120},
                       Case{3, SDL_MOUSEWHEEL_NORMAL, 360}, Case{2, SDL_MOUSEWHEEL_FLIPPED, -240}}) {
    SCOPED_TRACE(c.y);
    SetCursorPos(40, 30);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdl_id();
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    const std::vector<MSG> got = take_all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(WM_MOUSEWHEEL, 0x020Au);
    EXPECT_EQ(got[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(got[0].hwnd, hwnd);
    EXPECT_EQ(static_cast<std::int16_t>(HIWORD(got[0].wParam)), c.delta);
    EXPECT_EQ(c.delta % WHEEL_DELTA, 0);
    EXPECT_EQ(LOWORD(got[0].wParam), 0);  // no button or modifier held
    EXPECT_EQ(got[0].lParam, MAKELPARAM(40, 30));
  }
}

TEST(WindowsText, Cp1252BecomesUtf8) {
  EXPECT_EQ(detail::cp1252_to_utf8("non \xE8 stata"), "non \xC3\xA8 stata");
  EXPECT_EQ(detail::cp1252_to_utf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(detail::cp1252_to_utf8("Video!"), "Video!");
}

}  // namespace
