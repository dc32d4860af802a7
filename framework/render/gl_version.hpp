// SPDX-License-Identifier: MIT
// The OpenGL version check: reads the driver's GL_VERSION string, parses the
// major and minor numbers, maps them onto the framework's version constants and
// compares with the version a caller needs. Builds on a current GL context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

// Version constants (80-bit floats). Spelled GLVERSION_x_y because the GL headers
// already define GL_VERSION_x_y as feature macros.
inline constexpr long double GLVERSION_1_0 = 1.0L;
inline constexpr long double GLVERSION_1_1 = 1.1L;
inline constexpr long double GLVERSION_1_2 = 1.2L;
inline constexpr long double GLVERSION_1_3 = 1.3L;
inline constexpr long double GLVERSION_1_4 = 1.4L;
inline constexpr long double GLVERSION_1_5 = 1.5L;
inline constexpr long double GLVERSION_2_0 = 2.0L;
inline constexpr long double GLVERSION_2_1 = 2.1L;
inline constexpr long double GLVERSION_3_0 = 3.0L;
inline constexpr long double GLVERSION_3_1 = 3.1L;
inline constexpr long double GLVERSION_3_2 = 3.2L;
inline constexpr long double GLVERSION_3_3 = 3.3L;
inline constexpr long double GLVERSION_4_0 = 4.0L;
inline constexpr long double GLVERSION_4_1 = 4.1L;
inline constexpr long double GLVERSION_4_2 = 4.2L;
inline constexpr long double GLVERSION_4_3 = 4.3L;
inline constexpr long double GLVERSION_4_4 = 4.4L;
inline constexpr long double GLVERSION_4_5 = 4.5L;

// Major and minor version of the current context into MAX and MIN (both 0 when
// the string is missing or malformed); returns "MAX.MIN".
std::string GETOPENGLVERSION(std::int32_t& MAX, std::int32_t& MIN);

// Parses a GL_VERSION string: the digits just before the first "." are the major
// number, the one digit just after it the minor; anything else gives 0 and 0.
void GETVERSIONSTRING(std::string_view VERSION, std::int32_t& MAX, std::int32_t& MIN);

// The version constant a driver of version MAXVER.MINVER counts as: the minor
// number capped at its major's highest constant, majors above 4 as 4; 0 below 1.
long double gl_version_constant(std::int32_t MAXVER, std::int32_t MINVER);

// True when the current context's version counts as at least VERSION.
bool CHECKOPENGLVERSION(long double VERSION);

}  // namespace framework
