// SPDX-License-Identifier: MIT
// Device contexts of windows and the GL rendering context: stands in for
// Win32 GetDC, ReleaseDC, ChoosePixelFormat, SetPixelFormat, DescribePixelFormat,
// SwapBuffers and WGL's wglCreateContext, wglMakeCurrent and wglDeleteContext.
// A pixel format is a GL configuration that the backend has shown it can make
// a window with (backend.hpp); the backend's contexts are compatibility-profile
// contexts, so OpenGL 1.1 fixed function, evaluators and GLU all work.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/backend.hpp"
#include "platform/child_windows.hpp"
#include "platform/dc_objects.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace {

using detail::GlFormat;

// Formats handed out so far; a format's index is its position + 1. The first is
// the configuration new windows are made with.
std::vector<GlFormat>& formats() {
  static std::vector<GlFormat> list{detail::default_gl_format()};
  return list;
}

std::int32_t index_of(const GlFormat& f) {
  auto& list = formats();
  auto it = std::find(list.begin(), list.end(), f);
  if (it == list.end()) {
    list.push_back(f);
    return static_cast<std::int32_t>(list.size());
  }
  return static_cast<std::int32_t>(it - list.begin()) + 1;
}

// Whether the backend can make a window with this configuration: it picks the
// visual (X11) or EGL config when it makes the window, and fails there if none fits.
bool driver_offers(const GlFormat& f) {
  static std::map<std::vector<int>, bool> known;
  if (f.aux_buffers > 0) return false;  // the backend has no way to ask for auxiliary buffers
  const std::vector<int> key{f.red,       f.green,       f.blue,       f.alpha,       f.depth,  f.stencil,
                             f.accum_red, f.accum_green, f.accum_blue, f.accum_alpha, f.stereo, f.double_buffer};
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  bool ok = false;
  if (detail::backend().start(true)) {
    detail::WindowRequest probe_request;
    probe_request.x = probe_request.y = 0;
    probe_request.format = f;
    if (detail::BackendWindow* probe = detail::backend().create_window(probe_request)) {
      ok = true;
      detail::backend().destroy_window(probe);
    }
  }
  known.emplace(key, ok);
  return ok;
}

}  // namespace

namespace detail {

// A window's X visual is fixed when it is made, so a pixel format that differs
// from the one a window was made with costs re-making the already shown window
// (the window manager sees one window go and another come). Windows are made
// with what the usual request (32 bits of everything, as the framework asks)
// resolves to: 8-bit colour and alpha, depth 24, stencil 8 and, where the
// driver has one, an accumulation buffer of at least 8 bits a channel.
GlFormat default_gl_format() {
  static const GlFormat made_with = [] {
    GlFormat with_accum;
    with_accum.accum_red = with_accum.accum_green = with_accum.accum_blue = with_accum.accum_alpha = 8;
    return driver_offers(with_accum) ? with_accum : GlFormat{};
  }();
  return made_with;
}

}  // namespace detail

namespace {

detail::Window* window_of_dc(HDC dc) {
  detail::DeviceContext* record = detail::dc_table().find(dc);
  if (!record || record->memory) return nullptr;
  return detail::find_window(detail::top_level_of(record->window));
}

// The table of contexts outlives main; a context is deleted by
// wglDeleteContext only, never by its record at exit, when the display may
// already be gone.
struct GlContext {
  detail::BackendContext* context = nullptr;
};

detail::HandleTable<GlContext>& context_table() {
  static detail::HandleTable<GlContext> table;
  return table;
}

HGLRC current_rc = 0;

}  // namespace

HDC GetDC(HWND hwnd) {
  if (hwnd != 0 && !detail::find_window(hwnd)) return 0;
  auto dc = std::make_unique<detail::DeviceContext>();
  dc->window = hwnd;  // 0: the screen
  if (detail::Window* w = detail::find_window(hwnd)) dc->pixel_format = w->pixel_format;
  return detail::dc_table().insert(std::move(dc));
}

std::int32_t ReleaseDC(HWND, HDC dc) {
  detail::DeviceContext* record = detail::dc_table().find(dc);
  if (!record || record->memory) return 0;
  detail::dc_table().erase(dc);
  return 1;
}

std::int32_t ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
  if (!pfd || !detail::dc_table().find(dc)) return 0;
  if (pfd->iPixelType != PFD_TYPE_RGBA) return 0;

  GlFormat want;
  if (pfd->cColorBits > 0 && pfd->cColorBits <= 16) want.red = 5, want.green = 6, want.blue = 5;
  want.alpha = pfd->cAlphaBits;
  want.depth = pfd->cDepthBits;
  want.stencil = pfd->cStencilBits;
  if (pfd->cAccumRedBits || pfd->cAccumGreenBits || pfd->cAccumBlueBits || pfd->cAccumAlphaBits) {
    want.accum_red = pfd->cAccumRedBits;
    want.accum_green = pfd->cAccumGreenBits;
    want.accum_blue = pfd->cAccumBlueBits;
    want.accum_alpha = pfd->cAccumAlphaBits;
  } else {
    want.accum_red = want.accum_green = want.accum_blue = want.accum_alpha = pfd->cAccumBits / 4;
  }
  want.aux_buffers = pfd->cAuxBuffers;
  want.stereo = (pfd->dwFlags & PFD_STEREO) != 0;
  // Every window this layer makes is double-buffered.
  want.double_buffer = true;

  // Relax the request one step at a time, keeping what was already given up,
  // until the driver has the format: the closest match, as Win32 returns.
  using Step = void (*)(GlFormat&);
  static constexpr Step steps[] = {
      [](GlFormat&) {},
      [](GlFormat& f) { f.depth = std::min(f.depth, 24); },
      [](GlFormat& f) { f.stereo = false; },
      [](GlFormat& f) { f.aux_buffers = 0; },
      [](GlFormat& f) { f.stencil = std::min(f.stencil, 8); },
      [](GlFormat& f) { f.alpha = std::min(f.alpha, 8); },
      [](GlFormat& f) {
        f.accum_red = std::min(f.accum_red, 16), f.accum_green = std::min(f.accum_green, 16),
        f.accum_blue = std::min(f.accum_blue, 16), f.accum_alpha = std::min(f.accum_alpha, 16);
      },
      [](GlFormat& f) { f.accum_red = f.accum_green = f.accum_blue = f.accum_alpha = 0; },
      [](GlFormat& f) { f.depth = std::min(f.depth, 16); },
      [](GlFormat& f) { f.stencil = 0; },
      [](GlFormat& f) { f.alpha = 0; },
      [](GlFormat& f) { f.red = 5, f.green = 6, f.blue = 5; },
      [](GlFormat& f) { f.depth = 0; },
  };
  GlFormat candidate = want;
  for (Step step : steps) {
    step(candidate);
    if (driver_offers(candidate)) return index_of(candidate);
  }
  return 0;  // not even a plain double-buffered RGBA format
}

