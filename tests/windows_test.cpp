// SPDX-License-Identifier: MIT
// The platform layer's classes and windows on the display-free driver: class
// registration and look-up, creation messages, child windows that know their
// parent and control id, destruction order, texts, metrics, cursors, icons
// and the tick count.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/win32.hpp"

namespace {

using namespace platform;

std::vector<std::pair<HWND, UINT>> lifecycle;

LRESULT lifecycle_procedure(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE || m == WM_DESTROY) lifecycle.emplace_back(h, m);
  return DefWindowProcA(h, m, w, l);
}

LRESULT refusing_procedure(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_CREATE ? -1 : DefWindowProcA(h, m, w, l);
}

class Windows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = lifecycle_procedure;
    wc.lpszClassName = "Lifecycle";
    wc.hCursor = LoadCursorA(0, IDC_CROSS);
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpfnWndProc = refusing_procedure;
    wc.lpszClassName = "Refusing";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void SetUp() override { lifecycle.clear(); }
};

TEST_F(Windows, ClassesRegisterOnceAndAreFoundWithoutRegardToCase) {
  WNDCLASSA again{};
  again.lpfnWndProc = lifecycle_procedure;
  again.lpszClassName = "LIFECYCLE";
  EXPECT_EQ(RegisterClassA(&again), 0);
  WNDCLASSEXA info{};
  ASSERT_TRUE(GetClassInfoExA(0, "lifecycle", &info));
  EXPECT_EQ(info.lpfnWndProc, &lifecycle_procedure);
  EXPECT_EQ(info.hCursor, LoadCursorA(0, IDC_CROSS));
  EXPECT_FALSE(GetClassInfoExA(0, "NoSuchClass", &info));
  WNDCLASSEXA bad{};
  bad.cbSize = 40;  // only the 48-byte record is accepted
  bad.lpfnWndProc = lifecycle_procedure;
  bad.lpszClassName = "Bad";
  EXPECT_EQ(RegisterClassExA(&bad), 0);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0u);
}

TEST_F(Windows, CreateSendsWmCreateBeforeReturningAndMinusOneRefuses) {
  const HWND hwnd = CreateWindowExA(0, "Lifecycle", "top", WS_POPUP, 0, 0, 64, 32, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  ASSERT_EQ(lifecycle.size(), 1u);
  EXPECT_EQ(lifecycle[0], std::make_pair(hwnd, WM_CREATE));
  RECT r{};
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 32);
  DestroyWindow(hwnd);
  EXPECT_EQ(CreateWindowExA(0, "Refusing", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0u);
}

TEST_F(Windows, ChildrenKnowParentAndIdAndDieAfterTheirParentsDestroy) {
  const HWND top = CreateWindowExA(0, "Lifecycle", "top", WS_POPUP, 0, 0, 200, 100, 0, 0, 0, nullptr);
  const HWND child =
      CreateWindowExA(0, "Lifecycle", "", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top, 1234, 0, nullptr);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(top), 0u);
  EXPECT_EQ(GetDlgCtrlID(child), 1234);
  EXPECT_EQ(GetDlgCtrlID(top), 0);
  RECT r{};
  GetWindowRect(child, &r);
  RECT tr{};
  GetWindowRect(top, &tr);
  EXPECT_EQ(r.left - tr.left, 10);
  EXPECT_EQ(r.top - tr.top, 20);
  EXPECT_EQ(r.right - r.left, 30);
  // Screen points back in client coordinates: the child's corner is its own
  // origin and lies at (10, 20) in its parent's client area.
  POINT corner{r.left, r.top};
  EXPECT_TRUE(ScreenToClient(child, &corner));
  EXPECT_EQ(corner.x, 0);
  EXPECT_EQ(corner.y, 0);
  corner = POINT{r.left, r.top};
  EXPECT_TRUE(ScreenToClient(top, &corner));
  EXPECT_EQ(corner.x, 10);
  EXPECT_EQ(corner.y, 20);
  EXPECT_FALSE(ScreenToClient(0, &corner));
  EXPECT_TRUE(MoveWindow(child, 5, 6, 7, 8, FALSE));
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 7);
  // Coordinates wrap at 32 bits as Win32's do, whatever a caller moves a child to.
  EXPECT_TRUE(MoveWindow(child, INT32_MAX - 2, INT32_MIN + 1, 7, 8, FALSE));
  GetWindowRect(child, &r);
  GetWindowRect(top, &tr);
  EXPECT_EQ(static_cast<std::uint32_t>(r.right) - static_cast<std::uint32_t>(r.left), 7u);
  EXPECT_EQ(static_cast<std::uint32_t>(r.left) - static_cast<std::uint32_t>(tr.left),
            static_cast<std::uint32_t>(INT32_MAX - 2));
  EXPECT_EQ(CreateWindowExA(0, "Lifecycle", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);  // no parent

  lifecycle.clear();
  EXPECT_TRUE(DestroyWindow(top));
  ASSERT_EQ(lifecycle.size(), 2u);
  EXPECT_EQ(lifecycle[0], std::make_pair(top, WM_DESTROY));  // parent first, as Win32 does
  EXPECT_EQ(lifecycle[1], std::make_pair(child, WM_DESTROY));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(child));
}

