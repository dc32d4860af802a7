// SPDX-License-Identifier: MIT
// Windows: stands in for Win32 CreateWindowExA, ShowWindow, UpdateWindow,
// DestroyWindow, IsWindow, MoveWindow, GetWindowRect, GetClientRect,
// ScreenToClient, GetParent, GetDlgCtrlID, SetWindowTextA, GetWindowTextA,
// GetSystemMetrics and CreateStatusWindowA, and keeps the window table with
// its tree of parents and children. Builds on the backend table
// (backend.hpp): a top-level window is a backend window whose size is its
// client area; child windows exist only in the layer's table. Classes,
// cursors and painting have files of their own.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dc_objects.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace detail {

bool (*region_hit_test)(HRGN, std::int32_t, std::int32_t) = nullptr;

HandleTable<Window>& window_table() {
  static HandleTable<Window> table;
  return table;
}

Window* find_window(HWND hwnd) { return hwnd ? window_table().find(hwnd) : nullptr; }

HWND top_level_of(HWND hwnd) {
  Window* w = find_window(hwnd);
  while (w && w->parent) {
    hwnd = w->parent;
    w = find_window(hwnd);
  }
  return w ? hwnd : 0;
}

BackendWindow* native_window_of(HWND hwnd) {
  Window* top = find_window(top_level_of(hwnd));
  return top ? top->native : nullptr;
}

HWND window_from_native(BackendWindow* native) {
  HWND found = 0;
  if (!native) return 0;
  window_table().for_each([&](std::uint32_t h, const Window& w) {
    if (w.native == native) found = h;
  });
  return found;
}

POINT client_origin_in_top(HWND hwnd) {
  POINT p{0, 0};
  Window* w = find_window(hwnd);
  while (w && w->parent) {
    p.x = detail::add32(p.x, w->x);
    p.y = detail::add32(p.y, w->y);
    w = find_window(w->parent);
  }
  return p;
}

POINT client_origin_on_screen(HWND hwnd) {
  const POINT origin = client_origin_in_top(hwnd);
  const Window* top = find_window(top_level_of(hwnd));
  return top ? POINT{add32(top->x, origin.x), add32(top->y, origin.y)} : origin;
}

HWND window_at(HWND top, POINT client, POINT* local) {
  HWND hwnd = top;
  POINT p = client;
  for (;;) {
    Window* w = find_window(hwnd);
    if (!w) break;
    HWND hit = 0;
    // Later children lie on top of earlier ones.
    for (auto it = w->children.rbegin(); it != w->children.rend() && !hit; ++it) {
      Window* c = find_window(*it);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      const std::int32_t cx = detail::sub32(p.x, c->x), cy = detail::sub32(p.y, c->y);
      if (cx < 0 || cy < 0 || cx >= c->width || cy >= c->height) continue;
      if (c->region && region_hit_test && !region_hit_test(c->region, cx, cy)) continue;
      hit = *it;
      p = POINT{cx, cy};
    }
    if (!hit) break;
    hwnd = hit;
  }
  if (local) *local = p;
  return hwnd;
}

bool remake_native_window(Window& window, const GlFormat& format) {
  if (!window.native) return false;
  BackendWindow* made = backend().remake_window(window.native, format, window.width, window.height);
  if (!made) return false;
  window.native = made;
  window.gl_format = format;
  // A shown window has been framed anew: the client takes its place inside.
  if (const WindowPlace place = backend().window_place(made); place.shown) {
    window.x = place.x;
    window.y = place.y;
  }
  return true;
}

}  // namespace detail

