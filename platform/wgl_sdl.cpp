// Device contexts of windows and the GL rendering context on SDL2: stands in for
// Win32 GetDC, ReleaseDC, ChoosePixelFormat, SetPixelFormat, DescribePixelFormat,
// SwapBuffers and WGL's wglCreateContext, wglMakeCurrent and wglDeleteContext.
// A pixel format is an SDL GL configuration that this driver has shown it can
// make; contexts are compatibility-profile contexts, so OpenGL 1.1 fixed
// function, evaluators and GLU all work. On a driver that shows nothing,
// SwapBuffers keeps a context at most one frame ahead of its finished frames,
// as a shown window's swap does by itself.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/child_windows.hpp"
#include "platform/dc_objects.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace platform {
namespace detail {

void apply_gl_format(const GlFormat& f) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, f.red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, f.green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, f.blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alpha);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depth);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencil);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, f.accum_red);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, f.accum_green);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, f.accum_blue);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, f.accum_alpha);
  SDL_GL_SetAttribute(SDL_GL_STEREO, f.stereo ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.double_buffer ? 1 : 0);
  // Fixed-function GL 1.1 and GLU need the compatibility profile.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

}  // namespace detail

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

// Whether the driver can make a window with this configuration: SDL picks the
// visual (X11) or EGL config when it makes the window, and fails there if none fits.
bool driver_offers(const GlFormat& f) {
  static std::map<std::vector<int>, bool> known;
  if (f.aux_buffers > 0) return false;  // SDL has no way to ask for auxiliary buffers
  const std::vector<int> key{f.red, f.green, f.blue, f.alpha, f.depth, f.stencil, f.accum_red,
                             f.accum_green, f.accum_blue, f.accum_alpha, f.stereo, f.double_buffer};
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  bool ok = false;
  if (detail::ensure_gl_driver()) {
    detail::apply_gl_format(f);
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe) {
      ok = true;
      SDL_DestroyWindow(probe);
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

// The sync-object calls of GL 3.2 / ARB_sync, looked up once a context is current.
struct SyncCalls {
  PFNGLFENCESYNCPROC fence = nullptr;
  PFNGLCLIENTWAITSYNCPROC wait = nullptr;
  PFNGLDELETESYNCPROC remove = nullptr;
};

// The table of contexts outlives main; a context is deleted by
// wglDeleteContext only, never by its record at exit, when the display may
// already be gone.
struct GlContext {
  SDL_GLContext context = nullptr;
  bool sync_looked_up = false;
  SyncCalls sync;
  GLsync frame_done = nullptr;  // signalled when the last presented frame is drawn

  // Called with this context current, before a frame is presented on a
  // driver that shows nothing. There (SDL's offscreen driver: an EGL pbuffer,
  // whose swap does no work) nothing makes the program wait for the
  // rasteriser, and Mesa's llvmpipe queued frames of binned draws (megabytes
  // each at 800 x 600; a long run held 2.2 GB) faster than it drew them.
  // Waiting for the frame before this one keeps one frame in flight, as a
  // shown window's swap does by itself.
  void pace_frames() {
    if (!sync_looked_up) {
      sync_looked_up = true;
      if (SDL_GL_ExtensionSupported("GL_ARB_sync")) {
        sync.fence = reinterpret_cast<PFNGLFENCESYNCPROC>(SDL_GL_GetProcAddress("glFenceSync"));
        sync.wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(SDL_GL_GetProcAddress("glClientWaitSync"));
        sync.remove = reinterpret_cast<PFNGLDELETESYNCPROC>(SDL_GL_GetProcAddress("glDeleteSync"));
      }
      if (!sync.fence || !sync.wait || !sync.remove) sync = SyncCalls{};
    }
    if (!sync.fence) {
      glFinish();
      return;
    }
    GLsync previous = frame_done;
    frame_done = sync.fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the rasteriser starts on this frame while the next one is issued
    if (previous) {
      while (sync.wait(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
      }
      sync.remove(previous);
    }
  }

  // With this context current: the pending fence goes with it.
  void drop_fence() {
    if (frame_done && sync.remove) sync.remove(frame_done);
    frame_done = nullptr;
  }
};

detail::HandleTable<GlContext>& context_table() {
  static detail::HandleTable<GlContext> table;
  return table;
}

HGLRC current_rc = 0;

// Whether presenting a frame shows it nowhere, so the swap waits for nothing.
bool presents_nothing() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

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
      [](GlFormat& f) { f.accum_red = std::min(f.accum_red, 16), f.accum_green = std::min(f.accum_green, 16),
                        f.accum_blue = std::min(f.accum_blue, 16), f.accum_alpha = std::min(f.accum_alpha, 16); },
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
  if (!(window->gl_format == wanted) && !detail::remake_sdl_window(*window, wanted)) return FALSE;
  window->pixel_format = format;
  record->pixel_format = format;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  detail::Window* window = window_of_dc(dc);
  if (!window || !window->sdl || window->pixel_format == 0) return 0;
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  detail::apply_gl_format(window->gl_format);
  SDL_GLContext made = SDL_GL_CreateContext(window->sdl);
  if (!made) return 0;
  // wglCreateContext leaves the calling thread's current context as it was.
  if (previous)
    SDL_GL_MakeCurrent(previous_window, previous);
  else
    SDL_GL_MakeCurrent(window->sdl, nullptr);
  auto record = std::make_unique<GlContext>();
  record->context = made;
  return context_table().insert(std::move(record));
}

BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
  if (rc == 0) {
    if (SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    current_rc = 0;
    return TRUE;
  }
  GlContext* context = context_table().find(rc);
  detail::Window* window = window_of_dc(dc);
  if (!context || !window || !window->sdl) return FALSE;
  if (SDL_GL_MakeCurrent(window->sdl, context->context) != 0) return FALSE;
  current_rc = rc;
  // Frames are not paced by the display.
  SDL_GL_SetSwapInterval(0);
  return TRUE;
}

BOOL wglDeleteContext(HGLRC rc) {
  GlContext* context = context_table().find(rc);
  if (!context) return FALSE;
  if (rc == current_rc) {
    context->drop_fence();
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    current_rc = 0;
  }
  SDL_GL_DeleteContext(context->context);
  context_table().erase(rc);
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  detail::Window* window = window_of_dc(dc);
  if (!window || !window->sdl) return FALSE;
  // Child windows have no surface of their own: their pictures go over the frame.
  detail::composite_child_windows(window->self);
  if (presents_nothing())
    if (GlContext* context = context_table().find(current_rc)) context->pace_frames();
  SDL_GL_SwapWindow(window->sdl);
  return TRUE;
}

}  // namespace platform
