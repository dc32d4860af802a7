// SPDX-License-Identifier: MIT
// Image buttons driven through the real message queue: pointer events enter the
// platform layer as SDL events, become our messages, are routed to the button
// (or past its cut-away corners to its parent) and dispatched; the parent counts
// the WM_COMMAND notifications it is posted. Painting is checked by reading
// back the pixels composited over the GL frame.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "bmp_writer.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/image_button.hpp"
#include "platform/child_windows.hpp"
#include "platform/dc_objects.hpp"
#include "platform/gdi_objects.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"
#include "support/gl_context.hpp"

namespace {

namespace p = platform;

// The size of the GL context and of the host window. pixel_at also uses H to turn top-down rows
// into GL's bottom-up ones.
constexpr int W = 320, H = 240;
constexpr int PIC_W = 24, PIC_H = 16;
// Colours are 0xRRGGBB, the order in which write_picture takes them apart and pixel_at puts them
// together again. Each state has its own colour, so one pixel tells which picture is showing.
constexpr std::uint32_t NORMAL = 0xC02020, HOVER = 0x20C020, PRESSED = 0x2020C0;
constexpr int ID = 7;

bool in_shape(int x, int y) {
  const double dx = (x + 0.5 - 12) / 12, dy = (y + 0.5 - 8) / 8;
  return dx * dx + dy * dy <= 1.0;
}

// A bottom-up 24-bit picture; COLOUR_AT takes picture coordinates from the top.
void write_picture(const std::string& path, int width, int height,
                   const std::function<std::uint32_t(int, int)>& colour_at) {
  bmptest::BmpPicture s;
  s.width = width;
  s.height = height;
  s.bits = 24;
  const std::size_t stride = bmptest::stride_of(width, 24);
  // The whole buffer starts at zero, so padding bytes at the end of a row have a defined value.
  s.pixels.assign(stride * height, 0);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      // Row 0 in memory is the bottom line of the picture: with a height of 16 it asks for y = 15,
      // and row 15 asks for y = 0.
      const std::uint32_t c = colour_at(x, height - 1 - row);
      std::uint8_t* px = &s.pixels[row * stride + 3 * x];
      // A 24-bit BMP stores blue first, then green, then red.
      px[0] = c & 0xFF, px[1] = (c >> 8) & 0xFF, px[2] = (c >> 16) & 0xFF;
    }
  bmptest::write_file(path, bmptest::make_bmp(s));
}

// Gives the ellipse the state's colour and paints the corners 0xFF00FF, which matches no expected
// colour, so a corner that is wrongly drawn shows up in the pixel checks.
void write_picture(const std::string& path, std::uint32_t colour) {
  write_picture(path, PIC_W, PIC_H, [colour](int x, int y) { return in_shape(x, y) ? colour : 0xFF00FFu; });
}

// One WM_COMMAND as the host window received it, kept whole so that the receiver and both
// parameters can be checked.
struct Command {
  p::HWND to;
  p::WPARAM wparam;
  p::LPARAM lparam;
};
// Global because a window procedure is a plain function and cannot capture the fixture. It grows
// across tests, so whoever counts notifications clears it first.
std::vector<Command> commands;

