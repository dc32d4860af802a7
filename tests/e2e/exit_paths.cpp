// SPDX-License-Identifier: MIT
// A GL window like the demo's that ends its run by one of the paths a program
// can leave by, for checking that each of them ends the process: nothing that
// runs on the way out may wait on the display. Prints "ready" once it has drawn
// a few frames, then keeps drawing until it ends. Builds on the framework's GL
// window and run-time checks; SDL and Xlib only to cut the display connection
// under the program, as a server that went away would.
//
//   exit_paths run            draws until the display goes away
//   exit_paths runtime_error  a run-time error (an index out of range) mid-run
//   exit_paths exit           exit(4) mid-run, windows and context still alive
//   exit_paths exit_cut       the same with the display connection already cut:
//                             the exit itself must not touch the display
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace {

void frame() {
  framework::SETGLMSG();
  platform::SwapBuffers(framework::DCWINDOW);
}

// Shuts the socket to the X server, so that the next request or reply on it
// fails as if the server had gone.
bool cut_display_connection() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  return shutdown(ConnectionNumber(info.info.x11.display), SHUT_RDWR) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc == 2 ? argv[1] : "";
  if (std::strcmp(how, "run") != 0 && std::strcmp(how, "runtime_error") != 0 && std::strcmp(how, "exit") != 0 &&
      std::strcmp(how, "exit_cut") != 0) {
    std::fprintf(stderr, "usage: %s run|runtime_error|exit|exit_cut\n", argv[0]);
    return 2;
  }
  framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
  framework::CREATEOGLWINDOW("exit paths", 320, 240, 32, false);
  for (int i = 0; i < 3; ++i) frame();
  std::printf("ready\n");
  std::fflush(stdout);

  if (std::strcmp(how, "runtime_error") == 0) {
    volatile long long beyond = framework::SETKEY.high() + 1;
    framework::SETKEY[beyond] = 1;
  } else if (std::strcmp(how, "exit") == 0) {
    std::exit(4);
  } else if (std::strcmp(how, "exit_cut") == 0) {
    if (!cut_display_connection()) {
      std::fprintf(stderr, "exit_paths: no X connection to cut\n");
      return 2;
    }
    std::exit(4);
  }
  for (;;) frame();
}
