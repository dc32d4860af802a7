// SPDX-License-Identifier: MIT
// Definitions of the framework's globals with their initial values, and the
// framework's fatal error report and window settings (THROWERROR,
// OGLWINDOWSETTING). Builds on the platform layer's MessageBoxA and SetCursorPos.
#include "framework/window/framework_state.hpp"

#include <cstdlib>

#include "framework/render/vertex_recorder.hpp"
#include "framework/window/state_reset.hpp"
#include "platform/win32.hpp"

namespace framework {

namespace {
constexpr std::int32_t INITIAL_FORCEFPS = 1;
}  // namespace

HWND HWINDOW = 0;
HDC DCWINDOW = 0;
HGLRC RCWINDOW = 0;
platform::MSG MSG_{};
const char* SETTITLENAME = nullptr;
std::int32_t BITS = 0;
FLAG FULLSCREEN = false;
FLAG ACTIVE = false;
std::int32_t PIXEL_FORMAT_FLAGS = 0;
platform::WNDCLASSEXA WINDOWCLASSEX{};

std::int32_t SETTYPECURSOR = 0;
const char* CURSORFILE = nullptr;
std::int32_t SETTYPEICON = 0;
const char* ICONFILE = nullptr;

FLAG SHOWMENUBAR = false;
void (*CREATEMENUBAR)() = nullptr;
void (*CREATEMOUSEMENU)() = nullptr;
platform::WNDPROC GETINPUTCOMMAND = nullptr;
FLAG SHOWSTATUSBAR = false;
HWND HSTATUS = 0;
bool (*input_overlay)(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) = nullptr;
HWND AWND = 0;
CheckedArray<char, 0, 260> FILENAME{};
CheckedArray<std::int32_t, 1, 20> STATUSITEM{};
CheckedArray<std::int32_t, 1, 20> EDGES{};
std::int32_t MAXSTATUSITEM = 0;

CheckedArray<std::int32_t, 0, 500> SETKEY{};
FLAG LEFTMOUSEDOWN = false;
FLAG RIGHTMOUSEDOWN = false;
FLAG MOUSEFREE = false;
std::int32_t XCOORD = 0;
std::int32_t YCOORD = 0;
std::int32_t ZCOORD = 0;
platform::POINT MPOS{0, 0};
std::int32_t MSPEED = 0;

float XROT = 0.0f;
float YROT = 0.0f;
float DEPTH = 0.0f;

FLAG VIEWFPS = false;
std::int32_t FPSCOUNT = 0;
std::int32_t FPSRATE = 0;
std::int32_t FORCEFPS = INITIAL_FORCEFPS;
std::int32_t ADDFORCEFPS = 0;

std::string BMPTYPE;

void reset_state() {
  SETKEY = {};
  LEFTMOUSEDOWN = RIGHTMOUSEDOWN = MOUSEFREE = false;
  XCOORD = YCOORD = ZCOORD = 0;
  MPOS = {0, 0};
  MSPEED = 0;
  XROT = YROT = DEPTH = 0.0f;
  VIEWFPS = false;
  FPSCOUNT = 0;
  FPSRATE = 0;
  FORCEFPS = INITIAL_FORCEFPS;
  ADDFORCEFPS = 0;
  AMBIENTLIGHT = INITIAL_AMBIENTLIGHT;
  DIFFUSELIGHT = INITIAL_DIFFUSELIGHT;
  SPECULARLIGHT = INITIAL_SPECULARLIGHT;
  LIGHTPOSITION = INITIAL_LIGHTPOSITION;
  BMPTYPE.clear();
}

void THROWERROR(const char* PCERRORMESSAGE) {
  platform::MessageBoxA(0, PCERRORMESSAGE, "Error", platform::MB_OK);
  std::exit(THROWERROR_EXIT_CODE);
}

void OGLWINDOWSETTING(std::int32_t TYPECURSOR, const char* CURFILE, std::int32_t TYPEICON, const char* ICOFILE) {
  if (MOUSEFREE) platform::SetCursorPos(WIDTH / 2, HEIGHT / 2);
  SETTYPECURSOR = TYPECURSOR;
  CURSORFILE = CURFILE;
  SETTYPEICON = TYPEICON;
  ICONFILE = ICOFILE;
  GLVERT3FREMOVE = false;
  GLVERT3FENABLEEDIT = false;
}

}  // namespace framework