// Records the notification and still hands every message to the default procedure, so the host
// otherwise behaves as an ordinary window.
p::LRESULT host_procedure(p::HWND hwnd, p::UINT msg, p::WPARAM wparam, p::LPARAM lparam) {
  if (msg == p::WM_COMMAND) commands.push_back({hwnd, wparam, lparam});
  return p::DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Searches the window table for a window without a parent and of this class. If several match, the
// last one visited wins; with none the result is 0, which SetUp refuses.
p::HWND test_window() {
  p::HWND found = 0;
  p::detail::window_table().for_each([&](std::uint32_t h, const p::detail::Window& w) {
    if (!w.parent && w.class_name == "TestGLWindow") found = h;
  });
  return found;
}

// Dispatches until the queue is empty, for all windows. The limit of 1000 messages keeps a test
// from hanging if some message, such as a paint request that is never satisfied, keeps coming
// back.
void pump() {
  p::MSG m;
  for (int guard = 0; guard < 1000 && p::PeekMessageA(&m, 0, 0, 0, p::PM_REMOVE); ++guard) p::DispatchMessageA(&m);
}

// Pointer input as the layer takes it from SDL, in the top window's client area.
enum class Ev { Move, Down, Up };
// The members are filled by position, so a Move that needs a mask or an expected state must pass a
// dummy 0 for the button first: {Ev::Move, FAR_X, FAR_Y, 0, L, 1} holds the left button and
// expects state 1.
struct Step {
  Ev ev;
  int x, y;
  Uint8 button = SDL_BUTTON_LEFT;  // Down/Up
  Uint32 held = 0;  // Move: SDL button mask
  int state = 0;  // expected button state afterwards (0: not checked)
};

// A step of pointer input and the colour the button shows after it.
struct ColourAfterStep {
  const char* name;
  Step step;
  std::uint32_t colour;
};

// Addresses the event to the top window, never to the button, so that the platform layer has to do
// the routing. It pumps before returning, which lets the caller check the button's state at once.
void inject(p::HWND top, const Step& s) {
  SDL_Event e{};
  const Uint32 id = p::detail::sdl_window_id(top);
  if (s.ev == Ev::Move) {
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = s.x;
    e.motion.y = s.y;
    // The held buttons travel in the motion event itself; a drag step must therefore name its mask
    // even when an earlier step pressed the button.
    e.motion.state = s.held;
  } else {
    e.type = s.ev == Ev::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = s.button;
    e.button.state = s.ev == Ev::Down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = s.x;
    e.button.y = s.y;
  }
  SDL_PushEvent(&e);
  pump();
}

// Reads the back buffer, so it must run before a swap. GL counts rows from the bottom: y = 48 is
// read from row 240 - 1 - 48 = 191. Alpha is dropped.
std::uint32_t pixel_at(int x, int y) {
  std::uint8_t rgba[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return (std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2];
}

// The context, the window classes and the picture files are shared by the suite, while each test
// gets a fresh host and button. Tests must therefore undo changes to GL state and destroy extra
// buttons themselves, or the object counts in TearDown fail.
class ImageButton : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::ensure_gl_context(W, H);
    dir = bmptest::temp_dir("image-button");
    write_picture(dir + "/btn7N.BMP", NORMAL);
    write_picture(dir + "/btn7H.BMP", HOVER);
    write_picture(dir + "/btn7P.BMP", PRESSED);
    p::WNDCLASSEXA probe{};
    // A class name can be registered only once per process, so an existing registration is kept.
    if (!p::GetClassInfoExA(0, "IMAGEBUTTON", &probe)) {
      p::WNDCLASSEXA wc{};
      wc.cbSize = 48;
      wc.lpfnWndProc = framework::HOVERBUTTONHANDLER;
      wc.hInstance = p::GetModuleHandleA(nullptr);
      wc.hbrBackground = p::GetStockObject(p::NULL_BRUSH);
      wc.lpszClassName = "IMAGEBUTTON";
      ASSERT_NE(p::RegisterClassExA(&wc), 0);
    }
    p::WNDCLASSA host{};
    host.lpfnWndProc = host_procedure;
    host.hInstance = p::GetModuleHandleA(nullptr);
    host.lpszClassName = "ButtonHost";
    p::RegisterClassA(&host);
    // The stock objects exist before any test counts objects.
    p::DeleteDC(p::CreateCompatibleDC(0));
    // A stock object first made during a test would raise the live count and look like a leak in
    // TearDown.
    p::GetStockObject(p::NULL_BRUSH);
    p::GetSysColorBrush(p::COLOR_BTNFACE);
  }

  void SetUp() override {
    top = test_window();
    ASSERT_NE(top, 0u);
    // Must be set before the button is created, because its pictures are looked up by this prefix,
    // the control id and a letter: dir/btn7N.BMP for the normal state.
    framework::BMPTYPE = dir + "/btn";
    host = p::CreateWindowExA(0, "ButtonHost", "", p::WS_CHILD | p::WS_VISIBLE, 0, 0, W, H, top, 0,
                              p::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host, 0u);
    // Counted after the host exists and before the button does, so the difference in TearDown is
    // what the button left behind.
    gdi_before = p::detail::gdi_table().live_count();
    dc_before = p::detail::dc_table().live_count();
    // Created 3 across and 19 down from where it shall appear: (50, 40).
    button = p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, 53, 59, 5, 5, host, ID,
                                p::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(button, 0u);
    pump();
    // Creation may have queued messages; they are drained first and then the record is emptied, so
    // a test starts from zero notifications.
    commands.clear();
  }

  // The order matters: a test may end with the button holding the capture, so that is released
  // first; the button goes before the counts are compared, and the host, which was there when they
  // were taken, goes after.
  void TearDown() override {
    p::ReleaseCapture();
    p::DestroyWindow(button);
    EXPECT_EQ(p::detail::gdi_table().live_count(), gdi_before) << "pictures, palettes or regions left behind";
    EXPECT_EQ(p::detail::dc_table().live_count(), dc_before) << "memory contexts left behind";
    p::DestroyWindow(host);
    pump();
  }

  // The button keeps its state in a window property: 1 is normal, 2 hover and 3 pressed. Reading
  // it this way needs no access to the button's own code.
  int state() const { return static_cast<int>(p::GetPropA(button, "HOVERMODEBYTE")); }

  // Lets the buttons paint what is pending, then composites them over a black frame.
  void composite_over_black() const {
    // Painting has to finish before composition, and the clear comes between them so that a pixel
    // no button covers reads exactly 0x000000.
    pump();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    p::detail::composite_child_windows(top);
  }

  static inline std::string dir;
  p::HWND top = 0, host = 0, button = 0;
  std::size_t gdi_before = 0, dc_before = 0;
};