TEST_F(Windows, TextsMetricsCursorsAndIcons) {
  const HWND hwnd = CreateWindowExA(0, "Lifecycle", "first", WS_POPUP, 0, 0, 8, 8, 0, 0, 0, nullptr);
  char text[64] = {};
  EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
  EXPECT_STREQ(text, "first");
  EXPECT_TRUE(SetWindowTextA(hwnd, "non \xE8 stata"));
  GetWindowTextA(hwnd, text, sizeof text);
  EXPECT_STREQ(text, "non \xE8 stata");  // the caller's bytes come back unchanged
  EXPECT_EQ(GetWindowTextA(hwnd, text, 4), 3);
  EXPECT_STREQ(text, "non");
  DestroyWindow(hwnd);
  EXPECT_FALSE(SetWindowTextA(hwnd, "gone"));

  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(99), 0);

  const std::uint32_t cursors[] = {IDC_ARROW,   IDC_IBEAM,    IDC_WAIT,     IDC_CROSS,       IDC_UPARROW,
                                   IDC_SIZE,    IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE,      IDC_SIZENS,
                                   IDC_SIZEALL, IDC_NO,       IDC_HAND,     IDC_APPSTARTING, IDC_HELP};
  for (std::uint32_t id : cursors) {
    const HCURSOR c = LoadCursorA(0, id);
    EXPECT_NE(c, 0u) << id;
    EXPECT_EQ(LoadCursorA(0, id), c) << id;  // system cursors are shared
  }
  EXPECT_EQ(LoadCursorA(0, 12345), 0u);
  EXPECT_NE(LoadIconA(0, IDI_APPLICATION), 0u);
  EXPECT_EQ(LoadCursorFromFileA("missing.cur"), 0u);
}

// The tick count runs from system start, as Win32's does, so the first reading
// of a run is the machine's uptime, never 0: the cloud generator seeds from it
// and must not draw the same sky on every run. Read in a process of its own, so
// that it is the process's first reading.
TEST(TickCount, FirstReadingOfARunIsTheSystemUptime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const DWORD first = GetTickCount();
        double uptime = 0.0;
        std::FILE* f = std::fopen("/proc/uptime", "r");
        const bool read = f && std::fscanf(f, "%lf", &uptime) == 1;
        if (f) std::fclose(f);
        const auto expected = static_cast<DWORD>(static_cast<std::uint64_t>(uptime * 1000.0));
        const DWORD apart = first - expected;  // 32-bit wrap-around either way
        std::fprintf(stderr, "first %u, uptime %u\n", first, expected);
        std::exit(read && (apart + 2000u) < 4000u ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const DWORD a = GetTickCount();
  SDL_Delay(20);
  const DWORD b = GetTickCount();
  EXPECT_GE(b - a, 19u);  // milliseconds
  EXPECT_LT(b - a, 1000u);
}

}  // namespace
