// SPDX-License-Identifier: MIT
// The GL window's procedure, the mouse model and the FPS title (see
// window_procedure.hpp). Builds on the platform layer's messages, capture,
// cursor, painting and window text.
#include "framework/window/window_procedure.hpp"

#include <GL/gl.h>

#include <cmath>

#include "platform/win32.hpp"

namespace framework {

namespace {

// Everything that is not answered on the spot goes here.
platform::LRESULT default_path(platform::HWND WINDOW, platform::UINT AMESSAGE, platform::WPARAM WPARAM_,
                               platform::LPARAM LPARAM_) {
  if (WPARAM_ == 0) platform::UpdateWindow(HSTATUS);
  return platform::DefWindowProcA(WINDOW, AMESSAGE, WPARAM_, LPARAM_);
}

// A 32-bit float from an extended-precision result.
float stored(long double value) { return static_cast<float>(value); }

// A button's release, from its button-up or from the focus going elsewhere.
void release_left_button() {
  LEFTMOUSEDOWN = false;
  XCOORD = 0;
  YCOORD = 0;
}
void release_right_button() { RIGHTMOUSEDOWN = false; }

}  // namespace

platform::LRESULT GLWNDPROC(platform::HWND WINDOW, platform::UINT AMESSAGE, platform::WPARAM WPARAM_,
                            platform::LPARAM LPARAM_) {
  using namespace platform;
  if (input_overlay && input_overlay(WINDOW, AMESSAGE, WPARAM_, LPARAM_))
    return default_path(WINDOW, AMESSAGE, WPARAM_, LPARAM_);
  switch (AMESSAGE) {
    case WM_CREATE: ACTIVE = true; return 0;
    case WM_DESTROY:
      ACTIVE = false;
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      // Drawing belongs to the frame loop; painting only validates the window.
      PAINTSTRUCT ps{};
      BeginPaint(WINDOW, &ps);
      UpdateWindow(HSTATUS);
      EndPaint(WINDOW, &ps);
      return 0;
    }
    case WM_CONTEXTMENU:
      if (SHOWMENUBAR && CREATEMOUSEMENU) CREATEMOUSEMENU();
      break;
    case WM_KEYDOWN:
      if (WPARAM_ == VK_ESCAPE) {
        // The loop's end: WM_DESTROY handled at once, the window itself stays.
        SendMessageA(HWINDOW, WM_DESTROY, 0, 0);
        return 0;
      }
      SETKEY[WPARAM_] = -1;  // down: all 32 bits set
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // A key let go while Alt is held comes up as a system key; it must still
      // come up here, or the frame would go on acting on it as if held.
      SETKEY[WPARAM_] = 0;
      MOUSEFREE = false;
      break;
    case WM_KILLFOCUS:
      // Whatever is let go while another window has the keyboard never
      // reaches us, so nothing may stay held past the focus loss.
      for (auto& key : SETKEY) key = 0;
      release_left_button();
      release_right_button();
      ReleaseCapture();
      break;
    case WM_COMMAND:
      if (SHOWMENUBAR && GETINPUTCOMMAND) GETINPUTCOMMAND(WINDOW, AMESSAGE, WPARAM_, LPARAM_);
      return 0;
    case WM_TIMER:
      if (VIEWFPS && WPARAM_ == FPS_TIMER) fps_title_step();
      break;
    case WM_MOUSEMOVE: mouse_model(GET_X_LPARAM(LPARAM_), GET_Y_LPARAM(LPARAM_)); break;
    case WM_LBUTTONDOWN:
      ReleaseCapture();
      SetCapture(HWINDOW);
      LEFTMOUSEDOWN = true;
      XCOORD = GET_X_LPARAM(LPARAM_);
      YCOORD = GET_Y_LPARAM(LPARAM_);
      break;
    case WM_LBUTTONUP:
      ReleaseCapture();
      release_left_button();
      break;
    case WM_RBUTTONDOWN:
      ReleaseCapture();
      SetCapture(HWINDOW);
      RIGHTMOUSEDOWN = true;
      ZCOORD = GET_Y_LPARAM(LPARAM_);
      break;
    case WM_RBUTTONUP:
      ReleaseCapture();
      release_right_button();
      break;
    default:
      // WM_SYSCOMMAND included: the screen saver and power saving go on as usual.
      break;
  }
  return default_path(WINDOW, AMESSAGE, WPARAM_, LPARAM_);
}

