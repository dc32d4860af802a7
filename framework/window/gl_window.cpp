// SPDX-License-Identifier: MIT
// The framework's OpenGL window, its context and its message pump (see
// gl_window.hpp). Builds on the platform layer's class, window, message and WGL
// operations.
#include "framework/window/gl_window.hpp"

#include <cstring>

#include "framework/window/image_button.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32.hpp"

namespace framework {

namespace {

// The system cursor of each cursor kind; 0 for FILECURSOR and unknown kinds.
std::uint32_t system_cursor(std::int32_t kind) {
  switch (kind) {
    case ARROW: return platform::IDC_ARROW;
    case IBEAM: return platform::IDC_IBEAM;
    case WAIT: return platform::IDC_WAIT;
    case CROSS: return platform::IDC_CROSS;
    case UPARROW: return platform::IDC_UPARROW;
    case SIZE: return platform::IDC_SIZE;
    case SIZENWSE: return platform::IDC_SIZENWSE;
    case SIZENESW: return platform::IDC_SIZENESW;
    case SIZEWE: return platform::IDC_SIZEWE;
    case SIZENS: return platform::IDC_SIZENS;
    case SIZEALL: return platform::IDC_SIZEALL;
    case NOCURSOR: return platform::IDC_NO;
    case HAND: return platform::IDC_HAND;
    case APPSTARTING: return platform::IDC_APPSTARTING;
    case HELP: return platform::IDC_HELP;
    default: return 0;
  }
}

}  // namespace

FLAG CREATEOGLWINDOW(const char* APPNAME, std::int32_t APPWIDTH, std::int32_t APPHEIGHT, std::int32_t APPBITS,
                     FLAG APPFULLSCREEN) {
  SETTITLENAME = APPNAME;
  WIDTH = APPWIDTH;
  HEIGHT = APPHEIGHT;
  BITS = APPBITS;
  FULLSCREEN = APPFULLSCREEN;
  if (!WINDOWREGISTER()) THROWERROR(ERROR_REGISTER);
  HWINDOW = WINDOWCREATE(APPNAME);
  if (SHOWMENUBAR && CREATEMENUBAR) CREATEMENUBAR();
  if (SHOWSTATUSBAR) HSTATUS = CREATESTATUSBAR(HWINDOW);
  if (HWINDOW == 0) THROWERROR(ERROR_CREATE);
  if (!WINDOWINIT(HWINDOW)) THROWERROR(ERROR_INIT);
  return true;
}

FLAG WINDOWREGISTER() {
  const platform::HINSTANCE instance = platform::GetModuleHandleA(nullptr);
  platform::WNDCLASSA wc{};
  wc.style = platform::CS_VREDRAW | platform::CS_HREDRAW;
  wc.lpfnWndProc = GLWNDPROC;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  if (SETTYPEICON == GENERIC)
    wc.hIcon = platform::LoadIconA(0, platform::IDI_APPLICATION);
  else if (SETTYPEICON == FILEICON)
    wc.hIcon = platform::LoadCursorFromFileA(ICONFILE);
  if (SETTYPECURSOR == FILECURSOR)
    wc.hCursor = platform::LoadCursorFromFileA(CURSORFILE);
  else if (const std::uint32_t id = system_cursor(SETTYPECURSOR))
    wc.hCursor = platform::LoadCursorA(0, id);
  wc.hbrBackground = platform::GetSysColorBrush(platform::COLOR_BTNFACE);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = "GLWindow";
  const FLAG registered = platform::RegisterClassA(&wc) != 0;

  if (!platform::GetClassInfoExA(0, "IMAGEBUTTON", &WINDOWCLASSEX)) {
    WINDOWCLASSEX.cbSize = 48;
    WINDOWCLASSEX.style = 0;
    WINDOWCLASSEX.lpfnWndProc = HOVERBUTTONHANDLER;
    WINDOWCLASSEX.cbClsExtra = 0;
    WINDOWCLASSEX.cbWndExtra = 0;
    WINDOWCLASSEX.hInstance = instance;
    WINDOWCLASSEX.hIcon = platform::LoadIconA(0, platform::IDI_APPLICATION);
    WINDOWCLASSEX.hIconSm = platform::LoadIconA(0, platform::IDI_APPLICATION);
    WINDOWCLASSEX.hCursor = platform::LoadCursorA(0, platform::IDC_ARROW);
    WINDOWCLASSEX.hbrBackground = platform::GetStockObject(platform::NULL_BRUSH);
    WINDOWCLASSEX.lpszMenuName = nullptr;
    WINDOWCLASSEX.lpszClassName = "IMAGEBUTTON";
    platform::RegisterClassExA(&WINDOWCLASSEX);
  }
  return registered;
}

HWND WINDOWCREATE(const char* PCAPPLICATIONNAME) {
  platform::DWORD style = WINDOWED_STYLE;
  if (FULLSCREEN) {
    // Full screen is a pop-up as large as the screen; the display mode stays.
    WIDTH = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    HEIGHT = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    style = FULLSCREEN_STYLE;
  }
  const HWND hwnd = platform::CreateWindowExA(0, "GLWindow", PCAPPLICATIONNAME, style, platform::CW_USEDEFAULT,
                                              platform::CW_USEDEFAULT, WIDTH, HEIGHT, 0, 0,
                                              platform::GetModuleHandleA(nullptr), nullptr);
  if (hwnd) {
    platform::ShowWindow(hwnd, platform::SW_SHOWDEFAULT);
    platform::UpdateWindow(hwnd);
  }
  return hwnd;
}

platform::PIXELFORMATDESCRIPTOR gl_pixel_format(std::int32_t bits, std::int32_t extra_flags) {
  if (bits < 0 || bits > 255) RUNTIME_ERROR("pixel depth outside 0..255");
  if (extra_flags < 0) RUNTIME_ERROR("pixel-format flags outside 0..2147483647");
  platform::PIXELFORMATDESCRIPTOR pfd;
  std::memset(&pfd, 0, sizeof pfd);
  const auto b = static_cast<platform::BYTE>(bits);
  pfd.nSize = 40;
  pfd.nVersion = 1;
  pfd.dwFlags = static_cast<platform::DWORD>(extra_flags) | GL_PIXEL_FLAGS;
  pfd.iPixelType = platform::PFD_TYPE_RGBA;
  pfd.cColorBits = b;
  pfd.cAlphaBits = b;
  pfd.cAccumBits = b;
  pfd.cDepthBits = b;
  pfd.cStencilBits = b;
  pfd.cAuxBuffers = b;
  pfd.iLayerType = 1;
  return pfd;
}

FLAG WINDOWINIT(HWND HPARENT) {
  std::int32_t error = 0;
  DCWINDOW = platform::GetDC(HPARENT);
  const platform::PIXELFORMATDESCRIPTOR pfd = gl_pixel_format(BITS, PIXEL_FORMAT_FLAGS);
  const std::int32_t format = platform::ChoosePixelFormat(DCWINDOW, &pfd);
  if (format == 0) error = 1;
  platform::SetPixelFormat(DCWINDOW, format, &pfd);
  RCWINDOW = platform::wglCreateContext(DCWINDOW);
  if (RCWINDOW == 0) error = 2;
  platform::wglMakeCurrent(DCWINDOW, RCWINDOW);
  return error == 0;
}

HWND CREATESTATUSBAR(HWND PARENT) {
  static constexpr char text[] = "Percorso file";
  FILENAME = {};
  std::memcpy(FILENAME.data(), text, sizeof text);
  AWND = platform::CreateStatusWindowA(static_cast<platform::LONG>(platform::WS_CHILD | platform::WS_VISIBLE),
                                       FILENAME.data(), PARENT, STATUSBAR_ID);
  if (AWND != 0) {
    for (std::int32_t i = 1; i <= MAXSTATUSITEM; ++i) EDGES[i] = STATUSITEM[i];
    // The parts' right edges are in EDGES; a 32-bit LPARAM cannot carry their
    // address, so the count alone goes with the message.
    platform::SendMessageA(AWND, SB_SETPARTS, MAXSTATUSITEM, 0);
  }
  return AWND;
}

void SETGLMSG() {
  if (platform::PeekMessageA(&MSG_, 0, 0, 0, platform::PM_NOREMOVE)) {
    platform::GetMessageA(&MSG_, 0, 0, 0);  // a WM_QUIT is dispatched like any other
    platform::TranslateMessage(&MSG_);
    platform::DispatchMessageA(&MSG_);
  }
}

void DELETEOGLWINDOW() {
  platform::wglMakeCurrent(DCWINDOW, 0);
  platform::wglDeleteContext(RCWINDOW);
  platform::ReleaseDC(HWINDOW, DCWINDOW);
  platform::DestroyWindow(HWINDOW);
}

}  // namespace framework
