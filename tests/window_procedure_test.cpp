// SPDX-License-Identifier: MIT
// The GL window's procedure driven two ways: through the real queue (SDL
// events pushed on the display-free driver, handed over by SETGLMSG) and by
// direct dispatch. Covers ACTIVE, Escape, the key table, the mouse model with
// signed positions and its rounding, free mouse-look, capture, releases with
// Alt held and the focus loss (nothing stays held), the status-bar
// update on the default path, SETGLMSG's one-message rule, SETGLMOUSEMOVE's
// layouts as GL sees them, and the FPS title step.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"
#include "support/gl_context.hpp"

namespace {

using namespace framework;
using namespace platform;

void reset_input_state() {
  for (auto& k : SETKEY) k = 0;
  LEFTMOUSEDOWN = RIGHTMOUSEDOWN = MOUSEFREE = false;
  XCOORD = YCOORD = ZCOORD = 0;
  MPOS = POINT{0, 0};
  MSPEED = 0;
  XROT = YROT = DEPTH = 0.0f;
  VIEWFPS = false;
  FPSCOUNT = 0;
  FORCEFPS = 1;
  ADDFORCEFPS = 0;
  SHOWMENUBAR = false;
  CREATEMOUSEMENU = nullptr;
  GETINPUTCOMMAND = nullptr;
  HSTATUS = 0;
}

class WindowProcedure : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    reset_input_state();
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(0, "GLWindow", &existing)) {
      ASSERT_TRUE(WINDOWREGISTER());
    }
    FULLSCREEN = false;
    WIDTH = 800;
    HEIGHT = 600;
    ACTIVE = false;
    HWINDOW = WINDOWCREATE("probe");
    ASSERT_NE(HWINDOW, 0u);
    drain();
  }
  void TearDown() override {
    DestroyWindow(HWINDOW);
    drain();
    ReleaseCapture();
    testsupport::ensure_gl_context();
  }
  static void drain() {
    MSG m;
    for (int i = 0; i < 100000 && PeekMessageA(&m, 0, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&m);
  }
  // Hands every queued message to the procedure, one SETGLMSG at a time.
  static int pump() {
    int calls = 0;
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE) && calls < 1000) {
      SETGLMSG();
      ++calls;
    }
    return calls;
  }
  void push_key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = detail::sdl_window_id(HWINDOW);
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void push_button(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = detail::sdl_window_id(HWINDOW);
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void push_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = detail::sdl_window_id(HWINDOW);
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  LRESULT send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return GLWNDPROC(HWINDOW, msg, w, l); }
};

TEST_F(WindowProcedure, ActiveFollowsCreateAndDestroy) {
  EXPECT_TRUE(ACTIVE);  // set by WM_CREATE during WINDOWCREATE
  EXPECT_TRUE(DestroyWindow(HWINDOW));
  EXPECT_FALSE(ACTIVE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);  // WM_DESTROY posts the quit
}

TEST_F(WindowProcedure, EscapeEndsTheLoopWithoutDestroyingOrRecordingTheKey) {
  MOUSEFREE = true;
  push_key(SDLK_ESCAPE, true);
  SETGLMSG();
  EXPECT_FALSE(ACTIVE);
  EXPECT_TRUE(IsWindow(HWINDOW));  // only WM_DESTROY's case ran
  EXPECT_EQ(SETKEY[VK_ESCAPE], 0);
  EXPECT_TRUE(MOUSEFREE);
  push_key(SDLK_ESCAPE, false);
  pump();
  EXPECT_EQ(SETKEY[VK_ESCAPE], 0);
  EXPECT_FALSE(MOUSEFREE);  // any key release clears it
}

TEST_F(WindowProcedure, KeyTableFollowsKeysThroughTheQueue) {
  const std::array<std::pair<SDL_Keycode, char>, 5> keys{
      {{SDLK_a, 'A'}, {SDLK_s, 'S'}, {SDLK_z, 'Z'}, {SDLK_x, 'X'}, {SDLK_SPACE, ' '}}};
  for (auto [sym, key] : keys) push_key(sym, true);
  pump();
  for (auto [sym, key] : keys) {
    EXPECT_EQ(SETKEY[static_cast<unsigned char>(key)], -1) << key;  // all 32 bits set
    EXPECT_TRUE(SETGLKEY(key)) << key;
  }
  EXPECT_FALSE(SETGLKEY('a'));  // 0x61 is numeric-keypad 1, not A
  push_key(SDLK_s, false);
  pump();
  EXPECT_FALSE(SETGLKEY('S'));
  EXPECT_TRUE(SETGLKEY('A'));
}

