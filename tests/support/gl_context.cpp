// SPDX-License-Identifier: MIT
// The tests' GL context: a hidden window of our platform layer, given the same
// 32-bit pixel-format request the framework makes, with its compatibility
// context current for the rest of the test program.
#include "support/gl_context.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "framework/window/framework_state.hpp"
#include "platform/win32.hpp"

namespace testsupport {

namespace {

platform::LRESULT test_window_procedure(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam) {
  return platform::DefWindowProcA(hwnd, msg, wparam, lparam);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "testsupport: cannot make a GL context: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

int context_width = 0;
int context_height = 0;
platform::HDC context_dc = 0;
platform::HGLRC context_rc = 0;

}  // namespace

void ensure_gl_context(int width, int height) {
  static bool made = false;
  if (made) {
    // A test may have made another context current; this one comes back.
    platform::wglMakeCurrent(context_dc, context_rc);
    framework::WIDTH = context_width;
    framework::HEIGHT = context_height;
    return;
  }
  // Benchmarks and hand-run tests get the display-free driver too.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);

  using namespace platform;
  WNDCLASSA wc{};
  wc.lpfnWndProc = test_window_procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TestGLWindow";
  if (!RegisterClassA(&wc)) fail("RegisterClassA");
  const HWND hwnd = CreateWindowExA(0, "TestGLWindow", "tests", WS_POPUP, 0, 0, width, height, 0, 0,
                                    GetModuleHandleA(nullptr), nullptr);
  if (!hwnd) fail("CreateWindowExA (is SDL's offscreen video driver available?)");
  const HDC dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  const std::int32_t format = ChoosePixelFormat(dc, &pfd);
  if (!format) fail("ChoosePixelFormat");
  if (!SetPixelFormat(dc, format, &pfd)) fail("SetPixelFormat");
  const HGLRC rc = wglCreateContext(dc);
  if (!rc) fail("wglCreateContext");
  if (!wglMakeCurrent(dc, rc)) fail("wglMakeCurrent");
  if (!glGetString(GL_VERSION)) fail("no GL_VERSION from the new context");
  made = true;
  context_dc = dc;
  context_rc = rc;
  context_width = width;
  context_height = height;
  framework::WIDTH = width;
  framework::HEIGHT = height;
}

void GlTest::SetUp() {
  ensure_gl_context();
  glViewport(0, 0, framework::WIDTH, framework::HEIGHT);
  for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
    glMatrixMode(mode);
    glLoadIdentity();
  }
  for (GLenum cap : {GL_DEPTH_TEST,           GL_LIGHTING,      GL_LIGHT0,        GL_LIGHT1,
                     GL_TEXTURE_2D,           GL_BLEND,         GL_CULL_FACE,     GL_ALPHA_TEST,
                     GL_COLOR_MATERIAL,       GL_FOG,           GL_NORMALIZE,     GL_MAP2_VERTEX_3,
                     GL_MAP2_TEXTURE_COORD_2, GL_MAP2_NORMAL,   GL_AUTO_NORMAL,   GL_SCISSOR_TEST,
                     GL_STENCIL_TEST,         GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_POLYGON_OFFSET_FILL})
    glDisable(cap);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBlendFunc(GL_ONE, GL_ZERO);
  glAlphaFunc(GL_ALWAYS, 0.0f);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace testsupport
