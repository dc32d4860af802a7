// SPDX-License-Identifier: MIT
// A GL window with one image button, for checking where the button lands when
// a window manager frames the window. The button is created right after the
// window, with nothing waited for in between; the program prints the window's
// outer rectangle, its client size and the button's screen rectangle, then a
// line per click. Builds on the framework's GL window and message pump and the
// image button class.
//
//   button_frame X Y    creates the button at (X, Y) in the client area.
//
// The button has no pictures, so it stays rectangular at its created size and
// the whole rectangle takes clicks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace {

namespace p = platform;

constexpr std::int32_t BUTTON_ID = 201, BUTTON_WIDTH = 40, BUTTON_HEIGHT = 30;

p::LRESULT on_command(p::HWND, p::UINT, p::WPARAM id, p::LPARAM) {
  std::printf("clicked %d\n", static_cast<int>(id));
  std::fflush(stdout);
  return 0;
}

void frame() {
  framework::SETGLMSG();
  p::SwapBuffers(framework::DCWINDOW);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The window manager frames the window only after it is mapped; the layer
// waits for that while showing it, so the frame is part of the outer rectangle
// as soon as CREATEOGLWINDOW returns, as on Win32.
bool framed() {
  p::RECT outer{}, client{};
  p::GetWindowRect(framework::HWINDOW, &outer);
  p::GetClientRect(framework::HWINDOW, &client);
  return outer.right - outer.left != client.right || outer.bottom - outer.top != client.bottom;
}

void print_rect(const char* what, const p::RECT& r) {
  std::printf("%s %d %d %d %d\n", what, static_cast<int>(r.left), static_cast<int>(r.top),
              static_cast<int>(r.right), static_cast<int>(r.bottom));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
    return 2;
  }
  const std::int32_t x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  framework::BMPTYPE = "/nonexistent/button";
  framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
  framework::SHOWMENUBAR = true;  // hands WM_COMMAND to GETINPUTCOMMAND
  framework::GETINPUTCOMMAND = on_command;
  framework::CREATEOGLWINDOW("Framed button", 320, 240, 32, false);
  if (!framed()) std::printf("no frame\n");

  const p::HWND button = p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, x, y, BUTTON_WIDTH,
                                            BUTTON_HEIGHT, framework::HWINDOW, static_cast<p::HMENU>(BUTTON_ID),
                                            p::GetModuleHandleA(nullptr), nullptr);
  p::RECT outer{}, client{}, placed{};
  p::GetWindowRect(framework::HWINDOW, &outer);
  p::GetClientRect(framework::HWINDOW, &client);
  p::GetWindowRect(button, &placed);
  print_rect("window", outer);
  std::printf("client %d %d\n", static_cast<int>(client.right), static_cast<int>(client.bottom));
  print_rect("button", placed);
  std::printf("ready\n");
  std::fflush(stdout);

  while (framework::ACTIVE) frame();
  framework::DELETEOGLWINDOW();
  return 0;
}
