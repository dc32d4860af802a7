// SPDX-License-Identifier: MIT
// The demo's entry run whole, each run in a process of its own on the
// display-free driver: the start-up question (its text and caption reach
// stderr where no box can be shown), how its answer picks the window, the
// window settings and title the entry passes on, the scripted end of the frame
// loop, the tear-down and the exit code.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/run/entry.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace {

using namespace framework;

constexpr const char* TITLE = "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume";

// What every run leaves behind once the loop has ended.
bool ended_cleanly(int rc) {
  const bool ok = rc == 0 && !ACTIVE && !platform::IsWindow(HWINDOW) && BITS == 32 && SETTITLENAME &&
                  std::strcmp(SETTITLENAME, TITLE) == 0 && SETTYPECURSOR == ARROW && SETTYPEICON == GENERIC;
  if (!ok) std::fputs("the run did not end as expected\n", stderr);
  return ok;
}

TEST(EntryDeath, QuestionAnsweredByAFailedBoxGivesTheScreenSizedWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsetenv("DISPLAY");  // no box can be shown: its texts go to stderr, the answer is 0
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EXIT(
      {
        app::RunOptions options;
        options.frames = 2;
        const int rc = app::run_demo(options);
        // Only No keeps the window small; any other answer means full screen.
        const bool full = FULLSCREEN && WIDTH == platform::GetSystemMetrics(platform::SM_CXSCREEN) &&
                          HEIGHT == platform::GetSystemMetrics(platform::SM_CYSCREEN);
        std::exit(ended_cleanly(rc) && full ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Video!: Settare lo schermo intero\\?  \n");
}

TEST(EntryDeath, AnsweringNoGivesTheWindowedWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        app::RunOptions options;
        options.answer = platform::IDNO;
        options.frames = 1;
        const int rc = app::run_demo(options);
        std::exit(ended_cleanly(rc) && !FULLSCREEN && WIDTH == 800 && HEIGHT == 600 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// One pass of the loop on the demo's own window: the message comes first, so
// a key pressed before the pass counts in that pass's controls; only one
// message is taken per pass; and the pass in which Escape ends the loop is
// still drawn whole before the loop is told to stop.
TEST(EntryDeath, OnePassTakesOneMessageBeforeDrawing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OGLWINDOWSETTING(ARROW, "", GENERIC, "");
        FULLSCREEN = false;
        CREATEOGLWINDOW(app::WINDOW_TITLE, 800, 600, 32, false);
        app::set_up_gl();
        // Whatever showing the window left waiting is handled first.
        platform::MSG m{};
        for (int i = 0; i < 100 && platform::PeekMessageA(&m, 0, 0, 0, platform::PM_REMOVE); ++i)
          platform::DispatchMessageA(&m);

        bool ok = true;
        auto expect = [&ok](bool what, const char* text) {
          if (!what) std::fprintf(stderr, "not so: %s\n", text);
          ok = ok && what;
        };
        platform::PostMessageA(HWINDOW, platform::WM_KEYDOWN, 'S', 0);
        platform::PostMessageA(HWINDOW, platform::WM_KEYDOWN, 'A', 0);
        int passes = 1;
        expect(app::draw_frame(), "first pass keeps the loop going");
        expect(app::TIMER[2] == 1, "S counted in the pass that took its key-down");
        expect(app::TIMER[1] == 0, "A's key-down waits for a later pass");
        // The key-downs' characters (from TranslateMessage) take passes of their own.
        while (app::TIMER[1] == 0 && passes < 4) {
          expect(app::draw_frame(), "passes before Escape keep the loop going");
          ++passes;
        }
        expect(app::TIMER[1] == 1, "A counted in the pass that took its key-down");

        platform::PostMessageA(HWINDOW, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
        bool going = true;
        for (int i = 0; going && i < 4; ++i, ++passes) going = app::draw_frame();
        expect(!going, "a pass that takes Escape ends the loop");
        float time = 0.0f;
        for (int i = 0; i < passes; ++i) time = app::next_time(time);
        expect(app::TIME == time, "every pass, the last one too, advanced the cloud clock");
        expect(app::TIMER[2] == passes, "every pass, the last one too, ran the controls");
        expect(platform::IsWindow(HWINDOW), "Escape leaves the window for the tear-down");
        DELETEOGLWINDOW();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
