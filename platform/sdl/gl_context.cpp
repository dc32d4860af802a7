// SPDX-License-Identifier: MIT
// GL contexts on SDL2: the GL attributes of a configuration, contexts made,
// made current, deleted and presented. On a driver that shows nothing, the
// swap keeps a context at most one frame ahead of its finished frames, as a
// shown window's swap does by itself. Builds on SDL2's GL functions and the
// sync objects of GL 3.2 / ARB_sync; stands in for the system side of Win32
// wglCreateContext, wglMakeCurrent, wglDeleteContext and SwapBuffers.
#include <GL/gl.h>
#include <GL/glext.h>

#include <map>

#include "platform/sdl/sdl_backend.hpp"

namespace platform::detail::sdl {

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

namespace {

// A backend context is an SDL GL context.
SDL_GLContext native(BackendContext* context) { return reinterpret_cast<SDL_GLContext>(context); }
BackendContext* ours(SDL_GLContext context) { return reinterpret_cast<BackendContext*>(context); }

// The sync-object calls of GL 3.2 / ARB_sync, looked up once a context is current.
struct SyncCalls {
  PFNGLFENCESYNCPROC fence = nullptr;
  PFNGLCLIENTWAITSYNCPROC wait = nullptr;
  PFNGLDELETESYNCPROC remove = nullptr;
};

// A context's frame pacing. Kept until its context is deleted, never freed at
// exit, when the display may already be gone.
struct Pacing {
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

std::map<SDL_GLContext, Pacing>& pacing() {
  static std::map<SDL_GLContext, Pacing> table;
  return table;
}

// Whether presenting a frame shows it nowhere, so the swap waits for nothing.
bool presents_nothing() { return shows_nothing(SDL_GetCurrentVideoDriver()); }

}  // namespace

BackendContext* create_context(BackendWindow* window, const GlFormat& format) {
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  apply_gl_format(format);
  SDL_GLContext made = SDL_GL_CreateContext(sdl::native(window));
  if (!made) return nullptr;
  // The current context stays as it was.
  if (previous)
    SDL_GL_MakeCurrent(previous_window, previous);
  else
    SDL_GL_MakeCurrent(sdl::native(window), nullptr);
  pacing()[made] = Pacing{};
  return ours(made);
}

bool make_current(BackendWindow* window, BackendContext* context) {
  if (!context) {
    if (SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    return true;
  }
  if (SDL_GL_MakeCurrent(sdl::native(window), native(context)) != 0) return false;
  // Frames are not paced by the display.
  SDL_GL_SetSwapInterval(0);
  return true;
}

void delete_context(BackendContext* context, bool current) {
  if (current) {
    if (const auto it = pacing().find(native(context)); it != pacing().end()) it->second.drop_fence();
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  }
  SDL_GL_DeleteContext(native(context));
  pacing().erase(native(context));
}

void swap_buffers(BackendWindow* window, BackendContext* context) {
  if (context && presents_nothing())
    if (const auto it = pacing().find(native(context)); it != pacing().end()) it->second.pace_frames();
  SDL_GL_SwapWindow(sdl::native(window));
}

}  // namespace platform::detail::sdl
