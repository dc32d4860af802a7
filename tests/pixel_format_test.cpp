// SPDX-License-Identifier: MIT
// The rendering-context path of the platform layer on a real Mesa driver: the
// framework's 32-bit pixel-format request is relaxed to a format the driver
// has, the window keeps the visual it was made with, and the context it gives
// draws in immediate mode. Run both on the display-free driver and under X.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/window/gl_window.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"
#include "support/gl_context.hpp"

namespace {

using namespace platform;

LRESULT plain_procedure(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class PixelFormat : public testsupport::GlTest {};

TEST_F(PixelFormat, FixtureContextIsCompatibilityProfileAndDraws) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  GLint mask = 0;
  glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &mask);
  EXPECT_EQ(mask & 0x1 /* core */, 0) << version;

  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_TRIANGLES);  // lower-left half of the viewport
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  unsigned char lower_left[4] = {}, upper_right[4] = {};
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, lower_left);
  glReadPixels(795, 595, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, upper_right);
  EXPECT_EQ(lower_left[0], 255);
  EXPECT_EQ(lower_left[2], 0);
  EXPECT_EQ(upper_right[0], 0);
  EXPECT_EQ(upper_right[2], 255);
}

TEST_F(PixelFormat, ThirtyTwoBitRequestFallsBackToWorkingDoubleBufferedContext) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plain_procedure;
    wc.lpszClassName = "PixelFormatProbe";
    ASSERT_NE(RegisterClassA(&wc), 0);
    registered = true;
  }
  const HWND hwnd = CreateWindowExA(0, "PixelFormatProbe", "probe", WS_POPUP, 0, 0, 64, 48, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  const HDC dc = GetDC(hwnd);
  const PIXELFORMATDESCRIPTOR want = framework::gl_pixel_format(32, 0);
  const std::int32_t format = ChoosePixelFormat(dc, &want);
  ASSERT_GT(format, 0);

  PIXELFORMATDESCRIPTOR got{};
  ASSERT_GE(DescribePixelFormat(dc, format, sizeof got, &got), format);
  EXPECT_TRUE(got.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_TRUE(got.dwFlags & PFD_SUPPORT_OPENGL);
  EXPECT_EQ(got.iPixelType, PFD_TYPE_RGBA);
  EXPECT_EQ(got.cRedBits, 8);
  EXPECT_EQ(got.cAlphaBits, 8);  // relaxed from 32
  EXPECT_EQ(got.cDepthBits, 24);  // relaxed from 32
  EXPECT_EQ(got.cStencilBits, 8);  // relaxed from 32
  EXPECT_FALSE(got.dwFlags & PFD_STEREO);
  // The accumulation buffer asked for is granted at 8 bits a channel or not at
  // all, as the driver has it.
  EXPECT_TRUE(got.cAccumRedBits == 0 || got.cAccumRedBits == 8) << int{got.cAccumRedBits};
  EXPECT_EQ(got.cAccumBits, got.cAccumRedBits * 4);

  // Windows are made with the format this request resolves to, so setting it
  // does not have to re-make the window (which a window manager would show as
  // one window going and another coming).
  const std::uint32_t made_as = detail::sdl_window_id(hwnd);
  ASSERT_TRUE(SetPixelFormat(dc, format, &want));
  EXPECT_EQ(detail::sdl_window_id(hwnd), made_as);
  const HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, 0u);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  GLint depth_bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  EXPECT_EQ(depth_bits, 24);
  // Drawing goes to a back buffer. (GL_DOUBLEBUFFER itself reads false on the
  // display-free driver, whose window surface is a pbuffer; under X it is true.)
  GLint draw_buffer = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
  EXPECT_EQ(draw_buffer, GL_BACK);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_TRUE(SwapBuffers(dc));

  EXPECT_TRUE(wglMakeCurrent(dc, 0));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));  // a second destroy finds nothing
}

TEST(PixelFormatChoice, ColourIndexRequestHasNoFormat) {
  testsupport::ensure_gl_context();
  const HDC screen = GetDC(0);
  PIXELFORMATDESCRIPTOR pfd = framework::gl_pixel_format(32, 0);
  pfd.iPixelType = 1;  // PFD_TYPE_COLORINDEX
  EXPECT_EQ(ChoosePixelFormat(screen, &pfd), 0);
  ReleaseDC(0, screen);
}

}  // namespace