// Nothing stays held once the window has lost the keyboard focus, or once a
// key comes up with Alt held: the frame would otherwise act on the key, or
// drag the view, every frame until the user happened to press it again here.
// Each case holds S and both buttons (a drag under capture) through the real
// queue, then lets SDL report what a user's hands and the window system do.
TEST_F(WindowProcedure, NothingStaysHeldPastAFocusLossOrAnAltRelease) {
  const std::uint32_t id = detail::sdl_window_id(HWINDOW);
  auto add = [](SDL_Event e) { ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1); };
  auto key = [&](SDL_Keycode sym, bool down, Uint16 mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    add(e);
  };
  auto focus_lost = [&] {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    add(e);
  };
  struct Case {
    const char* what;
    bool keeps_buttons;  // only the keyboard let go: the drag goes on
    void (*events)(decltype(key)&, decltype(focus_lost)&);
  };
  const Case cases[] = {
      {"focus lost, SDL releasing the key it held first", false,
       [](auto& k, auto& f) { k(SDLK_s, false, KMOD_NONE), f(); }},
      {"focus lost with no release at all", false, [](auto&, auto& f) { f(); }},
      {"Alt pressed, S released with Alt held", true,
       [](auto& k, auto&) { k(SDLK_LALT, true, KMOD_LALT), k(SDLK_s, false, KMOD_LALT); }},
      {"Alt pressed, then the focus goes (Alt+Tab), SDL releasing S and Alt", false,
       [](auto& k, auto& f) {
         k(SDLK_LALT, true, KMOD_LALT), k(SDLK_s, false, KMOD_LALT), k(SDLK_LALT, false, KMOD_NONE), f();
       }},
  };
  SETGLMOUSEMOVE(GL_M0, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    key(SDLK_s, true, KMOD_NONE);
    push_button(SDL_BUTTON_LEFT, true, 100, 100);
    push_button(SDL_BUTTON_RIGHT, true, 100, 100);
    // The loss comes while the presses still wait in the queue: they are
    // handled first, and still come up.
    c.events(key, focus_lost);
    EXPECT_GT(pump(), 3);
    EXPECT_FALSE(SETGLKEY('S'));
    EXPECT_EQ(SETKEY[VK_MENU], 0);  // Alt itself is a system key, never recorded
    EXPECT_EQ(LEFTMOUSEDOWN, c.keeps_buttons);
    EXPECT_EQ(RIGHTMOUSEDOWN, c.keeps_buttons);
    EXPECT_EQ(GetCapture(), c.keeps_buttons ? HWINDOW : 0u);
    // A pointer move after the loss turns and moves nothing.
    const float xrot = XROT, depth = DEPTH;
    if (!c.keeps_buttons) {
      push_motion(300, 400);
      pump();
      EXPECT_EQ(XROT, xrot);
      EXPECT_EQ(DEPTH, depth);
    }
    push_button(SDL_BUTTON_LEFT, false, 100, 100);
    push_button(SDL_BUTTON_RIGHT, false, 100, 100);
    pump();
    // Pressed again in the window, S goes down and comes up as ever.
    key(SDLK_s, true, KMOD_NONE);
    pump();
    EXPECT_TRUE(SETGLKEY('S'));
    key(SDLK_s, false, KMOD_NONE);
    pump();
    EXPECT_FALSE(SETGLKEY('S'));
  }
}

// The focus loss clears the whole key table, the two buttons and their drag
// origins, and the capture, and then takes the default path.
TEST_F(WindowProcedure, FocusLossReleasesEveryKeyAndButtonDirectly) {
  for (WPARAM vk : {WPARAM{'A'}, WPARAM{'S'}, WPARAM{'Z'}, WPARAM{'X'}, WPARAM{VK_SPACE}, WPARAM{VK_LEFT}})
    send(WM_KEYDOWN, vk);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 50));
  send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(40, 60));
  ASSERT_EQ(GetCapture(), HWINDOW);
  send(WM_KILLFOCUS, 0, 0);
  for (std::size_t vk = 0; vk <= 500; ++vk) ASSERT_EQ(SETKEY[vk], 0) << "key " << vk;
  EXPECT_FALSE(LEFTMOUSEDOWN);
  EXPECT_FALSE(RIGHTMOUSEDOWN);
  EXPECT_EQ(XCOORD, 0);
  EXPECT_EQ(YCOORD, 0);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_TRUE(ACTIVE);
  EXPECT_TRUE(IsWindow(HWINDOW));
}

