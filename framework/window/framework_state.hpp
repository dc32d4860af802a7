// SPDX-License-Identifier: MIT
// The framework's global state: window and context handles, window settings,
// menu and status-bar hooks, keyboard, mouse, view and FPS state, the image
// buttons' picture prefix, and the named constants of the window, input and
// FPS code. Every global lives for the whole run. Builds on the platform
// layer's Win32 vocabulary.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime_check.hpp"
#include "framework/shared_state.hpp"
#include "platform/win32_types.hpp"

namespace framework {

using platform::HDC;
using platform::HGLRC;
using platform::HWND;

// ---- window and rendering context -----------------------------------------
extern HWND HWINDOW;
extern HDC DCWINDOW;
extern HGLRC RCWINDOW;
extern platform::MSG MSG_;
extern const char* SETTITLENAME;
// WIDTH and HEIGHT: shared_state.hpp.
extern std::int32_t BITS;
extern FLAG FULLSCREEN;
extern FLAG ACTIVE;
extern std::int32_t PIXEL_FORMAT_FLAGS;
extern platform::WNDCLASSEXA WINDOWCLASSEX;

// ---- window settings (OGLWINDOWSETTING) ------------------------------------
extern std::int32_t SETTYPECURSOR;
extern const char* CURSORFILE;
extern std::int32_t SETTYPEICON;
extern const char* ICONFILE;

// ---- menu and status-bar hooks (dormant in the demo) -----------------------
extern FLAG SHOWMENUBAR;
extern void (*CREATEMENUBAR)();
extern void (*CREATEMOUSEMENU)();
extern platform::WNDPROC GETINPUTCOMMAND;
extern FLAG SHOWSTATUSBAR;
extern HWND HSTATUS;
// An overlay drawn over the scene (the demo's control panel) sees each message
// of the GL window before the scene does; when it returns true the scene does
// not take that message. Null: every message goes to the scene.
extern bool (*input_overlay)(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
extern HWND AWND;
extern CheckedArray<char, 0, 260> FILENAME;
extern CheckedArray<std::int32_t, 1, 20> STATUSITEM;
extern CheckedArray<std::int32_t, 1, 20> EDGES;
extern std::int32_t MAXSTATUSITEM;

// ---- keyboard and mouse ----------------------------------------------------
extern CheckedArray<std::int32_t, 0, 500> SETKEY;
extern FLAG LEFTMOUSEDOWN;
extern FLAG RIGHTMOUSEDOWN;
extern FLAG MOUSEFREE;
extern std::int32_t XCOORD;
extern std::int32_t YCOORD;
extern std::int32_t ZCOORD;
extern platform::POINT MPOS;
extern std::int32_t MSPEED;

// ---- view -----------------------------------------------------------------
extern float XROT;
extern float YROT;
extern float DEPTH;

// ---- FPS title (dormant in the demo) ----------------------------------------
extern FLAG VIEWFPS;
extern std::int32_t FPSCOUNT;
// The frame rate the title step showed last, frames per second; 0 before
// the first step.
extern std::int32_t FPSRATE;
extern std::int32_t FORCEFPS;
extern std::int32_t ADDFORCEFPS;

// The light colours and position: shared_state.hpp.

// ---- image buttons ----------------------------------------------------------
extern std::string BMPTYPE;

// ---- named constants ----------------------------------------------------------
inline constexpr std::int32_t FPS_TIMER = 1;
inline constexpr std::int32_t FPS_INTERVAL = 5000;
inline constexpr std::int32_t GENERIC = 1;
inline constexpr std::int32_t FILEICON = 2;
inline constexpr std::int32_t GL_M0 = 0;
inline constexpr std::int32_t GL_MX = 1;
inline constexpr std::int32_t GL_MY = 2;
inline constexpr std::int32_t GL_MZ = 3;

// Cursor kinds.
inline constexpr std::int32_t ARROW = 1;
inline constexpr std::int32_t IBEAM = 2;
inline constexpr std::int32_t WAIT = 3;
inline constexpr std::int32_t CROSS = 4;
inline constexpr std::int32_t UPARROW = 5;
inline constexpr std::int32_t SIZE = 6;
inline constexpr std::int32_t FILECURSOR = 7;
inline constexpr std::int32_t SIZENWSE = 8;
inline constexpr std::int32_t SIZENESW = 9;
inline constexpr std::int32_t SIZEWE = 10;
inline constexpr std::int32_t SIZENS = 11;
inline constexpr std::int32_t SIZEALL = 12;
inline constexpr std::int32_t NOCURSOR = 13;
inline constexpr std::int32_t HAND = 14;
inline constexpr std::int32_t APPSTARTING = 15;
inline constexpr std::int32_t HELP = 16;

// Exit code of THROWERROR: a failed window set-up is a failure, not a success.
inline constexpr int THROWERROR_EXIT_CODE = 1;

// Shows a modal box captioned "Error" with the text and OK, then ends the
// program with THROWERROR_EXIT_CODE. Does not tear the window down.
[[noreturn]] void THROWERROR(const char* PCERRORMESSAGE);

// Stores the window settings; call once, before CREATEOGLWINDOW.
void OGLWINDOWSETTING(std::int32_t TYPECURSOR, const char* CURFILE, std::int32_t TYPEICON, const char* ICOFILE);

}  // namespace framework