// Points in the top window: the shape's middle, a cut-away corner of the
// button's rectangle, far away, and left of the button.
constexpr int IN_X = 62, IN_Y = 48;
// This is pixel (0, 0) of the button, inside its rectangle but outside the ellipse.
constexpr int CORNER_X = 50, CORNER_Y = 40;
constexpr int FAR_X = 200, FAR_Y = 200;
// Twenty pixels left of the button, which makes x = -20 in its own client coordinates. A captured
// button gets such moves and must read the coordinate as signed.
constexpr int LEFT_X = 30, LEFT_Y = 48;
constexpr Uint32 L = SDL_BUTTON_LMASK, R = SDL_BUTTON_RMASK;

// The button was created 5 by 5, so a size of 24 by 16 can only come from the normal picture.
TEST_F(ImageButton, TakesItsPictureSizeAndPlace) {
  const p::detail::Window* w = p::detail::find_window(button);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->x, 50);
  EXPECT_EQ(w->y, 40);
  EXPECT_EQ(w->width, PIC_W);
  EXPECT_EQ(w->height, PIC_H);
  EXPECT_EQ(state(), 1);
  EXPECT_NE(w->region, 0u);
  // Once a region is given to a window with SetWindowRgn the system owns it, so the button's
  // procedure needs a separate one to test points against.
  EXPECT_NE(p::GetPropA(button, "HOVERBUTTONREGION"), w->region);  // a copy of its own
  for (const char* name : {"NORMALBITMAP", "HOVERBITMAP", "PRESSBITMAP", "HOVERBUTTONREGION"})
    EXPECT_NE(p::GetPropA(button, name), 0u) << name;
}

// Under a top-level parent the same arithmetic applies to the window rectangles:
// the offset from the parent's outer corner less 3 and 19.
TEST_F(ImageButton, PlacedUnderATopLevelParentByItsWindowRectangle) {
  p::RECT parent{};
  p::GetWindowRect(top, &parent);
  const p::detail::Window* t = p::detail::find_window(top);
  // The stored position is that of the client area, so the difference from the window rectangle is
  // the width of the frame. With no frame the button lands at (97, 81).
  const int frame_left = t->x - parent.left, frame_top = t->y - parent.top;  // 0 without a frame
  const p::HWND direct = p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, 100, 100, 5, 5, top,
                                            ID, p::GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(direct, 0u);
  const p::detail::Window* w = p::detail::find_window(direct);
  EXPECT_EQ(w->x, 100 + frame_left - 3);
  EXPECT_EQ(w->y, 100 + frame_top - 19);
  EXPECT_EQ(w->width, PIC_W);
  p::DestroyWindow(direct);
}

// The placement arithmetic (offset less 3 and 19) is checked: a button whose
// offset cannot take it ends the program instead of wrapping round.
TEST_F(ImageButton, PlacementOverflowIsARunTimeError) {
  // One above the smallest 32-bit value, -2147483647: taking off 3 or 19 passes the lower limit.
  // Each axis is tried alone, with the other at its usual value.
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::min() + 1;
  struct Place {
    const char* name;
    std::int32_t x, y;
  };
  for (const Place& at : {Place{"left", kFar, 59}, Place{"top", 53, kFar}}) {
    SCOPED_TRACE(at.name);
    // The creation runs in a child process, so neither its exit nor a half-made button touches
    // this process or its object counts.
    EXPECT_EXIT(p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, at.x, at.y, 5, 5, host, ID,
                                   p::GetModuleHandleA(nullptr), nullptr),
                ::testing::ExitedWithCode(3), "integer overflow.*image_button");
  }
}

