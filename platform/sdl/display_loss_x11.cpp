// SPDX-License-Identifier: MIT
// What happens when the X server goes away under a running program (a logout,
// a dropped forwarded display, the server restarted). Xlib's own handler calls
// exit(), whose exit handlers would then talk to the dead connection again and
// wait on it for ever. Ours says so on stderr, runs the program's handler
// (platform/display_loss.hpp: files still being written are finished) and
// leaves at once: nothing that needs the server can be done any more. Builds on Xlib's I/O error handler;
// set by the backend's start on the x11 driver. No Win32 operation stands
// behind it: on Win32 the system itself ends such a process.
//
// Kept apart from the rest of the backend: Xlib's headers define Window, None
// and Bool as names of their own.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/display_loss.hpp"
#include "platform/sdl/sdl_backend.hpp"

namespace platform {
namespace {
std::atomic<void (*)()> loss_handler{nullptr};
}  // namespace

void SetDisplayLossHandler(void (*handler)()) { loss_handler = handler; }

}  // namespace platform

namespace platform::detail::sdl {
namespace {

int on_connection_lost(Display*) {
  // Output the program has written so far still reaches its reader.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: the display connection was lost\n", program_invocation_short_name);
  std::fflush(stderr);
  if (void (*handler)() = loss_handler.exchange(nullptr)) handler();
  // Not exit(): no exit handler or static destructor may run, as each of them
  // could call into X or GL on the dead connection.
  _exit(1);
}

}  // namespace

void end_on_display_loss() { XSetIOErrorHandler(on_connection_lost); }

}  // namespace platform::detail::sdl
