// SPDX-License-Identifier: MIT
// Run-time checks for the framework and the programs built on it: the one fatal
// path for a value outside its declared range or an integer overflow, an array
// type indexed over a declared range, and overflow-checked integer arithmetic.
// Builds on the C++ standard library only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace framework {

// Where a check was made, for the run-time error's message. clang 14 over GCC
// 12's library (the fuzz builds) declares no std::source_location; there the
// compiler's own builtins give the same two facts.
#if defined(__cpp_lib_source_location)
using source_location = std::source_location;
#else
struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           unsigned line = __builtin_LINE()) noexcept {
    return source_location{file, line};
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

// Exit code of a run-time error (index out of range, integer overflow).
inline constexpr int RUNTIME_ERROR_EXIT_CODE = 3;

// The one fatal path: flushes stdout, prints "clouds: <what>" to stderr and
// ends the process with CODE at once (no exit handler or static destructor
// runs: they could wait on threads or a display that hold the failure). Never
// returns.
[[noreturn]] void fatal_error(const char* what, int code);

// Prints "clouds: run-time error: <what> (<file>:<line>)" to stderr and ends the
// process with RUNTIME_ERROR_EXIT_CODE, through fatal_error. Never returns.
[[noreturn]] void RUNTIME_ERROR(const char* what, source_location where = source_location::current());

// Index check for a declared range LO..HI; returns the zero-based offset.
[[noreturn]] void INDEX_ERROR(long long index, long long lo, long long hi, source_location where);

inline std::size_t checked_index(long long index, long long lo, long long hi,
                                 source_location where = source_location::current()) {
  if (index < lo || index > hi) INDEX_ERROR(index, lo, hi, where);
  return static_cast<std::size_t>(index - lo);
}

// An array indexed LO..HI, as the framework's globals are declared. Any index
// outside the range ends the program through RUNTIME_ERROR.
template <typename T, long long LO, long long HI>
struct CheckedArray {
  static_assert(HI >= LO);
  std::array<T, static_cast<std::size_t>(HI - LO + 1)> items{};

  static constexpr long long low() { return LO; }
  static constexpr long long high() { return HI; }
  static constexpr std::size_t size() { return static_cast<std::size_t>(HI - LO + 1); }

  T& operator[](long long i) { return items[checked_index(i, LO, HI)]; }
  const T& operator[](long long i) const { return items[checked_index(i, LO, HI)]; }
  T* data() { return items.data(); }
  const T* data() const { return items.data(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};

// Integer arithmetic that ends the program on overflow instead of wrapping.
template <typename I>
I checked_add(I a, I b, source_location where = source_location::current()) {
  I r;
  if (__builtin_add_overflow(a, b, &r)) RUNTIME_ERROR("integer overflow", where);
  return r;
}
template <typename I>
I checked_sub(I a, I b, source_location where = source_location::current()) {
  I r;
  if (__builtin_sub_overflow(a, b, &r)) RUNTIME_ERROR("integer overflow", where);
  return r;
}
template <typename I>
I checked_mul(I a, I b, source_location where = source_location::current()) {
  I r;
  if (__builtin_mul_overflow(a, b, &r)) RUNTIME_ERROR("integer overflow", where);
  return r;
}

}  // namespace framework