// One run of pointer input and what must hold after it: the final state, whether the button still
// has the capture, and how many notifications the host received.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
  int final_state;
  bool captured;
  int notifications;
};

// The cases fix the less obvious rules. Dragging out shows state 1, yet coming back with the left
// button held gives 3 again, and the release then counts as a click. Entering with a button
// already held goes straight to 3. Releasing the right button does not end the pressed state, so
// that case keeps the capture and notifies nobody. After a click the state is 1 although the
// pointer is still inside; the next move brings back 2.
TEST_F(ImageButton, StateMachineThroughTheQueue) {
  const std::vector<Sequence> cases = {
      {"hover enters and leaves",
       {{Ev::Move, IN_X, IN_Y, 0, 0, 2}, {Ev::Move, FAR_X, FAR_Y, 0, 0, 1}},
       1,
       false,
       0},
      {"click",
       {{Ev::Move, IN_X, IN_Y, 0, 0, 2},
        {Ev::Down, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 3},
        {Ev::Up, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 1}},
       1,
       false,
       1},
      {"press, drag out, back in, release",
       {{Ev::Move, IN_X, IN_Y, 0, 0, 2},
        {Ev::Down, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 3},
        {Ev::Move, FAR_X, FAR_Y, 0, L, 1},
        {Ev::Move, IN_X, IN_Y, 0, L, 3},
        {Ev::Up, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 1}},
       1,
       false,
       1},
      {"press, drag out, release outside",
       {{Ev::Move, IN_X, IN_Y, 0, 0, 2},
        {Ev::Down, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 3},
        {Ev::Move, FAR_X, FAR_Y, 0, L, 1},
        {Ev::Up, FAR_X, FAR_Y, SDL_BUTTON_LEFT, 0, 1}},
       1,
       false,
       0},
      {"comes in with the left button held",
       {{Ev::Down, FAR_X, FAR_Y, SDL_BUTTON_LEFT, 0, 1},
        {Ev::Move, IN_X, IN_Y, 0, L, 3},
        {Ev::Up, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 1}},
       1,
       false,
       1},
      {"right button only",
       {{Ev::Down, FAR_X, FAR_Y, SDL_BUTTON_RIGHT, 0, 1},
        {Ev::Move, IN_X, IN_Y, 0, R, 3},
        {Ev::Up, IN_X, IN_Y, SDL_BUTTON_RIGHT, 0, 3},
        {Ev::Move, IN_X + 1, IN_Y, 0, 0, 3}},
       3,
       true,
       0},
      {"left of the button while captured",
       {{Ev::Move, IN_X, IN_Y, 0, 0, 2}, {Ev::Move, LEFT_X, LEFT_Y, 0, 0, 1}},
       1,
       false,
       0},
      {"a cut-away corner is not the button's",
       {{Ev::Move, CORNER_X, CORNER_Y, 0, 0, 1},
        {Ev::Down, CORNER_X, CORNER_Y, SDL_BUTTON_LEFT, 0, 1},
        {Ev::Up, CORNER_X, CORNER_Y, SDL_BUTTON_LEFT, 0, 1}},
       1,
       false,
       0},
      {"two clicks, two notifications",
       {{Ev::Move, IN_X, IN_Y, 0, 0, 2},
        {Ev::Down, IN_X, IN_Y},
        {Ev::Up, IN_X, IN_Y, SDL_BUTTON_LEFT, 0, 1},
        {Ev::Move, IN_X + 1, IN_Y, 0, 0, 2},
        {Ev::Down, IN_X, IN_Y},
        {Ev::Up, IN_X, IN_Y}},
       1,
       false,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All sequences share one button, and one of them ends in state 3 with the capture held, so
    // state, capture and record are reset by hand.
    p::SetPropA(button, "HOVERMODEBYTE", 1);
    p::ReleaseCapture();
    commands.clear();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      inject(top, c.steps[i]);
      // State 0 marks a step whose result is not checked.
      if (c.steps[i].state) {
        EXPECT_EQ(state(), c.steps[i].state) << "after step " << i;
      }
    }
    EXPECT_EQ(state(), c.final_state);
    EXPECT_EQ(p::GetCapture() == button, c.captured);
    ASSERT_EQ(static_cast<int>(commands.size()), c.notifications);
    for (const Command& cmd : commands) {
      EXPECT_EQ(cmd.to, host);
      // The control id fills the low word and the high word is 0, the code for a plain click. The
      // last parameter is 0 too, not the button's handle.
      EXPECT_EQ(cmd.wparam, ID);
      EXPECT_EQ(cmd.lparam, 0);
    }
    // Leave no button held in the layer for the next sequence.
    inject(top, {Ev::Up, FAR_X, FAR_Y, SDL_BUTTON_RIGHT});
  }
}

