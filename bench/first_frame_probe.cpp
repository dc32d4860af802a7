// SPDX-License-Identifier: MIT
// A preloaded probe for bench/startup_bench: when the program it is loaded
// into has presented a frame and the frame is finished (SDL_GL_SwapWindow
// returns, then glFinish: the display-free driver's swap does not wait for
// the drawing, a shown window's does), it writes the monotonic clock in
// nanoseconds, a line a frame, to the file descriptor named by
// FIRST_FRAME_FD. Before each such line comes one starting "drawn ": the
// nanoseconds from the frame's first glClear to that moment, the frame's own
// drawing, which for a first frame holds what the driver does the first
// time it meets each kind of draw (Mesa's llvmpipe makes and caches the
// code of each). After PROBE_FRAMES
// frames (1 unless set) it ends the process at once, so the program's
// tear-down is not counted. Any program on SDL can be measured the same way.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// When the frame being drawn began: the first clear since the last frame shown.
long long frame_began = 0;

template <class Call>
Call real_call(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void glClear(GLbitfield mask) {
  static const auto real = real_call<decltype(&glClear)>("glClear");
  if (frame_began == 0) frame_began = now_ns();
  if (real) real(mask);
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const Swap real = real_call<Swap>("SDL_GL_SwapWindow");
  static int shown = 0;
  if (real) real(window);
  const char* fd_text = std::getenv("FIRST_FRAME_FD");
  if (!fd_text) return;
  using Finish = void (*)();
  if (auto finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"))) finish();
  const long long shown_at = now_ns();
  char line[64];
  const int n =
      std::snprintf(line, sizeof line, "drawn %lld\n%lld\n", frame_began ? shown_at - frame_began : 0, shown_at);
  frame_began = 0;
  if (write(std::atoi(fd_text), line, static_cast<std::size_t>(n)) != n) _exit(3);
  const char* frames_text = std::getenv("PROBE_FRAMES");
  const int frames = frames_text ? std::atoi(frames_text) : 1;
  if (++shown >= frames) _exit(0);
}

}  // extern "C"
