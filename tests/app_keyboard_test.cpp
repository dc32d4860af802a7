// SPDX-License-Identifier: MIT
// The demo's controls and cloud clock. Keys reach OPENGL_KEYBOARD the way they
// do in the program: WM_KEYDOWN / WM_KEYUP messages handled by the framework's
// window procedure, read back through SETGLKEY. Each case is a sequence of
// frames with the keys held in each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32_types.hpp"
#include "support/gl_context.hpp"

namespace {

constexpr char kKeys[] = {'A', 'S', 'Z', 'X'};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real window, so the default path of the window procedure has one.
    testsupport::ensure_gl_context();
    app::reset_state();
  }
  void TearDown() override { hold(""); }

  // Sends key-down for keys newly held and key-up for keys let go.
  void hold(const std::string& keys) {
    for (char k : kKeys) {
      const bool want = keys.find(k) != std::string::npos;
      if (want == (held_.count(k) > 0)) continue;
      framework::GLWNDPROC(framework::HWINDOW, want ? platform::WM_KEYDOWN : platform::WM_KEYUP,
                           static_cast<platform::WPARAM>(k), 0);
      if (want)
        held_.insert(k);
      else
        held_.erase(k);
    }
  }

  // One frame's controls with `keys` held.
  void frame(const std::string& keys) {
    hold(keys);
    app::OPENGL_KEYBOARD();
  }

  std::set<char> held_;
};

struct Selection {
  std::int32_t type;
  std::int32_t mode;
  float volume;
};

// A run of `frames` frames holding the same keys.
struct Hold {
  std::string keys;
  int frames;
};

struct KeyCase {
  const char* name;
  Selection start;
  std::vector<Hold> holds;
  std::vector<int> change_frames;  // 1-based frames after which the selection differs
  Selection end;
  std::int32_t timers[4];  // TIMER[1..4] afterwards
};

const KeyCase kCases[] = {
    {"A held 25 frames steps on 3, 13, 23", {0, 1, 2.5f}, {{"A", 25}}, {3, 13, 23}, {3, 1, 2.5f}, {5, 0, 0, 0}},
    {"one-frame tap does nothing and resets", {0, 1, 2.5f}, {{"S", 1}, {"", 1}}, {}, {0, 1, 2.5f}, {0, 0, 0, 0}},
    {"two-frame taps never add up",
     {0, 1, 2.5f},
     {{"A", 2}, {"", 1}, {"A", 2}, {"", 1}, {"A", 2}},
     {},
     {0, 1, 2.5f},
     {2, 0, 0, 0}},
    {"S cycles 1, 2, 0, 1", {0, 1, 2.5f}, {{"S", 23}}, {3, 13, 23}, {0, 1, 2.5f}, {0, 3, 0, 0}},
    {"A wraps from 4 to 0", {4, 1, 2.5f}, {{"A", 3}}, {3}, {0, 1, 2.5f}, {3, 0, 0, 0}},
    {"Z stops at 0.5", {0, 1, 2.5f}, {{"Z", 100}}, {3, 13, 23, 33, 43, 53, 63, 73}, {0, 1, 0.5f}, {0, 0, 0, 0}},
    {"X stops at 4.0", {0, 1, 2.5f}, {{"X", 100}}, {3, 13, 23, 33, 43, 53}, {0, 1, 4.0f}, {0, 0, 0, 0}},
    {"Z and X together cancel", {0, 1, 2.5f}, {{"ZX", 25}}, {}, {0, 1, 2.5f}, {0, 0, 5, 5}},
    // Z's bound lifts 0.25 back to 0.5 before X adds its step; from 0.75 on
    // the two cancel again.
    {"Z and X together at the floor climb once", {0, 1, 0.5f}, {{"ZX", 13}}, {3}, {0, 1, 0.75f}, {0, 0, 3, 3}},
    {"Z and X together at the ceiling stay", {0, 1, 4.0f}, {{"ZX", 13}}, {}, {0, 1, 4.0f}, {0, 0, 3, 3}},
    {"all four keys act independently", {0, 1, 2.5f}, {{"ASZX", 3}}, {3}, {1, 2, 2.5f}, {3, 3, 3, 3}},
    {"bounds hold with no key", {7, 5, 9.0f}, {{"", 1}}, {1}, {0, 0, 4.0f}, {0, 0, 0, 0}},
    {"volume below the floor is lifted with no key", {0, 1, 0.0f}, {{"", 1}}, {1}, {0, 1, 0.5f}, {0, 0, 0, 0}},
    // The counter of a held key restarts at 0 after its 10th frame, so a
    // release and a new hold right after a firing begin afresh.
    {"release after a firing restarts the count",
     {0, 1, 2.5f},
     {{"S", 4}, {"", 1}, {"S", 2}},
     {3},
     {0, 2, 2.5f},
     {0, 2, 0, 0}},
};

