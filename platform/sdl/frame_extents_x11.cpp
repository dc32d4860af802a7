// SPDX-License-Identifier: MIT
// Waiting for the window manager's frame on X11, so that a top-level window is
// framed when ShowWindow returns, as a Win32 window is from its creation
// (GetWindowRect includes the frame): part of the backend's show_window and
// remake_window, which stand in for ShowWindow and SetPixelFormat's re-made
// window. Builds on SDL's window-manager info
// (SDL_GetWindowWMInfo) and Xlib: the EWMH root properties
// _NET_SUPPORTING_WM_CHECK and _NET_SUPPORTED tell whether a manager that
// publishes _NET_FRAME_EXTENTS runs; the window's own _NET_FRAME_EXTENTS tells
// when it has framed us. Without such a manager, or on another video driver,
// nothing is waited for.
//
// Kept apart from the rest of the backend: Xlib's headers define Window, None
// and Bool as names of their own.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {
namespace {

// Hands up to count 32-bit items of a property to use (Xlib gives format-32
// items as longs); false when the property is absent or of another type.
template <typename Use>
bool with_property(Display* display, ::Window window, Atom property, Atom type, long count, Use use) {
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, count, False, type, &actual_type, &actual_format, &items,
                         &after, &data) != Success)
    return false;
  const bool present = data && actual_type == type && actual_format == 32;
  if (present) use(reinterpret_cast<const long*>(data), items);
  if (data) XFree(data);
  return present;
}

// The manager's check window, named on the root and on itself; a stale root
// property left by a manager that has gone names a window without it.
bool manager_running(Display* display, ::Window root) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  ::Window child = 0;
  with_property(display, root, check, XA_WINDOW, 1, [&](const long* items, unsigned long n) {
    if (n == 1) child = static_cast<::Window>(items[0]);
  });
  if (!child) return false;
  // The check window may be gone this very moment; its error must not end us.
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  ::Window self = 0;
  with_property(display, child, check, XA_WINDOW, 1, [&](const long* items, unsigned long n) {
    if (n == 1) self = static_cast<::Window>(items[0]);
  });
  XSync(display, False);
  XSetErrorHandler(previous);
  return self == child;
}

bool manager_publishes_frames(Display* display, ::Window root, Atom frame_extents) {
  if (!manager_running(display, root)) return false;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  if (supported == None) return false;
  bool listed = false;
  with_property(display, root, supported, XA_ATOM, 4096, [&](const long* items, unsigned long n) {
    for (unsigned long i = 0; i < n && !listed; ++i) listed = static_cast<Atom>(items[i]) == frame_extents;
  });
  return listed;
}

}  // namespace

void wait_for_window_frame(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  const Atom frame_extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
  if (frame_extents == None) return;  // no manager has ever spoken of frames here
  if (!manager_publishes_frames(display, DefaultRootWindow(display), frame_extents)) return;

  // SDL reads the extents when their PropertyNotify passes through its event
  // pump. Pumping only fills SDL's queue: every event stays there, in order,
  // for the message loop to take. Once the property reads back, its
  // notification precedes that reply on the connection, so one more pump
  // hands it to SDL.
  constexpr Uint64 LIMIT_MS = 500;
  const Uint64 start = SDL_GetTicks64();
  for (;;) {
    SDL_PumpEvents();
    const auto ignore = [](const long*, unsigned long) {};
    if (with_property(display, xwindow, frame_extents, XA_CARDINAL, 4, ignore)) {
      SDL_PumpEvents();
      return;
    }
    if (SDL_GetTicks64() - start >= LIMIT_MS) return;
    SDL_Delay(2);
  }
}

}  // namespace platform::detail::sdl
