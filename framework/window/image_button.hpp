// Image buttons: child windows of the "IMAGEBUTTON" class that show normal,
// hover and pressed pictures, take the outline of their picture and notify
// their parent with WM_COMMAND when clicked. Builds on the platform layer's
// child windows, properties, regions and painting.
#pragma once

#include "platform/win32_types.hpp"

namespace framework {

// The window procedure of the "IMAGEBUTTON" class.
platform::LRESULT HOVERBUTTONHANDLER(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                     platform::LPARAM lparam);

}  // namespace framework
