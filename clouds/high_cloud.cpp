// The high-cloud texture generator and the process-wide random generator.
// Builds on the texture toolkit (palette ramp, pixel buffer, texture object) and
// on platform::GetTickCount for the seed. The four byte grids are 1 MiB each and
// live in static storage, not on the stack.
#include "clouds/high_cloud.hpp"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/runtime_check.hpp"
#include "framework/texture/pixel_texture.hpp"
#include "platform/win32.hpp"

namespace cloudgen {

using framework::checked_add;
using framework::checked_index;
using framework::checked_mul;

namespace {

// PCG32 (permuted congruential generator): small, fast and statistically sound;
// 32 uniform bits per step.
class Pcg32 {
 public:
  void seed(std::uint32_t seed) {
    state_ = 0;
    next();
    state_ += seed;
    next();
  }
  std::uint32_t next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ull + INCREMENT;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

 private:
  static constexpr std::uint64_t INCREMENT = 1442695040888963407ull;
  std::uint64_t state_ = 0x853c49e6748fea9bull;
};

Pcg32& generator() {
  static Pcg32 engine;
  return engine;
}

std::optional<std::uint32_t>& fixed_seed() {
  static std::optional<std::uint32_t> seed;
  return seed;
}

// The grids of one call; only the texture outlives it.
TMAP MAP, RMAP, GMAP, BMAP;

constexpr std::int32_t GRID_LAST = 1023;

// Nearest integer, halves to even, as the default rounding mode gives it.
// Anything outside the 32-bit range (only with an absurd SCALE) is a run-time error.
// Adding and taking away 1.5 * 2^63 leaves no fraction bits in the 64-bit
// mantissa, so the sum rounds to an integer the way the rounding mode says,
// without the cost of a library call.
std::int32_t round_to_int32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0))
    framework::RUNTIME_ERROR("GENTEXHIGHCLOUD2D: noise value outside the 32-bit range");
  constexpr double SHIFTER = 0x1.8p52;
  const double r = (v + SHIFTER) - SHIFTER;
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    framework::RUNTIME_ERROR("GENTEXHIGHCLOUD2D: noise value outside the 32-bit range");
  return static_cast<std::int32_t>(r);
}
std::int32_t round_to_int32(long double v) {
  if (!(v > -2147483649.0L && v < 2147483648.0L))
    framework::RUNTIME_ERROR("GENTEXHIGHCLOUD2D: noise value outside the 32-bit range");
  constexpr long double SHIFTER = 0x1.8p63L;
  const long double r = (v + SHIFTER) - SHIFTER;
  if (!(r >= -2147483648.0L && r <= 2147483647.0L))
    framework::RUNTIME_ERROR("GENTEXHIGHCLOUD2D: noise value outside the 32-bit range");
  // r is a whole number: going through double is exact and avoids the x87
  // control-word switch that a direct conversion costs.
  return static_cast<std::int32_t>(static_cast<double>(r));
}

}  // namespace

void RANDSEED(std::uint32_t SEED) { generator().seed(SEED); }

std::int32_t RANDOM(std::int32_t N) {
  // The high 32 bits of a 32 x 32-bit product: exactly uniform when N is a power of two.
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(generator().next()) * static_cast<std::uint32_t>(N)) >> 32);
}

float RANDOMFLOAT() { return static_cast<float>(generator().next() >> 8) * 0x1.0p-24f; }

void FIXCLOUDSEED(std::optional<std::uint32_t> SEED) { fixed_seed() = SEED; }

