// SPDX-License-Identifier: MIT
// The demo's own frame loop (app::FRAME: one message, draw, swap) on a small
// window of the display-free driver, fed with input the way SDL would hand it
// over: a long flood of key repeats and a drag while frames run, and a key let
// go with Alt held. Nothing stays held, the queue stays short and memory flat
// under the flood, and a final Escape still ends the loop within a few frames.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/scene.hpp"
#include "app/run/entry.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/message_queue.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "platform/win32.hpp"
#include "platform/window_table.hpp"

namespace {

// Bytes held through operator new, which every container of ours allocates
// with: a message kept or leaked per event would show here, apart from the
// driver's own memory, which moves the resident size by megabytes a run.
std::atomic<long long> held_bytes{0};

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  held_bytes += static_cast<long long>(malloc_usable_size(block));
  return block;
}
void operator delete(void* block) noexcept {
  if (!block) return;
  held_bytes -= static_cast<long long>(malloc_usable_size(block));
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using namespace framework;
namespace p = platform;

// Resident memory of this process in KiB.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The demo's start-up on a window small enough for many frames a second.
class DemoLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    OGLWINDOWSETTING(ARROW, "", GENERIC, "");
    FULLSCREEN = false;
    ASSERT_TRUE(CREATEOGLWINDOW(app::WINDOW_TITLE, 96, 72, 32, false));
    app::set_up_gl();
    app::OPENGL_CREATELIST();
  }
  void SetUp() override {
    app::reset_state();
    ASSERT_TRUE(ACTIVE);
    // Whatever showing the window left waiting goes first.
    p::MSG waiting{};
    for (int i = 0; i < 100 && p::PeekMessageA(&waiting, 0, 0, 0, p::PM_NOREMOVE); ++i) frame();
  }

  // One pass of the demo's loop; false once it would end.
  bool frame() { return app::draw_frame(); }

  static void push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = p::detail::sdl_window_id(HWINDOW);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    push(e);
  }
  static void button(Uint8 which, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = p::detail::sdl_window_id(HWINDOW);
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  static void motion(int x, int y, Uint32 buttons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = p::detail::sdl_window_id(HWINDOW);
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    push(e);
  }
  // The cloud texture the frame drew the slab with.
  static GLuint cloud_texture() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return static_cast<GLuint>(bound);
  }
};

// Hold S, press Alt, let S go: the texture steps at most once more, then stays.
TEST_F(DemoLoop, KeyLetGoWithAltHeldStopsStepping) {
  key(SDLK_s, true);
  int steps = 0;
  for (int i = 0; i < 15; ++i) {
    const std::int32_t before = app::SELMODE;
    ASSERT_TRUE(frame());
    steps += app::SELMODE != before;
  }
  EXPECT_EQ(steps, 2);  // on the 3rd and 13th held frames
  key(SDLK_LALT, true, KMOD_LALT);
  key(SDLK_s, false, KMOD_LALT);
  const std::int32_t at_release = app::SELMODE;
  int later_steps = 0;
  GLuint texture = 0;
  // Held on, S would step again on the 23rd and 33rd frames.
  for (int i = 0; i < 25; ++i) {
    const std::int32_t before = app::SELMODE;
    ASSERT_TRUE(frame());
    later_steps += app::SELMODE != before;
    texture = cloud_texture();
  }
  EXPECT_LE(later_steps, 1);
  EXPECT_FALSE(SETGLKEY('S'));
  EXPECT_EQ(texture, app::TEXCLOUD[app::SELMODE]);
  EXPECT_LE(app::SELMODE - at_release, 1);
  key(SDLK_LALT, false);
}

// 100,000 key and pointer events arrive while frames run: S held (its
// repeats), a long left-button drag, and now and then a tap of Z. The queue
// stays a few messages long, memory stays flat, the drag turns the view by
// exactly the distance moved, and Escape at the end ends the loop at once.
TEST_F(DemoLoop, InputFloodKeepsTheQueueShortAndEscapeStillEnds) {
  constexpr int EVENTS = 100000, PER_FRAME = 2500, FRAMES = EVENTS / PER_FRAME;
  ASSERT_TRUE(frame());  // the mouse speed is set by the first frame
  key(SDLK_s, true);
  button(SDL_BUTTON_LEFT, true, 10, 10);
  int x = 10, y = 10, sent = 2;
  std::size_t longest = 0;
  long rss_warm = 0;
  long long held_warm = 0;
  for (int f = 0; f < FRAMES; ++f) {
    for (int i = 0; i < PER_FRAME; i += 2, sent += 2) {
      x = 10 + (sent / 2) % 60;
      y = 10 + (sent / 2) % 50;
      motion(x, y, SDL_BUTTON_LMASK);
      key(SDLK_s, true, KMOD_NONE, true);
    }
    if (f % 10 == 5) {
      key(SDLK_z, true);
      key(SDLK_z, false);
    }
    ASSERT_TRUE(frame()) << "frame " << f;
    longest = std::max(longest, p::detail::queued_messages());
    if (f == FRAMES / 4) {
      rss_warm = resident_kib();
      held_warm = held_bytes;
    }
  }
  const long rss_end = resident_kib();
  const long long held_end = held_bytes;
  std::printf(
      "flood of %d events over %d frames: longest queue %zu; held through new %lld bytes after warm-up, "
      "%lld at the end; resident %ld KiB after warm-up, %ld KiB at the end\n",
      sent, FRAMES, longest, held_warm, held_end, rss_warm, rss_end);
  EXPECT_GE(sent, EVENTS);
  EXPECT_LE(longest, 8u);
  // A few messages' worth either way; one byte kept per event would be 75 KB.
  EXPECT_LT(std::abs(held_end - held_warm), 4096) << "memory grew under the flood";
  // The driver's own memory moves by a few megabytes; a copy of the flood kept
  // anywhere would be tens. (Under AddressSanitizer freed memory stays resident
  // in its quarantine on purpose; the bytes held through new still count.)
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(rss_end - rss_warm, 32 * 1024) << "resident memory grew under the flood";
#endif
  EXPECT_TRUE(SETGLKEY('S'));
  EXPECT_NE(app::SELMODE, 1);  // S stepped the texture meanwhile

  button(SDL_BUTTON_LEFT, false, x, y);
  key(SDLK_s, false);
  key(SDLK_ESCAPE, true);
  int frames = 0;
  while (frame() && frames < 100) ++frames;
  std::printf("frames from Escape (behind the releases) to the end of the loop: %d\n", frames + 1);
  EXPECT_LE(frames + 1, 9) << "frames from Escape to the end of the loop";
  EXPECT_FALSE(ACTIVE);
  EXPECT_FALSE(SETGLKEY('S'));
  EXPECT_FALSE(SETGLKEY('Z'));
  EXPECT_EQ(app::SELVOLUME, 2.5f);  // one-frame taps do nothing
  // Merged and pushed-out moves lose no distance: one degree per pixel.
  EXPECT_EQ(YROT, static_cast<float>(x - 10));
  EXPECT_EQ(XROT, static_cast<float>(y - 10));
}

}  // namespace
