// SPDX-License-Identifier: MIT
// Modal message boxes on SDL2: the box of the backend table, with the
// buttons in the order given (so a default button given first sits first)
// and the Enter and Escape buttons marked. SDL shows the box from a child
// process of its own (a fork on X11, zenity on Wayland): that child is tied
// to this process, so that a box never outlives the program that asked, even
// one ended at once by a signal. Builds on SDL_ShowMessageBox and Linux's
// parent-death signal; stands in for the system side of Win32 MessageBoxA.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {

namespace {

// The process that shows a box now, or 0 while none is shown.
std::atomic<pid_t> box_parent{0};

// In a child forked while a box is shown (the box's own process): it ends
// when the process that forked it does, and at once if that has gone already.
extern "C" void tie_box_to_parent() {
  const pid_t parent = box_parent.load();
  if (parent == 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
}

}  // namespace

bool message_box(const MessageBoxRequest& request, int* pressed) {
  static const bool tied = pthread_atfork(nullptr, nullptr, tie_box_to_parent) == 0;
  (void)tied;
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (int i = 0; i < request.button_count; ++i) {
    const MessageBoxButton& b = request.buttons[i];
    Uint32 flags = 0;
    if (b.on_enter) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (b.on_escape) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back(SDL_MessageBoxButtonData{flags, b.id, b.label});
  }
  SDL_MessageBoxData box{};
  box.flags =
      (request.error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = native(request.owner);
  box.title = request.title;
  box.message = request.text;
  box.numbuttons = request.button_count;
  box.buttons = buttons.data();
  *pressed = -1;
  box_parent = getpid();
  const bool shown = SDL_ShowMessageBox(&box, pressed) == 0;
  box_parent = 0;
  return shown;
}

}  // namespace platform::detail::sdl
