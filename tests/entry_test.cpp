// The demo's entry run whole, each run in a process of its own on the
// display-free driver: the start-up question (its text and caption reach
// stderr where no box can be shown), how its answer picks the window, the
// window settings and title the entry passes on, the scripted end of the frame
// loop, the tear-down and the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/entry.hpp"
#include "framework/window/framework_state.hpp"
#include "platform/win32.hpp"

namespace {

using namespace framework;

constexpr const char* TITLE = "Sistema avanzato per generare le nubi - A sel tipo - S sel modalita - Z/X volume";

// What every run leaves behind once the loop has ended.
bool ended_cleanly(int rc) {
  const bool ok = rc == 0 && !ACTIVE && !platform::IsWindow(HWINDOW) && BITS == 32 &&
                  SETTITLENAME && std::strcmp(SETTITLENAME, TITLE) == 0 && SETTYPECURSOR == ARROW &&
                  SETTYPEICON == GENERIC;
  if (!ok) std::fputs("the run did not end as expected\n", stderr);
  return ok;
}

TEST(EntryDeath, QuestionAnsweredByAFailedBoxGivesTheScreenSizedWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsetenv("DISPLAY");  // no box can be shown: its texts go to stderr, the answer is 0
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EXIT(
      {
        app::RUNOPTIONS options;
        options.FRAMES = 2;
        const int rc = app::RUN(options);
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
        app::RUNOPTIONS options;
        options.ANSWER = platform::IDNO;
        options.FRAMES = 1;
        const int rc = app::RUN(options);
        std::exit(ended_cleanly(rc) && !FULLSCREEN && WIDTH == 800 && HEIGHT == 600 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
