// SPDX-License-Identifier: MIT
// The GL window's procedure and the input state it keeps: the key table, the
// mouse buttons, the view angles and depth that mouse drags change, the ACTIVE
// flag of the frame loop, and the optional FPS title. SETGLKEY and
// SETGLMOUSEMOVE give the frame that state. Builds on the framework state and
// the platform layer's message, capture and window-text calls.
#pragma once

#include <cstdint>
#include <string>

#include "framework/window/framework_state.hpp"
#include "platform/win32_types.hpp"

namespace framework {

// The "GLWindow" class procedure.
platform::LRESULT GLWNDPROC(platform::HWND WINDOW, platform::UINT AMESSAGE, platform::WPARAM WPARAM_,
                            platform::LPARAM LPARAM_);

// Whether the key whose virtual-key code is KEY's byte value is held
// (letters in upper case: 'A' is the A key).
FLAG SETGLKEY(char KEY);

// Stores SPEED for later mouse moves and applies the view (depth, two
// rotations) to the current GL matrix in the layout XYZ (GL_M0..GL_MZ).
void SETGLMOUSEMOVE(std::int32_t XYZ, std::int32_t SPEED);

// The mouse model for one WM_MOUSEMOVE at client position (X, Y).
void mouse_model(std::int32_t X, std::int32_t Y);

// The FPS title step of a WM_TIMER tick: turns FPSCOUNT into frames per second,
// steers FORCEFPS towards ADDFORCEFPS, writes the title, resets the count.
void fps_title_step();

// The title the FPS step writes: "<title> - FPS [<rate>]".
std::string fps_title_text(const char* TITLE, std::int32_t RATE);

}  // namespace framework
