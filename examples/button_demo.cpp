// SPDX-License-Identifier: MIT
// An example of image buttons: a GL window like the demo's with a spinning
// square and three shaped buttons over it. The play button starts and stops the
// spin, the colour bar changes the background, the diamond reverses the spin.
// Each click prints the button's control ID; Escape ends the program. Builds on
// the framework's window, message pump and image buttons.
//
// The pictures are read from pictures/, looked up like every picture: in the
// current folder, beside the executable, then in the installed data folder.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace {

namespace p = platform;

constexpr std::int32_t PLAY = 101, COLOUR = 102, REVERSE = 103;

bool spinning = true;
float direction = 1.0f;
int background = 0;
constexpr float BACKGROUNDS[4][3] = {
    {0.10f, 0.12f, 0.20f}, {0.35f, 0.10f, 0.10f}, {0.10f, 0.30f, 0.12f}, {0.45f, 0.45f, 0.50f}};

p::LRESULT on_command(p::HWND, p::UINT, p::WPARAM id, p::LPARAM) {
  switch (id) {
    case PLAY: spinning = !spinning; break;
    case COLOUR: background = (background + 1) % 4; break;
    case REVERSE: direction = -direction; break;
    default: break;
  }
  std::printf("clicked %d: spinning %d, background %d, direction %+d\n", static_cast<int>(id), spinning ? 1 : 0,
              background, static_cast<int>(direction));
  std::fflush(stdout);
  return 0;
}

// A button moves from where it is created by its parent's frame (the client
// area's offset from the window's outer corner) less 3 across and 19 down.
// Creating it that much the other way puts it at (x, y) of the client area,
// with or without a window manager's frame.
void add_button(std::int32_t id, std::int32_t x, std::int32_t y) {
  p::RECT window{};
  p::GetWindowRect(framework::HWINDOW, &window);
  p::POINT corner{window.left, window.top};  // the outer corner, less the frame
  p::ScreenToClient(framework::HWINDOW, &corner);
  const p::HWND button =
      p::CreateWindowExA(0, "IMAGEBUTTON", "", p::WS_CHILD | p::WS_VISIBLE, x + 3 + corner.x, y + 19 + corner.y, 10,
                         10, framework::HWINDOW, static_cast<p::HMENU>(id), p::GetModuleHandleA(nullptr), nullptr);
  p::RECT outer{};
  p::GetWindowRect(button, &outer);
  // Where the button lies in the GL window's client area, for whoever drives us.
  p::POINT at{outer.left, outer.top};
  p::ScreenToClient(framework::HWINDOW, &at);
  std::printf("button %d at %d,%d size %dx%d\n", static_cast<int>(id), static_cast<int>(at.x),
              static_cast<int>(at.y), static_cast<int>(outer.right - outer.left),
              static_cast<int>(outer.bottom - outer.top));
}

void draw(float angle) {
  const float* bg = BACKGROUNDS[background];
  glClearColor(bg[0], bg[1], bg[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, framework::WIDTH, framework::HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float aspect = static_cast<float>(framework::WIDTH) / static_cast<float>(framework::HEIGHT);
  glOrtho(-aspect, aspect, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.3f, -0.1f, 0.0f);
  glRotatef(angle, 0, 0, 1);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  glColor3f(0.95f, 0.8f, 0.2f);
  glVertex2f(-0.4f, -0.4f);
  glColor3f(0.9f, 0.3f, 0.3f);
  glVertex2f(0.4f, -0.4f);
  glColor3f(0.3f, 0.5f, 0.95f);
  glVertex2f(0.4f, 0.4f);
  glColor3f(0.3f, 0.9f, 0.4f);
  glVertex2f(-0.4f, 0.4f);
  glEnd();
}

}  // namespace

int main() {
  framework::BMPTYPE = "pictures/button";
  framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
  // The GL window hands WM_COMMAND to GETINPUTCOMMAND while SHOWMENUBAR is set.
  framework::SHOWMENUBAR = true;
  framework::GETINPUTCOMMAND = on_command;
  framework::CREATEOGLWINDOW("Image buttons - Esc ends", 640, 480, 32, false);

  add_button(PLAY, 24, 24);
  add_button(COLOUR, 24, 120);
  add_button(REVERSE, 24, 192);
  std::printf("ready\n");
  std::fflush(stdout);

  float angle = 0.0f;
  while (framework::ACTIVE) {
    framework::SETGLMSG();
    if (spinning) angle += 1.5f * direction;
    draw(angle);
    p::SwapBuffers(framework::DCWINDOW);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  framework::DELETEOGLWINDOW();
  return 0;
}