TEST_F(ImageButton, PaintsTheStatesPictureClippedToItsShape) {
  GLint mode_before = 0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A projection with near 2 and far 3 is chosen to be awkward: with an identity modelview,
  // anything drawn at depth 0 is clipped. Together with the depth test it shows whether
  // composition sets up its own state and puts the caller's back.
  glOrtho(-1, 1, -1, 1, 2, 3);
  glEnable(GL_DEPTH_TEST);
  GLfloat projection_before[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection_before);
  glGetIntegerv(GL_MATRIX_MODE, &mode_before);

  const int cx = 50 + 12, cy = 40 + 8;
  // The order counts, as each step starts from the state the last one left. The release shows the
  // normal picture, not the hover one, because a click ends in state 1.
  const ColourAfterStep steps[] = {
      {"normal", {Ev::Move, FAR_X, FAR_Y}, NORMAL},
      {"hover", {Ev::Move, IN_X, IN_Y}, HOVER},
      {"pressed", {Ev::Down, IN_X, IN_Y}, PRESSED},
      {"normal after the click", {Ev::Up, IN_X, IN_Y}, NORMAL},
  };
  for (const ColourAfterStep& e : steps) {
    SCOPED_TRACE(e.name);
    inject(top, e.step);
    composite_over_black();
    EXPECT_EQ(pixel_at(cx, cy), e.colour);
    EXPECT_EQ(pixel_at(50 + 23, 40 + 15), 0x000000u);  // cut-away corner: the GL image
    EXPECT_EQ(pixel_at(50, 40 + 8), e.colour);  // left edge of the shape
    EXPECT_EQ(pixel_at(49, 40 + 8), 0x000000u);  // just outside
  }
  // The composition left the program's GL state alone.
  GLfloat projection_after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection_after);
  // Exact comparison is right here: a restored matrix has the same bits, and a small difference
  // would mean it had been recomputed.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projection_after[i], projection_before[i]);
  GLint mode_after = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode_after);
  EXPECT_EQ(mode_after, mode_before);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  GLfloat zoom_y = 0;
  glGetFloatv(GL_ZOOM_Y, &zoom_y);
  EXPECT_EQ(zoom_y, 1.0f);
  // The context outlives this test. The matrix mode is still projection here, so the identity
  // replaces the awkward projection before the mode goes back to modelview.
  glDisable(GL_DEPTH_TEST);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// Hover and pressed pictures larger than the normal one are cut to the button's
// size from their top-left corners, not from the first rows in memory.
TEST_F(ImageButton, LargerStatePicturesShowTheirTopLeftCorner) {
  constexpr int ID8 = 8, X = 150, Y = 100;
  write_picture(dir + "/btn8N.BMP", NORMAL);
  // These pictures are 48 by 32 with the state's colour only in the top-left 24 by 16 and grey
  // elsewhere. Bottom-up storage puts grey rows first in memory, so copying from the start of the
  // data would show grey.
  for (const auto& [letter, colour] : {std::pair{'H', HOVER}, std::pair{'P', PRESSED}})
    write_picture(dir + "/btn8" + letter + ".BMP", 2 * PIC_W, 2 * PIC_H,
                  [c = colour](int x, int y) { return x < PIC_W && y < PIC_H ? c : 0x808080u; });
  const p::HWND big = p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, X + 3, Y + 19, 5, 5,
                                         host, ID8, p::GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(big, 0u);
  const p::detail::Window* w = p::detail::find_window(big);
  EXPECT_EQ(w->width, PIC_W);
  EXPECT_EQ(w->height, PIC_H);
  const ColourAfterStep steps[] = {
      {"hover", {Ev::Move, X + 12, Y + 8}, HOVER},
      {"pressed", {Ev::Down, X + 12, Y + 8}, PRESSED},
  };
  for (const ColourAfterStep& e : steps) {
    SCOPED_TRACE(e.name);
    inject(top, e.step);
    composite_over_black();
    EXPECT_EQ(pixel_at(X + 12, Y + 8), e.colour);
    // Pixel (20, 12) gives 0.50 + 0.32 = 0.82, still inside the ellipse, and (3, 6) below gives
    // 0.54. Points on both sides of the centre catch a picture that is shifted.
    EXPECT_EQ(pixel_at(X + 20, Y + 12), e.colour);  // toward the bottom-right of the shape
    EXPECT_EQ(pixel_at(X + 3, Y + 6), e.colour);
  }
  inject(top, {Ev::Up, X + 12, Y + 8});
  // Destroyed here because TearDown only knows the fixture's own button and would count this one's
  // pictures as left behind.
  p::DestroyWindow(big);
}

