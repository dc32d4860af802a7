// SPDX-License-Identifier: MIT
// The OpenGL version check: parses the driver's GL_VERSION string into major and
// minor numbers, maps them onto the version constants and compares.
// Builds on the current GL context (glGetString); without one the version is 0.0.
#include "framework/render/gl_version.hpp"

#include <GL/gl.h>

#include <array>

namespace framework {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The constants of each major version 1..4, indexed by minor; higher minors take the last.
constexpr std::array<long double, 6> kMinor1{GLVERSION_1_0, GLVERSION_1_1, GLVERSION_1_2,
                                             GLVERSION_1_3, GLVERSION_1_4, GLVERSION_1_5};
constexpr std::array<long double, 2> kMinor2{GLVERSION_2_0, GLVERSION_2_1};
constexpr std::array<long double, 4> kMinor3{GLVERSION_3_0, GLVERSION_3_1, GLVERSION_3_2, GLVERSION_3_3};
constexpr std::array<long double, 6> kMinor4{GLVERSION_4_0, GLVERSION_4_1, GLVERSION_4_2,
                                             GLVERSION_4_3, GLVERSION_4_4, GLVERSION_4_5};

template <std::size_t N>
long double capped(const std::array<long double, N>& table, std::int32_t minor) {
  if (minor < 0) minor = 0;
  const std::size_t i = static_cast<std::size_t>(minor);
  return table[i < N ? i : N - 1];
}

}  // namespace

void GETVERSIONSTRING(std::string_view VERSION, std::int32_t& MAX, std::int32_t& MIN) {
  MAX = 0;
  MIN = 0;
  // Only the first point counts; it needs a digit on each side.
  const std::size_t point = VERSION.find('.');
  if (point == std::string_view::npos || point == 0 || point + 1 >= VERSION.size()) return;
  if (!is_digit(VERSION[point - 1]) || !is_digit(VERSION[point + 1])) return;

  // The major number is the run of digits ending at the point; any prefix
  // ("OpenGL ES ") is skipped. Too large a number counts as unreadable.
  std::size_t start = point;
  while (start > 0 && is_digit(VERSION[start - 1])) --start;
  std::int32_t major = 0;
  for (std::size_t i = start; i < point; ++i) {
    const std::int32_t digit = VERSION[i] - '0';
    if (__builtin_mul_overflow(major, 10, &major) || __builtin_add_overflow(major, digit, &major)) return;
  }
  MAX = major;
  MIN = VERSION[point + 1] - '0';
}

std::string GETOPENGLVERSION(std::int32_t& MAX, std::int32_t& MIN) {
  // Read in place: the cloud layer asks every frame, and the driver's string
  // is longer than a short string holds without the heap.
  const GLubyte* raw = glGetString(GL_VERSION);
  const std::string_view version = raw ? reinterpret_cast<const char*>(raw) : "";
  GETVERSIONSTRING(version, MAX, MIN);
  return std::to_string(MAX) + "." + std::to_string(MIN);
}

long double gl_version_constant(std::int32_t MAXVER, std::int32_t MINVER) {
  if (MAXVER >= 4) return capped(kMinor4, MINVER);
  if (MAXVER >= 3) return capped(kMinor3, MINVER);
  if (MAXVER >= 2) return capped(kMinor2, MINVER);
  if (MAXVER >= 1) return capped(kMinor1, MINVER);
  return 0.0L;
}

bool CHECKOPENGLVERSION(long double VERSION) {
  std::int32_t MAXVER = 0, MINVER = 0;
  GETOPENGLVERSION(MAXVER, MINVER);
  const long double GLVERSION_ = gl_version_constant(MAXVER, MINVER);
  // Both sides are the same 80-bit constants, so an equal version passes; NaN fails.
  return GLVERSION_ >= VERSION;
}

}  // namespace framework
