// SPDX-License-Identifier: MIT
// Fuzzes GETVERSIONSTRING with any bytes as the driver's version string. The
// numbers must be what a plain reading finds: the digits just before the first
// point as the major number (0 when they do not fit 32 bits), the one digit
// after it as the minor, and 0 and 0 for any string without a digit on both
// sides of its first point; the version constant they count as must be one of
// the framework's.
#include <charconv>
#include <cstdint>
#include <string_view>

#include "framework/render/gl_version.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

void expected_numbers(std::string_view s, std::int32_t& major, std::int32_t& minor) {
  major = minor = 0;
  const std::size_t point = s.find('.');
  if (point == std::string_view::npos || point == 0 || point + 1 == s.size()) return;
  if (!digit(s[point - 1]) || !digit(s[point + 1])) return;
  std::size_t start = point;
  while (start > 0 && digit(s[start - 1])) --start;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(s.data() + start, s.data() + point, value);
  if (error != std::errc{} || end != s.data() + point) return;
  major = value;
  minor = s[point + 1] - '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view version(reinterpret_cast<const char*>(data), size);
  std::int32_t major = -1, minor = -1;
  framework::GETVERSIONSTRING(version, major, minor);
  std::int32_t want_major = -1, want_minor = -1;
  expected_numbers(version, want_major, want_minor);
  FUZZ_CHECK(major == want_major && minor == want_minor);
  FUZZ_CHECK(major >= 0 && minor >= 0 && minor <= 9);

  const long double counted = framework::gl_version_constant(major, minor);
  static constexpr long double constants[] = {0.0L,
                                              framework::GLVERSION_1_0,
                                              framework::GLVERSION_1_1,
                                              framework::GLVERSION_1_2,
                                              framework::GLVERSION_1_3,
                                              framework::GLVERSION_1_4,
                                              framework::GLVERSION_1_5,
                                              framework::GLVERSION_2_0,
                                              framework::GLVERSION_2_1,
                                              framework::GLVERSION_3_0,
                                              framework::GLVERSION_3_1,
                                              framework::GLVERSION_3_2,
                                              framework::GLVERSION_3_3,
                                              framework::GLVERSION_4_0,
                                              framework::GLVERSION_4_1,
                                              framework::GLVERSION_4_2,
                                              framework::GLVERSION_4_3,
                                              framework::GLVERSION_4_4,
                                              framework::GLVERSION_4_5};
  bool known = false;
  for (long double c : constants) known = known || c == counted;
  FUZZ_CHECK(known);
  FUZZ_CHECK((major == 0) == (counted == 0.0L));
  return 0;
}
