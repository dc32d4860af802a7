// SPDX-License-Identifier: MIT
// The framework's one OpenGL window: registering the "GLWindow" and
// "IMAGEBUTTON" classes, creating the window (windowed, or screen-sized for full
// screen), giving it a pixel format and a rendering context that stays current
// for the whole run, the optional status bar, the one-message-per-frame pump
// and the tear-down. Builds on the framework state and the platform layer's
// window, message and WGL calls.
#pragma once

#include <cstdint>

#include "framework/window/framework_state.hpp"
#include "platform/win32_types.hpp"

namespace framework {

// Window styles of the two modes (extended style 0 in both).
inline constexpr platform::DWORD WINDOWED_STYLE =
    platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_CLIPSIBLINGS | platform::WS_CLIPCHILDREN |
    platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
inline constexpr platform::DWORD FULLSCREEN_STYLE = platform::WS_POPUP | platform::WS_VISIBLE |
                                                    platform::WS_CLIPSIBLINGS | platform::WS_CLIPCHILDREN |
                                                    platform::WS_BORDER | platform::WS_SYSMENU;
static_assert(WINDOWED_STYLE == 0x96CA0000u && FULLSCREEN_STYLE == 0x96880000u);

// The fixed pixel-format flags: double buffer, stereo, draw to window, OpenGL,
// generic format, generic accelerated.
inline constexpr platform::DWORD GL_PIXEL_FLAGS = 0x1067;
inline constexpr platform::UINT STATUSBAR_ID = 30482;
inline constexpr platform::UINT SB_SETPARTS = 0x0404;

// The three fatal messages of window creation (Windows-1252 bytes).
inline constexpr const char* ERROR_REGISTER = "Errore di registro per la rispettiva applicazione!";
inline constexpr const char* ERROR_CREATE = "Impossibile creare la finestra per la rispettiva applicazione!";
inline constexpr const char* ERROR_INIT = "la rispettiva applicazione non \xE8 stata inizilizata!";

// Opens the window with its context current; shows a message and ends the
// program on any failure, so it returns only true.
FLAG CREATEOGLWINDOW(const char* APPNAME, std::int32_t APPWIDTH, std::int32_t APPHEIGHT, std::int32_t APPBITS,
                     FLAG APPFULLSCREEN);

// Registers "GLWindow" (result: whether that worked) and, unless it exists
// already, "IMAGEBUTTON".
FLAG WINDOWREGISTER();

// Creates and shows the GL window in the mode FULLSCREEN asks for; 0 on failure.
HWND WINDOWCREATE(const char* PCAPPLICATIONNAME);

// The pixel-format descriptor WINDOWINIT asks for: every depth field BITS, the
// fixed flags ORed with PIXEL_FORMAT_FLAGS. A BITS outside 0..255 or flags with
// the top bit set end the program with a run-time error.
platform::PIXELFORMATDESCRIPTOR gl_pixel_format(std::int32_t bits, std::int32_t extra_flags);

// Device context, pixel format, rendering context made current; false when no
// format or no context could be had.
FLAG WINDOWINIT(HWND HPARENT);

// The status bar (never used by the demo); returns its window or 0.
HWND CREATESTATUSBAR(HWND PARENT);

// Handles at most one queued message; never waits.
void SETGLMSG();

// Releases the context and the device context and destroys the window.
void DELETEOGLWINDOW();

}  // namespace framework