std::int32_t DescribePixelFormat(HDC, std::int32_t format, UINT size, PIXELFORMATDESCRIPTOR* pfd) {
  const auto& list = formats();
  const std::int32_t count = static_cast<std::int32_t>(list.size());
  if (format < 1 || format > count) return 0;
  if (pfd && size >= sizeof(PIXELFORMATDESCRIPTOR)) {
    const GlFormat& f = list[static_cast<std::size_t>(format - 1)];
    *pfd = PIXELFORMATDESCRIPTOR{};
    pfd->nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd->nVersion = 1;
    pfd->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (f.double_buffer ? PFD_DOUBLEBUFFER : 0) |
                   (f.stereo ? PFD_STEREO : 0);
    pfd->iPixelType = PFD_TYPE_RGBA;
    pfd->cColorBits = static_cast<BYTE>(f.red + f.green + f.blue + f.alpha);
    pfd->cRedBits = static_cast<BYTE>(f.red);
    pfd->cRedShift = static_cast<BYTE>(f.green + f.blue);
    pfd->cGreenBits = static_cast<BYTE>(f.green);
    pfd->cGreenShift = static_cast<BYTE>(f.blue);
    pfd->cBlueBits = static_cast<BYTE>(f.blue);
    pfd->cBlueShift = 0;
    pfd->cAlphaBits = static_cast<BYTE>(f.alpha);
    pfd->cAlphaShift = static_cast<BYTE>(f.alpha ? f.red + f.green + f.blue : 0);
    pfd->cAccumRedBits = static_cast<BYTE>(f.accum_red);
    pfd->cAccumGreenBits = static_cast<BYTE>(f.accum_green);
    pfd->cAccumBlueBits = static_cast<BYTE>(f.accum_blue);
    pfd->cAccumAlphaBits = static_cast<BYTE>(f.accum_alpha);
    pfd->cAccumBits = static_cast<BYTE>(f.accum_red + f.accum_green + f.accum_blue + f.accum_alpha);
    pfd->cDepthBits = static_cast<BYTE>(f.depth);
    pfd->cStencilBits = static_cast<BYTE>(f.stencil);
    pfd->cAuxBuffers = static_cast<BYTE>(f.aux_buffers);
    pfd->iLayerType = PFD_MAIN_PLANE;
  }
  return count;
}

BOOL SetPixelFormat(HDC dc, std::int32_t format, const PIXELFORMATDESCRIPTOR*) {
  detail::DeviceContext* record = detail::dc_table().find(dc);
  detail::Window* window = window_of_dc(dc);
  const auto& list = formats();
  if (!record || !window || format < 1 || format > static_cast<std::int32_t>(list.size())) return FALSE;
  // A window's pixel format is set once for its life.
  if (window->pixel_format != 0) return window->pixel_format == format ? TRUE : FALSE;
  const GlFormat& wanted = list[static_cast<std::size_t>(format - 1)];
  if (!(window->gl_format == wanted) && !detail::remake_native_window(*window, wanted)) return FALSE;
  window->pixel_format = format;
  record->pixel_format = format;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  detail::Window* window = window_of_dc(dc);
  if (!window || !window->native || window->pixel_format == 0) return 0;
  // wglCreateContext leaves the calling thread's current context as it was.
  detail::BackendContext* made = detail::backend().create_context(window->native, window->gl_format);
  if (!made) return 0;
  auto record = std::make_unique<GlContext>();
  record->context = made;
  return context_table().insert(std::move(record));
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
  if (rc == 0) {
    detail::backend().make_current(nullptr, nullptr);
    current_rc = 0;
    return TRUE;
  }
  GlContext* context = context_table().find(rc);
  detail::Window* window = window_of_dc(dc);
  if (!context || !window || !window->native) return FALSE;
  if (!detail::backend().make_current(window->native, context->context)) return FALSE;
  current_rc = rc;
  return TRUE;
}

BOOL wglDeleteContext(HGLRC rc) {
  GlContext* context = context_table().find(rc);
  if (!context) return FALSE;
  const bool current = rc == current_rc;
  if (current) current_rc = 0;
  detail::backend().delete_context(context->context, current);
  context_table().erase(rc);
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  detail::Window* window = window_of_dc(dc);
  if (!window || !window->native) return FALSE;
  // Child windows have no surface of their own: their pictures go over the frame.
  detail::composite_child_windows(window->self);
  const GlContext* context = context_table().find(current_rc);
  detail::backend().swap_buffers(window->native, context ? context->context : nullptr);
  return TRUE;
}

}  // namespace platform
