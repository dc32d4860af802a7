// SPDX-License-Identifier: MIT
// OpenGL version check: parsing of GL_VERSION strings, the constant each version
// counts as, and the check against the real context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "framework/render/gl_version.hpp"
#include "support/gl_context.hpp"

using namespace framework;

namespace {

// Heap allocations made on this thread while counting is on.
thread_local bool counting_allocations = false;
thread_local int allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (counting_allocations) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct VersionCase {
  std::string text;
  std::int32_t max, min;
  long double counted;
  bool at_least_1_2;
};

}  // namespace

TEST(RenderVersion, ParsesTheVersionTable) {
  const VersionCase cases[] = {
      {"4.6.0 build 53", 4, 6, GLVERSION_4_5, true},
      {"3.3 (Core Profile) 23.1", 3, 3, GLVERSION_3_3, true},
      {"OpenGL ES 3.2 build 7", 3, 2, GLVERSION_3_2, true},
      {"2.1 build 7.0", 2, 1, GLVERSION_2_1, true},
      {"1.5.0", 1, 5, GLVERSION_1_5, true},
      {"1.1.0", 1, 1, GLVERSION_1_1, false},
      {"4.10", 4, 1, GLVERSION_4_1, true},
      {"10.0", 10, 0, GLVERSION_4_0, true},
      {"", 0, 0, 0.0L, false},
      {"1.", 0, 0, 0.0L, false},
      {".5", 0, 0, 0.0L, false},
      {"1.x 2.0", 0, 0, 0.0L, false},
      {"12345678901.2", 0, 0, 0.0L, false},
      {"2147483647.3", 2147483647, 3, GLVERSION_4_3, true},
      {"3.9 Mesa", 3, 9, GLVERSION_3_3, true},
      {"1.9", 1, 9, GLVERSION_1_5, true},
      {"2.7", 2, 7, GLVERSION_2_1, true},
      {"1.2", 1, 2, GLVERSION_1_2, true},
      {"0.9", 0, 9, 0.0L, false},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    std::int32_t max = -1, min = -1;
    GETVERSIONSTRING(c.text, max, min);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(min, c.min);
    const long double counted = gl_version_constant(max, min);
    EXPECT_EQ(counted, c.counted);
    EXPECT_EQ(counted >= GLVERSION_1_2, c.at_least_1_2);
  }
}

TEST(RenderVersion, EveryConstantIsReachableAndCountsAsItself) {
  struct VersionConstant {
    std::int32_t max, min;
    long double constant;
  };
  const VersionConstant constants[] = {
      {1, 0, GLVERSION_1_0}, {1, 1, GLVERSION_1_1}, {1, 2, GLVERSION_1_2}, {1, 3, GLVERSION_1_3},
      {1, 4, GLVERSION_1_4}, {1, 5, GLVERSION_1_5}, {2, 0, GLVERSION_2_0}, {2, 1, GLVERSION_2_1},
      {3, 0, GLVERSION_3_0}, {3, 1, GLVERSION_3_1}, {3, 2, GLVERSION_3_2}, {3, 3, GLVERSION_3_3},
      {4, 0, GLVERSION_4_0}, {4, 1, GLVERSION_4_1}, {4, 2, GLVERSION_4_2}, {4, 3, GLVERSION_4_3},
      {4, 4, GLVERSION_4_4}, {4, 5, GLVERSION_4_5},
  };
  for (const VersionConstant& c : constants) {
    SCOPED_TRACE(testing::Message() << c.max << "." << c.min);
    EXPECT_EQ(gl_version_constant(c.max, c.min), c.constant);
    EXPECT_EQ(c.constant, std::stold(std::to_string(c.max) + "." + std::to_string(c.min)));
  }
  // A driver is never counted above 4.5, so 4.6 is never satisfied.
  EXPECT_LT(gl_version_constant(9, 9), 4.6L);
  EXPECT_GE(gl_version_constant(3, 9), GLVERSION_3_3);
  EXPECT_LT(gl_version_constant(3, 2), GLVERSION_3_3);
}

