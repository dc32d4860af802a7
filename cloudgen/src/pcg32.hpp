// SPDX-License-Identifier: MIT
// The cloud generator's uniform random numbers: a PCG32 engine and the two
// draws made from it (an integer below n, a float in [0, 1)). Shared by the
// process-wide generator and by each pixel generation's own generator, so both
// give the same sequence for the same seed. Standard library only.
#pragma once

#include <cstdint>

namespace cloudgen::detail {

// PCG32 (permuted congruential generator): small, fast and statistically sound;
// 32 uniform bits per step.
class Pcg32 {
 public:
  Pcg32() = default;
  explicit Pcg32(std::uint32_t seed) { this->seed(seed); }
  void seed(std::uint32_t seed) {
    state_ = 0;
    next();
    state_ += seed;
    next();
  }
  std::uint32_t next() {
    const std::uint64_t old = state_;
    state_ = old * MULTIPLIER + INCREMENT;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // Where DELTA calls of next() would leave it, in log2(DELTA) steps: the
  // state's recurrence composed with itself by repeated squaring.
  void advance(std::uint64_t delta) {
    std::uint64_t multiplier = MULTIPLIER, increment = INCREMENT;
    std::uint64_t total_multiplier = 1, total_increment = 0;
    for (; delta > 0; delta >>= 1) {
      if (delta & 1u) {
        total_multiplier *= multiplier;
        total_increment = total_increment * multiplier + increment;
      }
      increment = (multiplier + 1) * increment;
      multiplier *= multiplier;
    }
    state_ = total_multiplier * state_ + total_increment;
  }

 private:
  static constexpr std::uint64_t MULTIPLIER = 6364136223846793005ull;
  static constexpr std::uint64_t INCREMENT = 1442695040888963407ull;
  std::uint64_t state_ = 0x853c49e6748fea9bull;
};

// An integer 0..n - 1 (n > 0): the high 32 bits of a 32 x 32-bit product,
// exactly uniform when n is a power of two.
inline std::int32_t below(std::uint32_t bits, std::int32_t n) {
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(bits) * static_cast<std::uint32_t>(n)) >> 32);
}

// A float in [0, 1) with 24 random bits.
inline float unit_float(std::uint32_t bits) { return static_cast<float>(bits >> 8) * 0x1.0p-24f; }

}  // namespace cloudgen::detail