// A release with Alt held records the release as a plain one does; a press
// with Alt held is still not recorded.
TEST_F(WindowProcedure, SystemKeyReleaseClearsTheKeyButSystemPressSetsNothing) {
  MOUSEFREE = true;
  send(WM_KEYDOWN, 'S');
  send(WM_SYSKEYUP, 'S', static_cast<LPARAM>(0xE0000001u));
  EXPECT_FALSE(SETGLKEY('S'));
  EXPECT_FALSE(MOUSEFREE);  // as any key release
  send(WM_SYSKEYDOWN, 'S', static_cast<LPARAM>(0x20000001u));
  EXPECT_FALSE(SETGLKEY('S'));
}

TEST_F(WindowProcedure, LowerCaseAsksForAnotherKey) {
  send(WM_KEYDOWN, VK_NUMPAD0 + 1);
  EXPECT_TRUE(SETGLKEY('a'));
  EXPECT_FALSE(SETGLKEY('A'));
}

TEST_F(WindowProcedure, KeysWithAltAreNotRecorded) {
  push_key(SDLK_a, true, KMOD_LALT);
  push_key(SDLK_LALT, true, KMOD_LALT);
  pump();
  EXPECT_FALSE(SETGLKEY('A'));
  EXPECT_EQ(SETKEY[VK_MENU], 0);
  EXPECT_TRUE(ACTIVE);
}

TEST_F(WindowProcedure, MouseMovesChangeNothingBeforeTheFirstSetglmousemove) {
  EXPECT_EQ(MSPEED, 0);
  push_button(SDL_BUTTON_LEFT, true, 100, 100);
  push_motion(150, 170);
  push_button(SDL_BUTTON_RIGHT, true, 150, 170);
  push_motion(150, 300);
  pump();
  EXPECT_EQ(XROT, 0.0f);
  EXPECT_EQ(YROT, 0.0f);
  EXPECT_EQ(DEPTH, 0.0f);
}

TEST_F(WindowProcedure, LeftDragTurnsOneDegreePerPixelAtSpeedTwo) {
  SETGLMOUSEMOVE(GL_M0, 2);
  push_button(SDL_BUTTON_LEFT, true, 100, 100);
  pump();
  EXPECT_TRUE(LEFTMOUSEDOWN);
  EXPECT_EQ(GetCapture(), HWINDOW);
  EXPECT_EQ(XCOORD, 100);
  EXPECT_EQ(YCOORD, 100);
  push_motion(130, 80);
  pump();
  EXPECT_FLOAT_EQ(XROT, -20.0f);  // vertical movement: first axis
  EXPECT_FLOAT_EQ(YROT, 30.0f);  // horizontal movement: second axis
  // Odd pixel counts: (1/2) * 2 is still one degree.
  push_motion(131, 81);
  pump();
  EXPECT_FLOAT_EQ(XROT, -19.0f);
  EXPECT_FLOAT_EQ(YROT, 31.0f);
  push_button(SDL_BUTTON_LEFT, false, 131, 81);
  pump();
  EXPECT_FALSE(LEFTMOUSEDOWN);
  EXPECT_EQ(XCOORD, 0);
  EXPECT_EQ(YCOORD, 0);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(WindowProcedure, RightDragMovesPointTwoUnitsPerPixelAtSpeedTwo) {
  SETGLMOUSEMOVE(GL_M0, 2);
  push_button(SDL_BUTTON_RIGHT, true, 10, 50);
  pump();
  EXPECT_EQ(ZCOORD, 50);
  push_motion(10, 60);  // down: nearer
  pump();
  EXPECT_FLOAT_EQ(DEPTH, -2.0f);
  push_motion(10, 40);  // up: farther
  pump();
  EXPECT_FLOAT_EQ(DEPTH, 2.0f);
  MOUSEFREE = true;  // free mouse-look switches the depth drag off
  send(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(10, 90));
  EXPECT_FLOAT_EQ(DEPTH, 2.0f);
}

TEST_F(WindowProcedure, CapturedDragPastTheEdgesUsesSignedPositions) {
  SETGLMOUSEMOVE(GL_M0, 2);
  push_button(SDL_BUTTON_LEFT, true, 3, 4);
  push_motion(-7, -6);  // left of and above the client area, still captured
  pump();
  EXPECT_FLOAT_EQ(XROT, -10.0f);
  EXPECT_FLOAT_EQ(YROT, -10.0f);
  // The same through direct dispatch with the 16-bit words Win32 would send.
  send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-8, -6));
  EXPECT_FLOAT_EQ(YROT, -11.0f);
  send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 2));
  send(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(0, -3));
  EXPECT_FLOAT_EQ(DEPTH, 1.0f);  // -(-5 / 10) * 2, not a jump of thousands
}

