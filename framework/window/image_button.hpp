// SPDX-License-Identifier: MIT
// Image buttons: the window procedure of the "IMAGEBUTTON" class. A button is a
// child window that shows a normal, hover or pressed picture, takes the outline
// of its normal picture and posts WM_COMMAND to its parent when clicked. All of
// a button's state lives in its window properties. Builds on the bitmap and
// region operations (bitmap_region.hpp) and the platform layer's windows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32_types.hpp"

namespace framework {

// The picture file of a button's state: BMPTYPE, the control ID in decimal,
// the state letter ('N' normal, 'H' hover, 'P' pressed) and ".BMP". With BMPTYPE
// "pictures/knob" the button with ID 7 reads "pictures/knob7N.BMP" and so on.
std::string button_picture_name(std::int32_t ID, char STATE);

platform::LRESULT HOVERBUTTONHANDLER(platform::HWND WND, platform::UINT IMSG, platform::WPARAM WPARAM_,
                                     platform::LPARAM LPARAM_);

// The transparent colour and tolerance that cut a button's shape.
inline constexpr std::uint32_t BUTTON_TRANSCOLOR = 0xFF00FF;
inline constexpr std::uint8_t BUTTON_TOLERANCE = 1;

}  // namespace framework
