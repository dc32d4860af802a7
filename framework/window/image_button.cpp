// Image buttons (see image_button.hpp).
#include "framework/window/image_button.hpp"

#include "platform/win32.hpp"

namespace framework {

platform::LRESULT HOVERBUTTONHANDLER(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                     platform::LPARAM lparam) {
  return platform::DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace framework
