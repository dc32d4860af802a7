// SPDX-License-Identifier: MIT
// The fatal path of run-time errors: one clear line on stderr, then a non-zero exit.
#include "framework/runtime_check.hpp"

#include <cstdio>
#include <cstdlib>

namespace framework {

void fatal_error(const char* what, int code) {
  std::fflush(stdout);
  std::fprintf(stderr, "clouds: %s\n", what);
  std::fflush(stderr);
  std::_Exit(code);
}

void RUNTIME_ERROR(const char* what, source_location where) {
  char text[1024];
  std::snprintf(text, sizeof text, "run-time error: %s (%s:%u)", what, where.file_name(),
                static_cast<unsigned>(where.line()));
  fatal_error(text, RUNTIME_ERROR_EXIT_CODE);
}

void INDEX_ERROR(long long index, long long lo, long long hi, source_location where) {
  char text[160];
  std::snprintf(text, sizeof text, "index %lld outside its range %lld..%lld", index, lo, hi);
  RUNTIME_ERROR(text, where);
}

}  // namespace framework