using detail::find_window;
using detail::mark_for_paint;
using detail::Window;
using detail::WindowClass;

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, HWND parent, HMENU menu_or_id,
                     HINSTANCE instance, void* /*param*/) {
  if (!class_name) return 0;
  const WindowClass* cls = detail::find_class(class_name);
  if (!cls) return 0;
  const bool child = (style & WS_CHILD) != 0;
  Window* parent_window = find_window(parent);
  if (child && !parent_window) return 0;

  auto record = std::make_unique<Window>();
  record->class_name = cls->name;
  record->proc = cls->proc;
  record->style = style & ~WS_VISIBLE;  // becomes visible when shown, after WM_CREATE
  record->ex_style = ex_style;
  record->instance = instance;
  record->cursor = cls->cursor;
  record->background = cls->background;
  if (window_name) record->text = window_name;
  if (width == CW_USEDEFAULT) width = 640;
  if (height == CW_USEDEFAULT) height = 480;
  record->width = std::max(width, 0);
  record->height = std::max(height, 0);

  if (child) {
    record->parent = parent;
    record->control_id = static_cast<std::int32_t>(menu_or_id);
    record->x = x == CW_USEDEFAULT ? 0 : x;
    record->y = y == CW_USEDEFAULT ? 0 : y;
  } else {
    if (!detail::backend().start(true)) return 0;
    record->menu = menu_or_id;
    // A pop-up window's default position is the screen's top-left corner;
    // other windows are placed by the system. A default x makes y unused.
    const bool popup = (style & WS_POPUP) != 0;
    const std::optional<int> placed = popup ? std::optional<int>(0) : std::nullopt;
    const std::string title = detail::cp1252_to_utf8(record->text);
    detail::WindowRequest request;
    request.title = title.c_str();
    request.x = x == CW_USEDEFAULT ? placed : x;
    request.y = x == CW_USEDEFAULT || y == CW_USEDEFAULT ? placed : y;
    request.width = record->width;
    request.height = record->height;
    request.borderless = (style & WS_CAPTION) != WS_CAPTION;
    request.resizable = (style & WS_THICKFRAME) != 0;
    request.format = record->gl_format = detail::default_gl_format();
    detail::BackendWindow* made = detail::backend().create_window(request);
    if (!made) return 0;
    record->native = made;
    const detail::WindowPlace place = detail::backend().window_place(made);
    record->x = place.x;
    record->y = place.y;
  }

  Window* w = record.get();
  detail::BackendWindow* const made_native = record->native;
  const HWND hwnd = detail::window_table().insert(std::move(record));
  if (!hwnd) {
    if (made_native) detail::backend().destroy_window(made_native);
    return 0;
  }
  w->self = hwnd;
  if (child) parent_window->children.push_back(hwnd);

  // WM_CREATE reaches the procedure before CreateWindowExA returns; -1 refuses
  // the window. (LPARAM is 32 bits here, too narrow for a CREATESTRUCT pointer.)
  if (w->proc(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (!find_window(hwnd)) return 0;  // destroyed during WM_CREATE
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL ShowWindow(HWND hwnd, std::int32_t cmd_show) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  const BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (cmd_show == SW_HIDE) {
    w->style &= ~WS_VISIBLE;
    if (w->native) detail::backend().show_window(w->native, false);
    if (Window* p = find_window(w->parent)) mark_for_paint(*p);
  } else {
    w->style |= WS_VISIBLE;
    if (w->native) {
      // A Win32 window has its frame from creation; a window manager adds one
      // only after mapping. The backend waits for it, and the client takes
      // its place inside, so that GetWindowRect is right once shown.
      const bool mapped = detail::backend().show_window(w->native, true);
      detail::set_foreground(hwnd);
      if (mapped) {
        const detail::WindowPlace place = detail::backend().window_place(w->native);
        w->x = place.x;
        w->y = place.y;
      }
    }
    mark_for_paint(*w);
  }
  return was_visible;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  if (w->needs_paint && (w->style & WS_VISIBLE)) w->proc(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (w->native) detail::backend().show_window(w->native, false);
  // The window gets WM_DESTROY first, then its children, as in Win32; the handle
  // stays valid until all of them have run.
  w->proc(hwnd, WM_DESTROY, 0, 0);
  w = find_window(hwnd);
  if (!w) return TRUE;
  const std::vector<HWND> children = w->children;
  for (HWND child : children) DestroyWindow(child);
  w = find_window(hwnd);
  if (!w) return TRUE;
  if (Window* p = find_window(w->parent)) {
    auto& siblings = p->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    mark_for_paint(*p);
  }
  if (w->region) DeleteObject(w->region);
  detail::forget_window(hwnd);
  // Device contexts still naming the window now name nothing.
  detail::dc_table().for_each([&](std::uint32_t, const detail::DeviceContext& dc) {
    if (dc.window == hwnd) const_cast<detail::DeviceContext&>(dc).window = 0;
  });
  if (const std::unique_ptr<Window> gone = detail::window_table().take(hwnd); gone && gone->native)
    detail::backend().destroy_window(gone->native);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return find_window(hwnd) ? TRUE : FALSE; }

BOOL MoveWindow(HWND hwnd, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, BOOL repaint) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  w->width = std::max(width, 0);
  w->height = std::max(height, 0);
  w->x = x;
  w->y = y;
  if (w->native) detail::backend().move_window(w->native, x, y, width, height);
  if (repaint) {
    mark_for_paint(*w);
    if (Window* p = find_window(w->parent)) mark_for_paint(*p);
  }
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = find_window(hwnd);
  if (!w || !rect) return FALSE;
  if (w->native) {
    const detail::WindowPlace frame = detail::backend().window_place(w->native);
    using detail::add32;
    *rect =
        RECT{detail::sub32(w->x, frame.border_left), detail::sub32(w->y, frame.border_top),
             add32(add32(w->x, w->width), frame.border_right), add32(add32(w->y, w->height), frame.border_bottom)};
    return TRUE;
  }
  // Child windows: screen position through the top-level window's origin.
  const POINT origin = detail::client_origin_on_screen(hwnd);
  using detail::add32;
  *rect = RECT{origin.x, origin.y, add32(origin.x, w->width), add32(origin.y, w->height)};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!find_window(hwnd) || !point) return FALSE;
  const POINT origin = detail::client_origin_on_screen(hwnd);
  *point = POINT{detail::sub32(point->x, origin.x), detail::sub32(point->y, origin.y)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = find_window(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w ? w->parent : 0;
}

std::int32_t GetDlgCtrlID(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w && w->parent ? w->control_id : 0;
}

std::int32_t GetSystemMetrics(std::int32_t index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  if (!detail::backend().start(false)) return 0;
  int width = 0, height = 0;
  if (!detail::backend().screen_size(&width, &height)) return 0;
  return index == SM_CXSCREEN ? width : height;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  Window* w = find_window(hwnd);
  if (!w) return FALSE;
  w->text = text ? text : "";
  if (w->native) detail::backend().set_title(w->native, detail::cp1252_to_utf8(w->text).c_str());
  return TRUE;
}

std::int32_t GetWindowTextA(HWND hwnd, char* buffer, std::int32_t size) {
  Window* w = find_window(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  const std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<std::int32_t>(n);
}

HWND CreateStatusWindowA(LONG, const char*, HWND, UINT) { return 0; }

}  // namespace platform