TEST_F(WindowProcedure, DragSumsAreWorkedInExtendedPrecisionAndRoundedOnce) {
  // Chosen so that working in 32-bit or 64-bit floats would give another
  // stored value: a float sum gives -51954.336 and 8400772, a double one
  // -51954.328 for the depth.
  SETGLMOUSEMOVE(-1, 1000);  // no layout: only the speed is taken
  send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 0));
  DEPTH = 12345.67f;
  send(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(0, 643));
  EXPECT_EQ(DEPTH, -0x1.95e4aap+15f);  // 12345.67 - 64.3 * 1000, rounded once
  send(WM_RBUTTONUP, 0, MAKELPARAM(0, 643));

  SETGLMOUSEMOVE(-1, 12345);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
  YROT = 0.1f;
  send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1361, 0));
  EXPECT_EQ(YROT, 8400773.0f);  // 0.1 + 680.5 * 12345
  EXPECT_EQ(XROT, 0.0f);
}

TEST_F(WindowProcedure, DefaultPathUpdatesTheStatusBarOnlyWhenWparamIsZero) {
  static int paints = 0;
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m != WM_PAINT) return DefWindowProcA(h, m, w, l);
      ++paints;
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    };
    wc.lpszClassName = "StatusProbe";
    return RegisterClassA(&wc);
  }();
  ASSERT_NE(atom, 0);
  HSTATUS = CreateWindowExA(0, "StatusProbe", "", WS_CHILD | WS_VISIBLE, 0, 580, 800, 20, HWINDOW, 0, 0, nullptr);
  ASSERT_NE(HSTATUS, 0u);
  struct Case {
    UINT message;
    WPARAM wparam;
    bool updates;
  };
  const Case cases[] = {
      {WM_SIZE, 0, true},          {WM_SIZE, 1, false},
      {WM_MOUSEMOVE, 0, true},     {WM_MOUSEMOVE, MK_SHIFT, false},
      {WM_TIMER, 0, true},         {WM_CONTEXTMENU, 0, true},
      {WM_KEYUP, 0, true},         {WM_KEYDOWN, 'A', false},
      {WM_SYSKEYDOWN, 'A', false}, {WM_COMMAND, 0, false},
      {WM_CREATE, 0, false},       {WM_PAINT, 0, true},
  };
  for (const Case& c : cases) {
    InvalidateRect(HSTATUS, nullptr, FALSE);
    paints = 0;
    send(c.message, c.wparam, 0);
    EXPECT_EQ(paints, c.updates ? 1 : 0) << "message 0x" << std::hex << c.message << " wparam " << c.wparam;
  }
  DestroyWindow(HSTATUS);
  HSTATUS = 0;
}

TEST_F(WindowProcedure, ReleasingOneButtonReleasesCaptureButKeepsTheOtherDrag) {
  SETGLMOUSEMOVE(GL_M0, 2);
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), HWINDOW);
  send(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_TRUE(RIGHTMOUSEDOWN);
  send(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(10, 20));
  EXPECT_FLOAT_EQ(DEPTH, -2.0f);
}

TEST_F(WindowProcedure, DirectDispatchTable) {
  // Handled and answered 0 like every message; what counts is what they do.
  send(WM_COMMAND, 1, 0);
  send(WM_PAINT);
  send(WM_SIZE, 0, MAKELPARAM(800, 600));
  send(WM_TIMER, FPS_TIMER, 0);  // FPS title off: nothing
  char title[128] = {};
  GetWindowTextA(HWINDOW, title, sizeof title);
  EXPECT_STREQ(title, "probe");

  static int menu_calls = 0, command_calls = 0;
  menu_calls = command_calls = 0;
  CREATEMOUSEMENU = [] { ++menu_calls; };
  GETINPUTCOMMAND = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++command_calls;
    return 99;
  };
  send(WM_CONTEXTMENU);
  send(WM_COMMAND, 7, 0);
  EXPECT_EQ(menu_calls, 0);  // hooks only with SHOWMENUBAR
  EXPECT_EQ(command_calls, 0);
  SHOWMENUBAR = true;
  send(WM_CONTEXTMENU);
  EXPECT_EQ(send(WM_COMMAND, 7, 0), 0);  // the hook's result is dropped
  EXPECT_EQ(menu_calls, 1);
  EXPECT_EQ(command_calls, 1);
  SHOWMENUBAR = false;
}