// SwapBuffers lays the pictures over the frame it shows.
TEST_F(ImageButton, SwapBuffersShowsTheButtonOverTheFrame) {
  inject(top, {Ev::Move, IN_X, IN_Y});
  pump();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const p::HDC dc = p::GetDC(top);
  ASSERT_TRUE(p::SwapBuffers(dc));
  p::ReleaseDC(top, dc);
  std::uint8_t rgba[4] = {};
  // After the swap the finished frame is in the front buffer, so pixel_at, which reads the back
  // one, cannot be used. The read buffer is set back afterwards for the other tests.
  glReadBuffer(GL_FRONT);
  glReadPixels(IN_X, H - 1 - IN_Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glReadBuffer(GL_BACK);
  EXPECT_EQ((std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2], HOVER);
}

// Hidden windows are not drawn.
TEST_F(ImageButton, HiddenButtonIsNotComposited) {
  // Lets the button paint before it is hidden, so that a black pixel proves it was skipped and not
  // merely unpainted.
  pump();
  p::ShowWindow(button, p::SW_HIDE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  p::detail::composite_child_windows(top);
  EXPECT_EQ(pixel_at(62, 48), 0x000000u);
  p::ShowWindow(button, p::SW_SHOW);
}

// With no picture files the button keeps its rectangle, ignores moves and still
// clicks.
TEST_F(ImageButton, ButtonWithoutAShapeStillClicks) {
  // No files exist under this prefix. It needs no restoring, since SetUp sets it again for each
  // test.
  framework::BMPTYPE = dir + "/none";
  const p::HWND plain = p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, 153, 119, 30, 20,
                                           host, 42, p::GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(plain, 0u);
  const p::detail::Window* w = p::detail::find_window(plain);
  // The offset of 3 and 19 applies without a picture as well, 153 - 3 = 150 and 119 - 19 = 100,
  // while the size stays as requested.
  EXPECT_EQ(w->x, 150);
  EXPECT_EQ(w->y, 100);
  EXPECT_EQ(w->width, 30);
  EXPECT_EQ(w->height, 20);
  EXPECT_EQ(w->region, 0u);
  EXPECT_EQ(p::GetPropA(plain, "HOVERBUTTONREGION"), 0u);
  commands.clear();
  inject(top, {Ev::Move, 160, 110});
  // Without a region to test against, a move neither changes the state nor takes the capture;
  // pressing and releasing still go through 3 and back to 1.
  EXPECT_EQ(p::GetPropA(plain, "HOVERMODEBYTE"), 1u);
  EXPECT_NE(p::GetCapture(), plain);
  inject(top, {Ev::Down, 160, 110});
  EXPECT_EQ(p::GetPropA(plain, "HOVERMODEBYTE"), 3u);
  inject(top, {Ev::Up, 160, 110});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, 42);
  EXPECT_EQ(p::GetPropA(plain, "HOVERMODEBYTE"), 1u);
  p::DestroyWindow(plain);
}

// The name is the prefix, the id in plain decimal without padding, the state's letter and the
// extension. It needs no window, so the fixture is not used, and the global prefix is emptied at
// the end.
TEST(ImageButtonNames, PictureNamesCarryTheControlId) {
  framework::BMPTYPE = "pics/knob";
  EXPECT_EQ(framework::button_picture_name(7, 'N'), "pics/knob7N.BMP");
  EXPECT_EQ(framework::button_picture_name(1234, 'H'), "pics/knob1234H.BMP");
  EXPECT_EQ(framework::button_picture_name(0, 'P'), "pics/knob0P.BMP");
  framework::BMPTYPE.clear();
}

}  // namespace