bool operator==(const Selection& a, const Selection& b) {
  return a.type == b.type && a.mode == b.mode && a.volume == b.volume;
}

TEST_F(KeyboardTest, HeldKeySequences) {
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    app::SELTYPE = c.start.type;
    app::SELMODE = c.start.mode;
    app::SELVOLUME = c.start.volume;
    std::vector<int> changes;
    int n = 0;
    for (const Hold& h : c.holds)
      for (int i = 0; i < h.frames; ++i) {
        const Selection before{app::SELTYPE, app::SELMODE, app::SELVOLUME};
        frame(h.keys);
        ++n;
        if (!(Selection{app::SELTYPE, app::SELMODE, app::SELVOLUME} == before)) changes.push_back(n);
      }
    EXPECT_EQ(changes, c.change_frames);
    EXPECT_EQ(app::SELTYPE, c.end.type);
    EXPECT_EQ(app::SELMODE, c.end.mode);
    EXPECT_EQ(app::SELVOLUME, c.end.volume);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(app::TIMER[k], c.timers[k - 1]) << "TIMER[" << k << "]";
    hold("");
  }
}

// The values Z passes through on its way down, one per firing, exact in floats.
TEST_F(KeyboardTest, ZStepsByQuarters) {
  std::vector<float> seen;
  for (int i = 0; i < 80; ++i) {
    const float before = app::SELVOLUME;
    frame("Z");
    if (app::SELVOLUME != before) seen.push_back(app::SELVOLUME);
  }
  EXPECT_EQ(seen, (std::vector<float>{2.25f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f, 0.75f, 0.5f}));
}

// A key-up queued late means the key is still held for the frames in between:
// the controls only see the key table.
TEST_F(KeyboardTest, ReadsTheKeyTableNotTheMessages) {
  framework::GLWNDPROC(framework::HWINDOW, platform::WM_KEYDOWN, 'A', 0);
  framework::GLWNDPROC(framework::HWINDOW, platform::WM_KEYDOWN, 'A', 0);  // auto-repeat
  for (int i = 0; i < 3; ++i) app::OPENGL_KEYBOARD();
  EXPECT_EQ(app::SELTYPE, 1);
  framework::GLWNDPROC(framework::HWINDOW, platform::WM_KEYUP, 'A', 0);
  app::OPENGL_KEYBOARD();
  EXPECT_EQ(app::TIMER[1], 0);
}

// The bounds keep the selections in range, but a hold counter pushed past the
// integer range ends the program instead of wrapping.
TEST_F(KeyboardTest, CounterOverflowIsARunTimeError) {
  EXPECT_EXIT(
      {
        app::TIMER[2] = std::numeric_limits<std::int32_t>::max();
        frame("S");
      },
      ::testing::ExitedWithCode(3), "overflow");
}

// ---- the cloud clock -------------------------------------------------------

// Until the first whole period the clock takes exactly the steps of the plain
// float subtraction (computed wider, rounded once).
TEST(CloudClock, FirstPeriodMatchesPlainSubtraction) {
  float t = 0.0f, plain = 0.0f;
  for (int i = 1; i < 400; ++i) {
    t = app::next_time(t);
    plain = static_cast<float>(static_cast<long double>(plain) - 0.0025L);
    ASSERT_EQ(t, plain) << "frame " << i;
  }
  EXPECT_NEAR(t, -0.9975f, 1e-5);
}

// Over 30 million frames (past the point where a plain float clock freezes at
// -65536) every step moves the pattern by 0.0025 of a period and the clock
// stays within one period. A wrap adds exactly one whole period to the plain
// step, so the texture shift, and the frame, are the same as without it.
TEST(CloudClock, DriftStaysSteadyForAnyRunLength) {
  float t = 0.0f;
  double worst = 0.0;
  long wraps = 0;
  for (long i = 0; i < 30'000'000; ++i) {
    const float next = app::next_time(t);
    ASSERT_GT(next, -1.0f);
    ASSERT_LE(next, 0.0f);
    double step = static_cast<double>(t) - static_cast<double>(next);
    if (step < 0) {
      const float plain = static_cast<float>(static_cast<long double>(t) - 0.0025L);
      ASSERT_EQ(static_cast<double>(next) - 1.0, static_cast<double>(plain)) << "frame " << i;
      step += 1.0;
      ++wraps;
    }
    worst = std::max(worst, std::abs(step - 0.0025));
    t = next;
  }
  EXPECT_LT(worst, 1e-7);
  EXPECT_GT(wraps, 70'000);  // one every 400 frames
}

// The plain float clock really does freeze where the mended one keeps moving.
TEST(CloudClock, PlainFloatClockWouldFreeze) {
  const float frozen = -65536.0f;
  EXPECT_EQ(static_cast<float>(static_cast<long double>(frozen) - 0.0025L), frozen);
  EXPECT_NE(app::next_time(-0.999f), -0.999f);
}

}  // namespace