void mouse_model(std::int32_t X, std::int32_t Y) {
  // Positions are signed 16-bit client coordinates, so their differences fit.
  if (LEFTMOUSEDOWN) {
    XROT = stored(XROT + (static_cast<long double>(Y - YCOORD) / 2) * MSPEED);
    YROT = stored(YROT + (static_cast<long double>(X - XCOORD) / 2) * MSPEED);
    XCOORD = X;
    YCOORD = Y;
  }
  if (RIGHTMOUSEDOWN && !MOUSEFREE) {
    DEPTH = stored(DEPTH - (static_cast<long double>(Y - ZCOORD) / 10) * MSPEED);
    ZCOORD = Y;
  }
  if (MOUSEFREE && platform::GetForegroundWindow() == HWINDOW) {
    platform::GetCursorPos(&MPOS);
    const std::int32_t cx = WIDTH / 2, cy = HEIGHT / 2;
    platform::SetCursorPos(cx, cy);
    // Screen positions are 32-bit: their offsets from the centre are checked.
    XROT = stored(XROT + (static_cast<long double>(checked_sub(MPOS.x, cx)) / 100) * MSPEED);
    YROT = stored(YROT + (static_cast<long double>(checked_sub(MPOS.y, cy)) / 100) * MSPEED);
    if (YROT > 60.0f) YROT = 60.0f;
    if (YROT < -60.0f) YROT = -60.0f;
  }
}

FLAG SETGLKEY(char KEY) { return SETKEY[static_cast<unsigned char>(KEY)] != 0; }

void SETGLMOUSEMOVE(std::int32_t XYZ, std::int32_t SPEED) {
  MSPEED = SPEED;
  switch (XYZ) {
    case GL_M0:
      glTranslatef(0.0f, 0.0f, -DEPTH);
      glRotatef(XROT, 1.0f, 0.0f, 0.0f);
      glRotatef(YROT, 0.0f, 1.0f, 0.0f);
      break;
    case GL_MX:
      glTranslatef(0.0f, -DEPTH, 0.0f);
      glRotatef(XROT, 1.0f, 0.0f, 0.0f);
      glRotatef(YROT, 0.0f, 0.0f, 1.0f);
      break;
    case GL_MY:
      glTranslatef(-DEPTH, 0.0f, 0.0f);
      glRotatef(XROT, 0.0f, 0.0f, -1.0f);
      glRotatef(YROT, 0.0f, 1.0f, 0.0f);
      break;
    case GL_MZ:
      glTranslatef(0.0f, 0.0f, -DEPTH);
      glRotatef(XROT, 0.0f, 1.0f, 0.0f);
      glRotatef(YROT, 1.0f, 0.0f, 0.0f);
      break;
    default: break;
  }
}

std::string fps_title_text(const char* TITLE, std::int32_t RATE) {
  return std::string(TITLE ? TITLE : "") + " - FPS [" + std::to_string(RATE) + "]";
}

void fps_title_step() {
  const std::int32_t frames_ms = checked_mul(checked_mul(FORCEFPS, 1000), FPSCOUNT);
  // Rounded to nearest, halves to even (the default rounding mode).
  const long double rate = std::nearbyint(static_cast<long double>(frames_ms) / FPS_INTERVAL);
  if (rate > 2147483647.0L || rate < -2147483648.0L) RUNTIME_ERROR("FPS rate outside the 32-bit range");
  FPSCOUNT = static_cast<std::int32_t>(rate);
  if (ADDFORCEFPS > 1) {
    if (FPSCOUNT < ADDFORCEFPS) FORCEFPS = checked_add(FORCEFPS, 1);
    if (FPSCOUNT > ADDFORCEFPS) FORCEFPS = checked_sub(FORCEFPS, 1);
  }
  if (FPSCOUNT < 1) FPSCOUNT = 1;
  FPSRATE = FPSCOUNT;
  platform::SetWindowTextA(HWINDOW, fps_title_text(SETTITLENAME, FPSCOUNT).c_str());
  FPSCOUNT = 0;
}

}  // namespace framework
