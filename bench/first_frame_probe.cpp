// SPDX-License-Identifier: MIT
// A preloaded probe for bench/startup_bench: when the program it is loaded
// into has presented a frame and the frame is finished (SDL_GL_SwapWindow
// returns, then glFinish: the display-free driver's swap does not wait for
// the drawing, a shown window's does), it writes the monotonic clock in
// nanoseconds, a line a frame, to the file descriptor named by
// FIRST_FRAME_FD. After PROBE_FRAMES frames (1 unless set) it ends the
// process at once, so the program's tear-down is not counted. Any program on
// SDL can be measured the same way.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  static int shown = 0;
  if (real) real(window);
  const char* fd_text = std::getenv("FIRST_FRAME_FD");
  if (!fd_text) return;
  using Finish = void (*)();
  if (auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"))) finish();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int n =
      std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (write(std::atoi(fd_text), line, static_cast<std::size_t>(n)) != n) _exit(3);
  const char* frames_text = std::getenv("PROBE_FRAMES");
  const int frames = frames_text ? std::atoi(frames_text) : 1;
  if (++shown >= frames) _exit(0);
}