TEST(RenderVersion, NoContextReadsAsZero) {
  // A fresh thread has no current context, whatever the rest of the process did.
  std::string text;
  std::int32_t max = -1, min = -1;
  bool check_1_0 = true, check_0 = false;
  std::thread([&] {
    text = GETOPENGLVERSION(max, min);
    check_1_0 = CHECKOPENGLVERSION(GLVERSION_1_0);
    check_0 = CHECKOPENGLVERSION(0.0L);
  }).join();
  EXPECT_EQ(text, "0.0");
  EXPECT_EQ(max, 0);
  EXPECT_EQ(min, 0);
  EXPECT_FALSE(check_1_0);
  EXPECT_TRUE(check_0);
}

class RenderVersionGl : public testsupport::GlTest {};

TEST_F(RenderVersionGl, ReadsTheDriversVersion) {
  const std::string driver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  std::int32_t max = -1, min = -1;
  const std::string text = GETOPENGLVERSION(max, min);
  // Mesa's string starts "major.minor", e.g. "4.5 (Compatibility Profile) Mesa 24.0".
  EXPECT_EQ(driver.rfind(text, 0), 0u) << driver;
  EXPECT_GE(max, 1);
  EXPECT_TRUE(CHECKOPENGLVERSION(GLVERSION_1_2)) << driver;
  EXPECT_EQ(CHECKOPENGLVERSION(GLVERSION_3_3), max > 3 || (max == 3 && min >= 3)) << driver;
  EXPECT_FALSE(CHECKOPENGLVERSION(4.6L));
  EXPECT_FALSE(CHECKOPENGLVERSION(std::nanl("")));

  // The cloud layer asks in every frame, and a frame allocates nothing.
  ASSERT_GT(driver.size(), 15u) << "a driver string long enough to need the heap if copied";
  allocations = 0;
  counting_allocations = true;
  const bool at_least_1_2 = CHECKOPENGLVERSION(GLVERSION_1_2);
  counting_allocations = false;
  EXPECT_TRUE(at_least_1_2);
  EXPECT_EQ(allocations, 0);
}

// Exits 0 when the current driver's version reads as `text` and passes the two checks as given.
[[noreturn]] void exit_with_driver_check(const char* text, bool at_least_1_2, bool at_least_3_3) {
  testsupport::ensure_gl_context();
  std::int32_t max = 0;
  std::int32_t min = 0;
  const bool ok = GETOPENGLVERSION(max, min) == text && CHECKOPENGLVERSION(GLVERSION_1_2) == at_least_1_2 &&
                  CHECKOPENGLVERSION(GLVERSION_3_3) == at_least_3_3;
  if (!ok) std::fprintf(stderr, "driver says %s\n", glGetString(GL_VERSION));
  std::exit(ok ? 0 : 1);
}

// The driver's own string, made to report other versions: Mesa lets the
// environment override the version it reports, so each case runs in a fresh
// process that makes its context under the override.
TEST(RenderVersionDriver, ChecksTheVersionTheDriverReports) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct DriverOverride {
    const char* override_version;
    const char* text;
    bool at_least_1_2, at_least_3_3;
  };
  const DriverOverride cases[] = {
      {"2.1", "2.1", true, false},
      {"3.0", "3.0", true, false},
      {"3.3COMPAT", "3.3", true, true},
  };
  for (const DriverOverride& c : cases) {
    setenv("MESA_GL_VERSION_OVERRIDE", c.override_version, 1);
    EXPECT_EXIT(exit_with_driver_check(c.text, c.at_least_1_2, c.at_least_3_3), ::testing::ExitedWithCode(0), "")
        << c.override_version;
    unsetenv("MESA_GL_VERSION_OVERRIDE");
  }
}