void GENTEXHIGHCLOUD2D(std::int32_t QUALITY, float SCALE, std::int32_t R, std::int32_t G, std::int32_t B,
                       std::int32_t MODE, std::uint32_t& TEXTURE) {
  // Any QUALITY above 767 would need a column past the grid's 1024; say so
  // before anything is drawn or created.
  if (QUALITY < 0 || QUALITY > 767) {
    char what[96];
    std::snprintf(what, sizeof what, "GENTEXHIGHCLOUD2D: QUALITY %d outside 0..767", QUALITY);
    framework::RUNTIME_ERROR(what);
  }

  const std::int32_t SIZE = QUALITY;
  std::int32_t STEP = 0;
  for (auto& row : MAP) row.fill(0);
  RANDSEED(fixed_seed() ? *fixed_seed() : platform::GetTickCount());

  auto CHECK = [](std::int32_t X) -> std::int32_t { return X < 0 ? 0 : (X > 255 ? 255 : X); };
  // The level's noise: (u - 0.5) * STEP / SIZE * 256 * SCALE, in extended
  // precision. When SIZE is a power of two every one of those steps is exact
  // (u has 24 bits, SCALE 24, the rest are powers of two), so one double
  // product by a per-level factor gives the very same value, much faster.
  const bool exact_in_double = SIZE > 0 && (SIZE & (SIZE - 1)) == 0;
  double level_factor = 0.0;
  auto RUM = [&]() -> std::int32_t {
    const float u = RANDOMFLOAT();
    if (exact_in_double) return round_to_int32((static_cast<double>(u) - 0.5) * level_factor);
    return round_to_int32((static_cast<long double>(u) - 0.5L) * STEP / SIZE * MAX_VAL *
                          static_cast<long double>(SCALE));
  };
  auto at = [](std::int32_t row, std::int32_t column) -> std::uint8_t& {
    return MAP[checked_index(row, 0, GRID_LAST)][checked_index(column, 0, GRID_LAST)];
  };
  // CHECK(mean + RUM), the noise drawn after the mean is formed.
  auto noised = [&](std::int32_t mean) { return CHECK(checked_add(mean, RUM())); };

  at(0, 0) = static_cast<std::uint8_t>(RANDOM(MAX_VAL));
  at(0, SIZE) = static_cast<std::uint8_t>(RANDOM(MAX_VAL));
  at(SIZE, SIZE) = static_cast<std::uint8_t>(RANDOM(MAX_VAL));
  at(SIZE, 0) = static_cast<std::uint8_t>(RANDOM(MAX_VAL));

  for (std::int32_t L = 0; L < SIZELN2; ++L) {
    STEP = 1 << (SIZELN2 - L);
    if (exact_in_double) level_factor = static_cast<double>(STEP) / SIZE * MAX_VAL * static_cast<double>(SCALE);
    const std::int32_t H = STEP / 2;
    const std::int32_t N = (SIZE - STEP) / STEP;
    for (std::int32_t k = 1; k <= N; ++k) {
      const std::int32_t P = k * STEP;
      for (std::int32_t m = 0; m <= N + 1; ++m) {
        const std::int32_t Q = m * STEP;
        const std::int32_t a = at(P, Q);
        const std::int32_t b = at(P + STEP, Q);
        const std::int32_t c = at(P + STEP, Q + STEP);
        const std::int32_t d = at(P, Q + STEP);
        switch (MODE) {
          case 0:
            at(P + H, Q + H) = static_cast<std::uint8_t>(noised((a + b + c + d) / 4));
            at(P + H, Q) = static_cast<std::uint8_t>(noised((a + b) / 2));
            at(P, Q + H) = static_cast<std::uint8_t>(noised((a + d) / 2));
            at(P, Q) = static_cast<std::uint8_t>(noised((a + c) / 2));
            break;
          case 1:
            at(P + H, Q + H) = static_cast<std::uint8_t>(noised((a + b + d) / 3));
            at(P + H, Q) = static_cast<std::uint8_t>(noised((a + b) / 2));
            at(P, Q + H) = static_cast<std::uint8_t>(noised((a + d) / 2));
            break;
          case 2: {
            // Three estimates each, drawn left to right.
            std::int32_t e1 = noised((a + b + c + d) / 4);
            std::int32_t e2 = noised((a + b + c) / 3);
            std::int32_t e3 = noised((a + b + c + d) / 4);
            at(P + H, Q + H) = static_cast<std::uint8_t>((e1 + e2 + e3) / 3);
            e1 = noised((a + b + c + d) / 4);
            e2 = noised((a + b + d) / 3);
            e3 = noised((a + b) / 2);
            at(P + H, Q) = static_cast<std::uint8_t>((e1 + e2 + e3) / 3);
            e1 = noised((a + d) / 2);
            e2 = noised((a + b + c + d) / 4);
            e3 = noised((a + d) / 2);
            at(P, Q + H) = static_cast<std::uint8_t>((e1 + e2 + e3) / 3);
            break;
          }
          default:
            break;
        }
      }
    }
  }

  std::array<std::uint32_t, 256> PAL{};
  framework::GENFADE(0, 0, 0, R, G, B, PAL, 0, 255);

  std::vector<std::uint8_t> TEXTUREDATA(static_cast<std::size_t>(checked_mul(checked_mul(QUALITY, QUALITY), 4)));
  // Every texel is written once from its own grid point, so the visiting order
  // cannot show in the result; rows outside keeps the grids' cache lines hot.
  for (std::int32_t i = 0; i < SIZE; ++i)
    for (std::int32_t j = 0; j < SIZE; ++j) {
      const std::uint8_t h = MAP[i][j];
      RMAP[i][j] = static_cast<std::uint8_t>(PAL[h]);
      GMAP[i][j] = static_cast<std::uint8_t>(PAL[h] >> 8);
      BMAP[i][j] = static_cast<std::uint8_t>(PAL[h] >> 16);
      framework::PUTPIXELTEXTURE(TEXTUREDATA.data(), i, j, SIZE, RMAP[i][j], GMAP[i][j], BMAP[i][j], h);
    }

  framework::GENNEWTEXTURE(QUALITY, QUALITY, GL_REPEAT, 4, GL_RGBA, TEXTUREDATA.data(), TEXTURE);
}

}  // namespace cloudgen