TEST_F(WindowProcedure, CloseGoesThroughDefaultProcessingToDestroy) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = detail::sdl_window_id(HWINDOW);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  SETGLMSG();
  EXPECT_FALSE(ACTIVE);
  EXPECT_FALSE(IsWindow(HWINDOW));
}

TEST_F(WindowProcedure, SetglmsgTakesAtMostOneMessageAndNeverWaits) {
  SETGLMSG();  // empty queue: returns at once
  EXPECT_TRUE(ACTIVE);
  PostMessageA(HWINDOW, WM_KEYDOWN, VK_LEFT, 0);
  PostMessageA(HWINDOW, WM_KEYDOWN, VK_UP, 0);
  PostMessageA(HWINDOW, WM_KEYDOWN, VK_RIGHT, 0);
  SETGLMSG();
  EXPECT_EQ(SETKEY[VK_LEFT], -1);
  EXPECT_EQ(SETKEY[VK_UP], 0);
  SETGLMSG();
  EXPECT_EQ(SETKEY[VK_UP], -1);
  EXPECT_EQ(SETKEY[VK_RIGHT], 0);
  SETGLMSG();
  EXPECT_EQ(SETKEY[VK_RIGHT], -1);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowProcedure, SetglmsgDispatchesQuitHarmlessly) {
  PostQuitMessage(0);
  SETGLMSG();
  EXPECT_EQ(MSG_.message, WM_QUIT);
  EXPECT_TRUE(ACTIVE);
  EXPECT_TRUE(IsWindow(HWINDOW));
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE));
}

// ---- free mouse-look ----------------------------------------------------------

class FreeMouseLook : public WindowProcedure {
 protected:
  void move_with_cursor_at(std::int32_t x, std::int32_t y) {
    SetCursorPos(x, y);
    send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  }
};

TEST_F(FreeMouseLook, TurnsByTheCursorsOffsetFromTheCentreAndPullsItBack) {
  SETGLMOUSEMOVE(GL_MZ, 2);
  MOUSEFREE = true;
  ASSERT_EQ(GetForegroundWindow(), HWINDOW);
  move_with_cursor_at(450, 310);  // centre of 800 x 600 is (400, 300)
  EXPECT_EQ(MPOS.x, 450);
  EXPECT_EQ(MPOS.y, 310);
  EXPECT_EQ(XROT, 1.0f);  // horizontal offset drives the first angle here
  EXPECT_EQ(YROT, 0.2f);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 400);
  EXPECT_EQ(p.y, 300);
  move_with_cursor_at(400, 300 + 4000);
  EXPECT_EQ(YROT, 60.0f);  // limited
  EXPECT_EQ(XROT, 1.0f);
  move_with_cursor_at(400, 300 - 20000);
  EXPECT_EQ(YROT, -60.0f);

  // Only while the GL window is in the foreground.
  const HWND other = CreateWindowExA(0, "GLWindow", "other", WS_POPUP | WS_VISIBLE, 0, 0, 16, 16, 0, 0, 0, nullptr);
  ASSERT_NE(other, 0u);
  ASSERT_EQ(GetForegroundWindow(), other);
  move_with_cursor_at(700, 300);
  EXPECT_EQ(XROT, 1.0f);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 700);
  DestroyWindow(other);
}

TEST_F(FreeMouseLook, OffsetOutsideThirtyTwoBitsEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MOUSEFREE = true;
        WIDTH = 2;  // centre x 1
        move_with_cursor_at(-2147483647 - 1, 0);
      },
      ::testing::ExitedWithCode(3), "integer overflow");
}

// ---- SETGLMOUSEMOVE as GL sees it ---------------------------------------------

using Mat = std::array<double, 16>;  // column-major, as GL stores it

