// SPDX-License-Identifier: MIT
// Child windows (WS_CHILD) as the layer keeps them: SDL has no child windows, so
// a child is a record of its own inside its parent's client area, with a picture
// that its painting writes and that is laid over the parent's GL image, clipped
// to the child's window region, whenever the parent's buffers are swapped.
// Internal to platform/.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_types.hpp"

namespace platform::detail {

// A window's painted picture: 0x00RRGGBB words, rows from the top.
struct WindowSurface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
};

// The picture that painting into HWND's device context writes; nullptr for a
// window that has none (the GL window draws with GL only).
WindowSurface* window_surface(HWND hwnd);

// Draws the painted pictures of TOP's child windows over its GL back buffer;
// called by SwapBuffers with TOP's context current. Leaves the GL state as it was.
void composite_child_windows(HWND top);

}  // namespace platform::detail
