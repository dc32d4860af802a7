// SPDX-License-Identifier: MIT
// How far presenting lets the program run ahead of the rasteriser, on the
// display-free driver, through the framework's own window and SwapBuffers.
// On SDL's offscreen driver presenting shows nothing and waits for nothing, so
// without pacing Mesa queued dozens of drawn-but-unfinished frames, each
// holding its binned draws in memory (a long headless run grew to 2.2 GB).
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace {

struct Sync {
  PFNGLFENCESYNCPROC fence = nullptr;
  PFNGLCLIENTWAITSYNCPROC wait = nullptr;
  PFNGLDELETESYNCPROC remove = nullptr;
};

class FramePacing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
    ASSERT_TRUE(framework::CREATEOGLWINDOW("pacing", SIDE, SIDE, 32, false));
  }
  static void TearDownTestSuite() { framework::DELETEOGLWINDOW(); }

  void SetUp() override {
    ASSERT_TRUE(SDL_GL_ExtensionSupported("GL_ARB_sync")) << "the driver has no fences to observe";
    sync.fence = reinterpret_cast<PFNGLFENCESYNCPROC>(SDL_GL_GetProcAddress("glFenceSync"));
    sync.wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(SDL_GL_GetProcAddress("glClientWaitSync"));
    sync.remove = reinterpret_cast<PFNGLDELETESYNCPROC>(SDL_GL_GetProcAddress("glDeleteSync"));
    ASSERT_TRUE(sync.fence && sync.wait && sync.remove);
    glViewport(0, 0, SIDE, SIDE);
  }

  // A frame that is quick to issue and slow to rasterise: many blended layers
  // over the whole window, as the cloud slab is.
  static void heavy_frame() {
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glBegin(GL_QUADS);
    for (int layer = 0; layer < LAYERS; ++layer) {
      glColor4f(0.01f, 0.01f, 0.01f, 0.5f);
      glVertex2f(-1, -1);
      glVertex2f(1, -1);
      glVertex2f(1, 1);
      glVertex2f(-1, 1);
    }
    glEnd();
    glDisable(GL_BLEND);
  }

  // Whether the work before `fence` is done, without waiting or flushing.
  bool done(GLsync fence) const { return sync.wait(fence, 0, 0) != GL_TIMEOUT_EXPIRED; }

  static constexpr int SIDE = 512;
  static constexpr int LAYERS = 400;
  Sync sync;
};

// When SwapBuffers returns, every frame before the one just presented is
// finished: the program is never more than one frame ahead.
TEST_F(FramePacing, SwapBuffersReturnsWithTheFrameBeforeFinished) {
  for (int round = 0; round < 3; ++round) {
    heavy_frame();
    const GLsync heavy_drawn = sync.fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(heavy_drawn, nullptr);
    ASSERT_TRUE(platform::SwapBuffers(framework::DCWINDOW));
    glClear(GL_COLOR_BUFFER_BIT);  // a frame that costs next to nothing
    ASSERT_TRUE(platform::SwapBuffers(framework::DCWINDOW));
    EXPECT_TRUE(done(heavy_drawn)) << "round " << round << ": the heavy frame is still queued";
    sync.remove(heavy_drawn);
  }
}

}  // namespace