Mat multiply(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
  return r;
}
Mat identity() { return Mat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
Mat translation(double x, double y, double z) {
  Mat m = identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}
// Rotation by deg degrees about a unit axis that is one of +-x, +-y, +-z.
Mat rotation(double deg, int axis, double sign) {
  const double a = deg * sign * std::acos(-1.0) / 180.0, c = std::cos(a), s = std::sin(a);
  Mat m = identity();
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;  // the plane turned
  m[i * 4 + i] = c;
  m[j * 4 + j] = c;
  m[i * 4 + j] = s;
  m[j * 4 + i] = -s;
  return m;
}

class MouseLayout : public testsupport::GlTest {};

TEST_F(MouseLayout, FourLayoutsReadBackFromTheModelViewMatrix) {
  XROT = 30.0f;
  YROT = -50.0f;
  DEPTH = 7.0f;
  struct Case {
    std::int32_t xyz;
    Mat expected;
  };
  const Case cases[] = {
      {GL_M0, multiply(multiply(translation(0, 0, -7), rotation(30, 0, 1)), rotation(-50, 1, 1))},
      {GL_MX, multiply(multiply(translation(0, -7, 0), rotation(30, 0, 1)), rotation(-50, 2, 1))},
      {GL_MY, multiply(multiply(translation(-7, 0, 0), rotation(30, 2, -1)), rotation(-50, 1, 1))},
      {GL_MZ, multiply(multiply(translation(0, 0, -7), rotation(30, 1, 1)), rotation(-50, 0, 1))},
      {4, identity()},
      {-1, identity()},
  };
  for (const Case& c : cases) {
    MSPEED = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SETGLMOUSEMOVE(c.xyz, 3);
    EXPECT_EQ(MSPEED, 3);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], c.expected[k], 1e-5) << "layout " << c.xyz << " element " << k;
  }
  XROT = YROT = DEPTH = 0.0f;
}

// ---- FPS title -----------------------------------------------------------------

class FpsTitle : public WindowProcedure {};

TEST_F(FpsTitle, RateSteeringAndText) {
  static const char* title = "Demo";
  SETTITLENAME = title;
  struct Case {
    std::int32_t force, count, target;
    std::int32_t shown, force_after;
  };
  const Case cases[] = {
      {1, 300, 0, 60, 1},  // 300 frames in 5 s
      {1, 12, 0, 2, 1},  // 2.4 rounds down
      {1, 13, 0, 3, 1},  // 2.6 rounds up
      {1, 2, 0, 1, 1},  // 0.4 rounds to 0, shown as at least 1
      {3, 100, 0, 60, 3},  // the factor multiplies the rate
      {1, 250, 60, 50, 2},  // below the target: factor up
      {3, 500, 60, 300, 2},  // above the target: factor down
      {2, 150, 60, 60, 2},  // on the target: unchanged
      {1, 250, 1, 50, 1},  // a target of 1 steers nothing
  };
  for (const Case& c : cases) {
    FORCEFPS = c.force;
    FPSCOUNT = c.count;
    ADDFORCEFPS = c.target;
    VIEWFPS = true;
    send(WM_TIMER, FPS_TIMER, 0);
    char text[128] = {};
    GetWindowTextA(HWINDOW, text, sizeof text);
    EXPECT_EQ(std::string(text), "Demo - FPS [" + std::to_string(c.shown) + "]") << c.count;
    EXPECT_EQ(FPSRATE, c.shown) << "the rate kept is the one shown";
    EXPECT_EQ(FORCEFPS, c.force_after) << c.count;
    EXPECT_EQ(FPSCOUNT, 0);
  }
  FPSCOUNT = 40;
  send(WM_TIMER, FPS_TIMER + 1, 0);  // another timer: no step
  EXPECT_EQ(FPSCOUNT, 40);
  VIEWFPS = false;
  send(WM_TIMER, FPS_TIMER, 0);
  EXPECT_EQ(FPSCOUNT, 40);
  SETTITLENAME = nullptr;
}

// ---- run-time errors -------------------------------------------------------------

TEST(WindowProcedureDeath, KeyCodesOutsideTheKeyTableEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(GLWNDPROC(0, WM_KEYDOWN, 501, 0), ::testing::ExitedWithCode(3), "index 501 outside its range 0..500");
  EXPECT_EXIT(GLWNDPROC(0, WM_KEYUP, -1, 0), ::testing::ExitedWithCode(3), "index -1 outside its range 0..500");
  GLWNDPROC(0, WM_KEYDOWN, 500, 0);  // the last entry is in range
  EXPECT_TRUE(SETKEY[500] != 0);
  SETKEY[500] = 0;
}

TEST(WindowProcedureDeath, FpsProductOverflowEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FORCEFPS = 1000;
        FPSCOUNT = 3000;  // 1000 * 1000 * 3000 does not fit 32 bits
        fps_title_step();
      },
      ::testing::ExitedWithCode(3), "integer overflow");
}

}  // namespace
