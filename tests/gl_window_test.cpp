// SPDX-License-Identifier: MIT
// The framework's window life cycle on the display-free driver: the class
// records WINDOWREGISTER fills (cursor and icon by kind), CREATEOGLWINDOW's
// window with its current context, DELETEOGLWINDOW, the pixel-format descriptor
// byte for byte and its range checks, the fatal messages with THROWERROR's exit,
// and OGLWINDOWSETTING.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/render/vertex_recorder.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "framework/window/image_button.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32.hpp"

namespace {

using namespace framework;
using namespace platform;

const char* const TITLE = "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume";

bool classes_registered() {
  WNDCLASSEXA info{};
  return GetClassInfoExA(0, "GLWindow", &info) != FALSE;
}

TEST(GlWindow, CreateoglwindowOpensTheWindowedWindowWithItsContextCurrent) {
  if (classes_registered()) GTEST_SKIP() << "needs a process of its own (CTest runs it so)";
  OGLWINDOWSETTING(ARROW, "", GENERIC, "");
  ASSERT_TRUE(CREATEOGLWINDOW(TITLE, 800, 600, 32, false));
  EXPECT_EQ(SETTITLENAME, TITLE);
  EXPECT_EQ(BITS, 32);
  EXPECT_TRUE(ACTIVE);
  ASSERT_NE(HWINDOW, 0u);
  EXPECT_NE(DCWINDOW, 0u);
  EXPECT_NE(RCWINDOW, 0u);
  RECT client{};
  ASSERT_TRUE(GetClientRect(HWINDOW, &client));
  EXPECT_EQ(client.right, 800);  // the drawable area, decorations outside
  EXPECT_EQ(client.bottom, 600);
  char text[128] = {};
  GetWindowTextA(HWINDOW, text, sizeof text);
  EXPECT_STREQ(text, TITLE);
  ASSERT_NE(glGetString(GL_VERSION), nullptr);  // current on this thread
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_TRUE(SwapBuffers(DCWINDOW));

  // The class records.
  WNDCLASSEXA gl{};
  ASSERT_TRUE(GetClassInfoExA(0, "GLWindow", &gl));
  EXPECT_EQ(gl.style, CS_VREDRAW | CS_HREDRAW);
  EXPECT_EQ(gl.lpfnWndProc, &GLWNDPROC);
  EXPECT_EQ(gl.hCursor, LoadCursorA(0, IDC_ARROW));
  EXPECT_EQ(gl.hIcon, LoadIconA(0, IDI_APPLICATION));
  EXPECT_EQ(gl.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(WINDOWCLASSEX.cbSize, 48u);
  EXPECT_STREQ(WINDOWCLASSEX.lpszClassName, "IMAGEBUTTON");
  EXPECT_EQ(WINDOWCLASSEX.lpfnWndProc, &HOVERBUTTONHANDLER);
  EXPECT_EQ(WINDOWCLASSEX.hbrBackground, GetStockObject(NULL_BRUSH));
  EXPECT_EQ(WINDOWCLASSEX.hCursor, LoadCursorA(0, IDC_ARROW));
  WNDCLASSEXA button{};
  EXPECT_TRUE(GetClassInfoExA(0, "IMAGEBUTTON", &button));
  EXPECT_FALSE(WINDOWREGISTER());  // "GLWindow" exists already

  const HWND window = HWINDOW;
  DELETEOGLWINDOW();
  EXPECT_FALSE(ACTIVE);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(wglDeleteContext(RCWINDOW));  // the context and the device
  EXPECT_EQ(ReleaseDC(window, DCWINDOW), 0);  // context are gone already
  EXPECT_EQ(HWINDOW, window);  // the globals keep their values
  DELETEOGLWINDOW();  // a second tear-down fails harmlessly
}

TEST(GlWindow, FullScreenIsAScreenSizedWindowAtTheOrigin) {
  if (!classes_registered()) WINDOWREGISTER();
  FULLSCREEN = true;
  WIDTH = 800;
  HEIGHT = 600;
  const HWND hwnd = WINDOWCREATE("full");
  ASSERT_NE(hwnd, 0u);
  EXPECT_EQ(WIDTH, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(HEIGHT, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(WIDTH, 0);
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, WIDTH);  // no border outside the screen
  EXPECT_EQ(r.bottom, HEIGHT);
  DestroyWindow(hwnd);
  FULLSCREEN = false;
}

TEST(GlWindow, PixelFormatDescriptorByteForByte) {
  const PIXELFORMATDESCRIPTOR pfd = gl_pixel_format(32, 0);
  unsigned char bytes[40];
  std::memcpy(bytes, &pfd, sizeof bytes);
  const unsigned char expected[40] = {40, 0, 1, 0,  0x67, 0x10, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 32, 0, 32, 0,
                                      0,  0, 0, 32, 32,   32,   1, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,  0, 0,  0};
  for (int i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
  EXPECT_EQ(gl_pixel_format(255, 0x10).dwFlags, 0x1077u);
  EXPECT_EQ(gl_pixel_format(255, 0).cDepthBits, 255);
}

TEST(GlWindowDeath, OutOfRangeDescriptorValuesEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct RefusedDescriptor {
    std::int32_t bits, flags;
    const char* named;  // the value the message names
  };
  const RefusedDescriptor cases[] = {
      {256, 0, "pixel depth"},
      {-1, 0, "pixel depth"},
      {32, -2147483647 - 1, "pixel-format flags"},
  };
  for (const RefusedDescriptor& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << ", flags " << c.flags);
    EXPECT_EXIT(gl_pixel_format(c.bits, c.flags), ::testing::ExitedWithCode(3), c.named);
  }
}

TEST(GlWindow, StatusBarIsDormantButFillsItsText) {
  // This layer makes no status windows, so no parts are ever copied or sent.
  EXPECT_EQ(CREATESTATUSBAR(0), 0u);
  EXPECT_EQ(std::strcmp(FILENAME.data(), "Percorso file"), 0);
  EXPECT_EQ(FILENAME[260], 0);
}

// Each case runs in a process of its own: "GLWindow" is registered once per run.
TEST(GlWindowDeath, ClassCursorAndIconFollowTheirKinds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct CursorAndIcon {
    std::int32_t cursor_kind;
    std::uint32_t cursor;  // system cursor, 0: none
    std::int32_t icon_kind;
    bool application_icon;
  };
  const CursorAndIcon cases[] = {
      {ARROW, IDC_ARROW, GENERIC, true},
      {IBEAM, IDC_IBEAM, FILEICON, false},
      {WAIT, IDC_WAIT, 0, false},
      {CROSS, IDC_CROSS, 3, false},
      {UPARROW, IDC_UPARROW, -1, false},
      {SIZE, IDC_SIZE, GENERIC, true},
      {FILECURSOR, 0, GENERIC, true},
      {SIZENWSE, IDC_SIZENWSE, GENERIC, true},
      {SIZENESW, IDC_SIZENESW, GENERIC, true},
      {SIZEWE, IDC_SIZEWE, GENERIC, true},
      {SIZENS, IDC_SIZENS, GENERIC, true},
      {SIZEALL, IDC_SIZEALL, GENERIC, true},
      {NOCURSOR, IDC_NO, GENERIC, true},
      {HAND, IDC_HAND, GENERIC, true},
      {APPSTARTING, IDC_APPSTARTING, GENERIC, true},
      {HELP, IDC_HELP, GENERIC, true},
      {0, 0, GENERIC, true},
      {17, 0, GENERIC, true},
      {-3, 0, GENERIC, true},
  };
  for (const CursorAndIcon& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor kind " << c.cursor_kind << ", icon kind " << c.icon_kind);
    EXPECT_EXIT(
        {
          OGLWINDOWSETTING(c.cursor_kind, "none.cur", c.icon_kind, "none.ico");
          const bool registered = WINDOWREGISTER();
          WNDCLASSEXA gl{};
          GetClassInfoExA(0, "GLWindow", &gl);
          const HCURSOR cursor = c.cursor ? LoadCursorA(0, c.cursor) : 0;
          const HICON icon = c.application_icon ? LoadIconA(0, IDI_APPLICATION) : 0;
          std::exit(registered && gl.hCursor == cursor && gl.hIcon == icon ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The three fatal messages, by the paths that show them where they can be
// brought about. With no display the box cannot show and the text goes to
// stderr as UTF-8 (the Windows-1252 "\xE8" becomes "\xC3\xA8").
TEST(FrameworkStateDeath, FatalErrorsShowTheirTextAndEndWithExitCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EXIT(
      {
        WINDOWREGISTER();
        CREATEOGLWINDOW("twice", 80, 60, 32, false);  // "GLWindow" exists already
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Error: Errore di registro per la rispettiva applicazione!\n");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);  // no window can be made
        CREATEOGLWINDOW("none", 80, 60, 32, false);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Error: Impossibile creare la finestra per la rispettiva applicazione!\n");
  EXPECT_EXIT(
      {
        THROWERROR(ERROR_INIT);
        std::exit(0);  // never reached
      },
      ::testing::ExitedWithCode(1), "Error: la rispettiva applicazione non \xC3\xA8 stata inizilizata!\n");
}

// A window that is gone gives no device context, no format and no context:
// WINDOWINIT still makes every call and reports the failure that ends the run.
TEST(GlWindowDeath, WindowinitOnAWindowThatIsGoneFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WINDOWREGISTER();
        FULLSCREEN = false;
        WIDTH = 64;
        HEIGHT = 48;
        BITS = 32;
        const HWND gone = WINDOWCREATE("gone");
        DestroyWindow(gone);
        const bool ok = WINDOWINIT(gone);
        std::exit(gone != 0 && !ok && DCWINDOW == 0 && RCWINDOW == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FrameworkState, OglwindowsettingStoresTheSettingsWithoutMovingTheCursor) {
  static const char cursor_file[] = "a.cur";
  static const char icon_file[] = "a.ico";
  MOUSEFREE = false;
  GLVERT3FREMOVE = true;
  GLVERT3FENABLEEDIT = true;
  SetCursorPos(17, 19);
  OGLWINDOWSETTING(FILECURSOR, cursor_file, FILEICON, icon_file);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 17);
  EXPECT_EQ(p.y, 19);
  EXPECT_EQ(SETTYPECURSOR, FILECURSOR);
  EXPECT_EQ(CURSORFILE, cursor_file);  // stored, not copied
  EXPECT_EQ(SETTYPEICON, FILEICON);
  EXPECT_EQ(ICONFILE, icon_file);
  EXPECT_FALSE(GLVERT3FREMOVE);
  EXPECT_FALSE(GLVERT3FENABLEEDIT);

  MOUSEFREE = true;
  WIDTH = 801;
  HEIGHT = 601;
  OGLWINDOWSETTING(ARROW, "", GENERIC, "");
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 400);
  EXPECT_EQ(p.y, 300);
  MOUSEFREE = false;
}

}  // namespace
