// SPDX-License-Identifier: MIT
// The fatal path of run-time errors: one clear line on stderr, then a non-zero exit.
#include "framework/runtime_check.hpp"

#include <cstdio>
#include <cstdlib>

namespace framework {

void RUNTIME_ERROR(const char* what, source_location where) {
  std::fflush(stdout);
  std::fprintf(stderr, "clouds: run-time error: %s (%s:%u)\n", what, where.file_name(),
               static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::_Exit(RUNTIME_ERROR_EXIT_CODE);
}

void INDEX_ERROR(long long index, long long lo, long long hi, source_location where) {
  char text[160];
  std::snprintf(text, sizeof text, "index %lld outside its range %lld..%lld", index, lo, hi);
  RUNTIME_ERROR(text, where);
}

}  // namespace framework
