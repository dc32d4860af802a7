// SPDX-License-Identifier: MIT
// The layer's device contexts: a window's context (GetDC, BeginPaint) and memory
// contexts (CreateCompatibleDC) share one handle table. A memory context holds
// the bitmap and palette selected into it; a window context names its window
// and the pixel format set on it. Internal to platform/.
#pragma once

#include <cstdint>

#include "platform/handle_table.hpp"
#include "platform/win32_types.hpp"

namespace platform::detail {

struct DeviceContext {
  HWND window = 0;  // 0 for a memory context
  bool memory = false;
  HBITMAP bitmap = 0;  // selected bitmap (memory contexts)
  HPALETTE palette = 0;  // selected palette
  std::int32_t pixel_format = 0;  // set by SetPixelFormat (window contexts)
};

HandleTable<DeviceContext>& dc_table();

}  // namespace platform::detail
