// SPDX-License-Identifier: MIT
// The GL driver is loaded with the first GL window and not before: the
// display check and the question at start-up need none, so the question is
// shown without waiting for the driver to load. One process, one order of
// calls, so this file holds a single test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win32.hpp"

namespace {

using namespace platform;

// Whether a Mesa DRI driver (the GL driver proper) is mapped into the process.
bool driver_loaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("_dri.so") != std::string::npos) return true;
  return false;
}

TEST(DriverLoad, ComesWithTheFirstGlWindowNotWithTheDisplayOrAMessageBox) {
  ASSERT_FALSE(driver_loaded());
  ASSERT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  // The display-free driver shows no box: the text goes to stderr instead,
  // through the same set-up a shown box takes.
  MessageBoxA(0, "question", "caption", MB_YESNO | MB_ICONQUESTION);
  EXPECT_FALSE(driver_loaded());

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "DriverLoad";
  ASSERT_NE(RegisterClassA(&wc), 0);
  const HWND window = CreateWindowExA(0, "DriverLoad", "gl", WS_POPUP, 0, 0, 64, 64, 0, 0, 0, nullptr);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(driver_loaded());
  DestroyWindow(window);
}

}  // namespace
