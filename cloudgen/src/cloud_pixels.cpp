// SPDX-License-Identifier: MIT

// The cloud generator's pixel work: midpoint displacement on a height grid
// sized to the request (open at the edges, or wrapped around for pictures that
// tile), then the colour ramp into RGBA texels, and the checks of a caller's
// parameters. Builds on the C++ standard library and on a PCG32 engine of each
// call's own.
//
// Speed: every check that can be made for a whole level (the rows and columns
// it reaches, the largest noise it can draw) is made once before the level, so
// the inner loops only draw, add, clamp and store. The mode and the kind of
// noise are template arguments for the same reason.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "cloudgen/src/cloud_params.hpp"
#include "cloudgen/src/generator.hpp"
#include "cloudgen/src/height_maps.hpp"
#include "cloudgen/src/pcg32.hpp"

namespace cloudgen {

using detail::HeightCounts;
using detail::Pcg32;

namespace {

[[noreturn]] void refuse(int code, const char* format, auto... values) {
  char what[256];
  std::snprintf(what, sizeof what, format, values...);
  throw CLOUDERROR(code, what);
}

// A fault of the generator itself, never of a caller's values: the grid's
// reach is worked out before each level, and this says so if that were wrong.
void expect_within(long long index, long long lo, long long hi) {
  if (index < lo || index > hi) {
    char what[128];
    std::snprintf(what, sizeof what, "cloudgen: grid index %lld outside %lld..%lld", index, lo, hi);
    throw std::logic_error(what);
  }
}

std::int32_t checked_add(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r))
    refuse(CLOUDGEN_BAD_SCALE, "CLOUDPIXELS: noise value outside the 32-bit range");
  return r;
}

// Each height's texel: red, green, blue, alpha.
using TexelTable = std::array<std::array<std::uint8_t, 4>, MAX_VAL>;

// A byte grid written row by row, laid over the start of the picture's own
// zeroed pixel buffer: the heights need a quarter of its bytes or a little
// more (at most SIZE + 1 rows of 1.5 * SIZE + 1), and colouring them in place
// (colour_in_place) saves a second buffer and its page faults.
//
// The density fields grow the same grid in 16-bit heights (Height
// std::uint16_t) in a buffer of its own.
template <class Height>
class BasicHeightGrid {
 public:
  using value_type = Height;
  BasicHeightGrid(std::span<Height> buffer, std::int32_t rows, std::int32_t columns)
      : rows_(rows), columns_(columns), cells_(buffer.data()) {
    expect_within(static_cast<long long>(rows) * columns, 1, static_cast<long long>(buffer.size()));
  }
  std::int32_t columns() const { return columns_; }
  Height* row(std::int32_t r) { return cells_ + static_cast<std::size_t>(r) * columns_; }
  // Throws unless rows 0..last_row and columns 0..last_column lie in
  // the grid: one check for all the points a level touches.
  void check_reach(std::int32_t last_row, std::int32_t last_column) const {
    expect_within(last_row, 0, rows_ - 1);
    expect_within(last_column, 0, columns_ - 1);
  }

 private:
  std::int32_t rows_, columns_;
  Height* cells_;
};
using HeightGrid = BasicHeightGrid<std::uint8_t>;
using WideGrid = BasicHeightGrid<std::uint16_t>;

// How a height type's range stands to the bytes': its top height is WIDEN
// times 255, so a 16-bit height h lies where the byte h / 257 does, and
// seeds and noise are scaled by WIDEN to land on the same places.
template <class Height>
inline constexpr std::int32_t HEIGHT_TOP = std::numeric_limits<Height>::max();
template <class Height>
inline constexpr std::int32_t WIDEN = HEIGHT_TOP<Height> / (MAX_VAL - 1);

// Nearest integer, halves to even, as the default rounding mode gives it.
// Adding and taking away 1.5 * 2^52 (2^63 for extended precision) leaves no
// fraction bits in the mantissa, so the sum rounds to an integer the way the
// rounding mode says, without the cost of a library call.
constexpr double SHIFTER = 0x1.8p52;

[[noreturn]] void noise_out_of_range() {
  refuse(CLOUDGEN_BAD_SCALE, "CLOUDPIXELS: noise value outside the 32-bit range");
}

// Anything outside the 32-bit range (only with an absurd SCALE) is a run-time error.
std::int32_t round_to_int32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) noise_out_of_range();
  const double r = (v + SHIFTER) - SHIFTER;
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) noise_out_of_range();
  return static_cast<std::int32_t>(r);
}
std::int32_t round_to_int32(long double v) {
  if (!(v > -2147483649.0L && v < 2147483648.0L)) noise_out_of_range();
  constexpr long double LONG_SHIFTER = 0x1.8p63L;
  const long double r = (v + LONG_SHIFTER) - LONG_SHIFTER;
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) noise_out_of_range();
  // r is a whole number: going through double is exact and avoids the x87
  // control-word switch that a direct conversion costs.
  return static_cast<std::int32_t>(static_cast<double>(r));
}

// The random offset of one level, three ways. Each gives the noise of a draw
// and the sum of a mean and a noise.
//
// The offset is (u - 0.5) * STEP / SIZE * MAX_VAL * SCALE, u uniform in [0, 1).
// When SIZE is a power of two every step of that product is exact in double
// (u has 24 bits, SCALE 24, the rest are powers of two), so one double product
// by a per-level factor gives the very value that extended precision gives.
// Below 2^31 in magnitude the factor keeps every offset and every sum inside 32
// bits, so that case needs no check at all.
struct FastNoise {
  double factor;
  std::int32_t draw(Pcg32& rng) const {
    const double v = (static_cast<double>(detail::unit_float(rng.next())) - 0.5) * factor;
    return static_cast<std::int32_t>((v + SHIFTER) - SHIFTER);
  }
  static std::int32_t add(std::int32_t mean, std::int32_t noise) { return mean + noise; }
};

// The same product, with a factor large enough that a draw may leave 32 bits.
struct CheckedNoise {
  double factor;
  std::int32_t draw(Pcg32& rng) const {
    return round_to_int32((static_cast<double>(detail::unit_float(rng.next())) - 0.5) * factor);
  }
  static std::int32_t add(std::int32_t mean, std::int32_t noise) { return checked_add(mean, noise); }
};

// Other sizes of the open layout: the product in extended precision, in the
// order written above, as the generator has always computed it.
struct ExtendedNoise {
  std::int32_t step, size;
  float scale;
  std::int32_t value(float u) const {
    return round_to_int32((static_cast<long double>(u) - 0.5L) * step / size * MAX_VAL *
                          static_cast<long double>(scale));
  }
  std::int32_t draw(Pcg32& rng) const { return value(detail::unit_float(rng.next())); }
  static std::int32_t add(std::int32_t mean, std::int32_t noise) { return checked_add(mean, noise); }
};

// The same values without extended precision wherever it cannot matter. The
// true value is (u - 0.5) * STEP * MAX_VAL * SCALE, exact in double (24 bits
// times 24 bits times a power of two), divided by SIZE; a double product by
// 1 / SIZE misses it by a few parts in 2^53, the extended steps by less. Both
// therefore round to the same integer unless the value lies within a hair of a
// half, and only there (or, with a factor of 2^31 or more, everywhere) the
// extended steps are taken.
struct NearHalfNoise {
  ExtendedNoise extended;
  double numerator, reciprocal;
  explicit NearHalfNoise(const ExtendedNoise& e)
      : extended(e),
        numerator(static_cast<double>(e.step) * MAX_VAL * static_cast<double>(e.scale)),
        reciprocal(1.0 / e.size) {}
  bool fast() const { return std::fabs(numerator * reciprocal) < 0x1p31; }
  std::int32_t draw(Pcg32& rng) const {
    const float u = detail::unit_float(rng.next());
    const double v = (static_cast<double>(u) - 0.5) * numerator * reciprocal;
    const double r = (v + SHIFTER) - SHIFTER;
    if (std::fabs(std::fabs(v - r) - 0.5) <= std::fabs(v) * 0x1p-40) return extended.value(u);
    return static_cast<std::int32_t>(r);
  }
  static std::int32_t add(std::int32_t mean, std::int32_t noise) { return mean + noise; }
};

// Where on its closed path through time each draw lies: a draw u (as at time
// 0) and a second value v made from the same bits go round a circle,
// (u - 0.5) cos(2 pi t) + (v - 0.5) sin(2 pi t), with the same spread at every
// time, so that time 0 (and 1, 2, ...) gives the very draws of a still
// picture and any time between moves every noise value smoothly.
struct NoisePath {
  double c = 1.0, s = 0.0;
  bool moving() const { return s != 0.0 || c != 1.0; }
};

NoisePath noise_path(float time) {
  const double t = static_cast<double>(time) - std::floor(static_cast<double>(time));
  if (t == 0.0) return {};
  constexpr double TAU = 6.283185307179586;
  return {std::cos(TAU * t), std::sin(TAU * t)};
}

struct EvolvingNoise {
  double factor;
  NoisePath path;
  std::int32_t draw(Pcg32& rng) const {
    const std::uint32_t bits = rng.next();
    const double u = static_cast<double>(detail::unit_float(bits)) - 0.5;
    const double v = static_cast<double>(detail::unit_float(DERIVEDSEED(bits, 1))) - 0.5;
    return round_to_int32((u * path.c + v * path.s) * factor);
  }
  static std::int32_t add(std::int32_t mean, std::int32_t noise) { return checked_add(mean, noise); }
};

// CHECK: a height clamped to 0..255 (0..65535 for 16-bit heights), as
// min and max, which compile to conditional moves: the noise makes the
// branches of a written-out test unpredictable.
template <class Height = std::uint8_t>
inline Height clamp_height(std::int32_t x) {
  return static_cast<Height>(std::min(std::max(x, 0), HEIGHT_TOP<Height>));
}

// The values one cell writes, from its corners a (its origin), b (one step down),
// c (diagonal) and d (one step right), each mode by its own rule. Every noised()
// is a fresh draw; where one value takes three estimates they are drawn in the
// order written, so each is its own statement.
template <class Noised>
using NoisedHeight = std::invoke_result_t<Noised&, std::int32_t>;

template <int MODE, class Noised>
NoisedHeight<Noised> centre_value(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, Noised& noised) {
  if constexpr (MODE == 0) {
    return noised((a + b + c + d) / 4);
  } else if constexpr (MODE == 1) {
    return noised((a + b + d) / 3);
  } else {
    const std::int32_t e1 = noised((a + b + c + d) / 4);
    const std::int32_t e2 = noised((a + b + c) / 3);
    const std::int32_t e3 = noised((a + b + c + d) / 4);
    return static_cast<NoisedHeight<Noised>>((e1 + e2 + e3) / 3);
  }
}
// Half a step down from the origin, between a and b.
template <int MODE, class Noised>
NoisedHeight<Noised> down_value(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, Noised& noised) {
  if constexpr (MODE == 2) {
    const std::int32_t e1 = noised((a + b + c + d) / 4);
    const std::int32_t e2 = noised((a + b + d) / 3);
    const std::int32_t e3 = noised((a + b) / 2);
    return static_cast<NoisedHeight<Noised>>((e1 + e2 + e3) / 3);
  } else {
    return noised((a + b) / 2);
  }
}
// Half a step right of the origin, between a and d.
template <int MODE, class Noised>
NoisedHeight<Noised> right_value(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, Noised& noised) {
  if constexpr (MODE == 2) {
    const std::int32_t e1 = noised((a + d) / 2);
    const std::int32_t e2 = noised((a + b + c + d) / 4);
    const std::int32_t e3 = noised((a + d) / 2);
    return static_cast<NoisedHeight<Noised>>((e1 + e2 + e3) / 3);
  } else {
    return noised((a + d) / 2);
  }
}

// A whole cell: centre, the point below the origin, the point right of it and,
// in mode 0 only, the origin itself (the mean of it and the opposite corner).
// Rows top (the origin's), middle and bottom; columns q, q + h and q1 (the next
// corner's, which wraps to 0 in the wrapped layout).
template <int MODE, class Height, class Noised>
void write_cell(Height* top, Height* middle, const Height* bottom, std::int32_t q, std::int32_t qh, std::int32_t q1,
                Noised& noised) {
  const std::int32_t a = top[q], b = bottom[q], c = bottom[q1], d = top[q1];
  middle[qh] = centre_value<MODE>(a, b, c, d, noised);
  middle[q] = down_value<MODE>(a, b, c, d, noised);
  top[qh] = right_value<MODE>(a, b, c, d, noised);
  if constexpr (MODE == 0) top[q] = noised((a + c) / 2);
}

// ---- The open layout -------------------------------------------------------
//
// Rows from 0 to SIZE, cell origins from STEP down and from 0 across, cells
// reaching one STEP past SIZE across: the layout that the generator has always
// had, grid points outside the picture included, since they feed the values
// inside it.

// SIZELN2 levels, the first cell 256 wide, serve every size up to 1024, the grid
// they were made for. Each doubling of the size beyond that adds a level on top,
// so the first cell stays at least a quarter of the size and the last is still
// 2 wide: every level's grid of cells spans the whole picture. A CLOUD_SCALE
// below 1 adds ADDED levels more on top (see NoiseShape).
std::int32_t open_level_count(std::int32_t size, std::int32_t added = 0) {
  std::int32_t levels = SIZELN2;
  while ((std::int64_t{4} << levels) < size) ++levels;
  return levels + added;
}

// The levels a CLOUD_SCALE below 1 adds on top: one for each halving.
std::int32_t added_levels(float cloud_scale) {
  std::int32_t added = 0;
  for (float f = cloud_scale; f < 1.0f && added < 31; f *= 2) ++added;
  return added;
}

// How far a level of cell edge STEP reaches: N rows of cells (none when N < 1)
// and the last row and column its corners lie on. FROM_TOP (for a cloud
// scale below 1, see grow_open) takes the cells from row 0, one row more.
struct Reach {
  std::int32_t cells;  // cell origins in rows lead * STEP..N * STEP
  std::int32_t lead;  // 1, or 0 from the top
  std::int32_t last_origin;  // cell origins in columns 0..(N + 1) * STEP
  std::int32_t last_row, last_column;
};
Reach open_reach(std::int32_t size, std::int32_t step, bool from_top = false) {
  const std::int32_t n = (size - step) / step;
  if (from_top && n >= 1) return {n + 1, 0, (n + 1) * step, n * step + step, (n + 2) * step};
  return {n, 1, (n + 1) * step, n * step + step, (n + 2) * step};
}

// Runs run(mode, rng) with the mode as a compile-time constant, so that each
// mode's inner loop is its own; modes other than 0, 1 and 2 add no detail.
template <class Run>
Pcg32 by_mode(std::int32_t mode, Pcg32 rng, Run run) {
  switch (mode) {
    case 0: return run(std::integral_constant<int, 0>{}, rng);
    case 1: return run(std::integral_constant<int, 1>{}, rng);
    case 2: return run(std::integral_constant<int, 2>{}, rng);
    default: return rng;
  }
}

// The draws of one cell: every noised() of write_cell takes one.
template <int MODE>
constexpr std::uint64_t DRAWS_PER_CELL = MODE == 0   ? 4
                                         : MODE == 1 ? 3
                                                     : 9;

// How the work of a step is cut into bands: each about a tenth of a
// millisecond on one core, long enough that handing it out costs little
// beside it, short enough that the cores even out (a worker that the system
// holds back a while holds up one short band, not a sixteenth of the level),
// and a step with less than two bands' work stays on the caller's thread.
constexpr std::int64_t BAND_CELLS = 32768;  // cells of a displacement level
constexpr std::int64_t BAND_TEXELS = 262144;  // texels coloured
constexpr std::int64_t BAND_BYTES = 1 << 19;  // bytes of the grid cleared
constexpr std::int64_t MOST_BANDS = 256;

// The bands for WORK units of PER_BAND each, at most ITEMS (the rows or
// bytes there are to share out).
std::int32_t band_count(std::int64_t work, std::int64_t per_band, std::int64_t items) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::min({work / per_band, MOST_BANDS, items}), 1, MOST_BANDS));
}

// Cell rows from .. end - 1 of a level in BANDS bands through RUN, band b's
// generator starting where the rows before it leave RNG's sequence. Cell row
// r writes its own top and middle rows (TOP(r) is the top one) and reads the
// top row of row r + 1 as its bottom, whose corners mode 0 writes again: so
// the first row of each band but the first writes its top row into a copy of
// its own, and the row itself keeps the values the band before reads, as it
// stood when the rows were made one after the other. Whichever of the two
// bands is done last puts the copy in its place, so no band waits for another
// and nothing is copied on the caller's thread. ROWS(first, end, rng,
// first_top) makes rows first .. end - 1, the first one's top row in
// first_top when that is given; DRAWS(r) is how many draws rows from .. r - 1
// take; rows are WIDTH heights long.
template <class Rows, class Top, class Draws>
void rows_in_bands(const BANDRUNNER& run, std::int32_t bands, std::int32_t from, std::int32_t end,
                   std::size_t width, const Pcg32& rng, Rows rows, Top top, Draws draws) {
  using Height = std::remove_pointer_t<decltype(top(from))>;
  const std::size_t row_bytes = width * sizeof(Height);
  const auto band_start = [&](std::int32_t b) {
    return from + static_cast<std::int32_t>(static_cast<std::int64_t>(end - from) * b / bands);
  };
  // Border k lies between bands k and k + 1: the copy of band k + 1's top
  // row, and how many of the two are done with it.
  const auto borders = static_cast<std::size_t>(bands) - 1;
  const auto tops = std::make_unique_for_overwrite<Height[]>(borders * width);
  const auto done = std::make_unique<std::atomic<std::int32_t>[]>(borders);
  auto leave = [&](std::size_t k) {
    // The second to leave sees the first's writes (or reads) as done.
    if (done[k].fetch_add(1, std::memory_order_acq_rel) == 1)
      std::memcpy(top(band_start(static_cast<std::int32_t>(k) + 1)), &tops[k * width], row_bytes);
  };
  run(bands, [&](std::int32_t band) {
    const auto b = static_cast<std::size_t>(band);
    Height* first_top = nullptr;
    if (b > 0) {
      first_top = &tops[(b - 1) * width];
      std::memcpy(first_top, top(band_start(band)), row_bytes);
    }
    Pcg32 r = rng;
    r.advance(draws(band_start(band)));
    rows(band_start(band), band_start(band + 1), r, first_top);
    if (b > 0) leave(b - 1);
    if (b < borders) leave(b);
  });
}

// A level's cell rows, in bands when RUN is given (see rows_in_bands): cell
// row r has its origin in row (r + lead) * STEP.
template <int MODE, class Noise, class Height>
Pcg32 open_level(BasicHeightGrid<Height>& grid, std::int32_t size, std::int32_t step, bool from_top,
                 const Noise rum, Pcg32 rng, const BANDRUNNER* run) {
  const Reach reach = open_reach(size, step, from_top);
  if (reach.cells < 1) return rng;
  grid.check_reach(reach.last_row, reach.last_column);
  const std::int32_t h = step / 2, lead = reach.lead;
  const std::int32_t last_origin = reach.last_origin;
  auto rows = [&](std::int32_t first, std::int32_t end, Pcg32 r, Height* first_top) {
    // Local copies of what the loops read: a store through a byte pointer
    // may alias anything, so values reached through the closure would be
    // read again after every store where this lambda is not inlined.
    const Noise noise = rum;
    const std::int32_t step_ = step, h_ = h, last_origin_ = last_origin;
    auto noised = [&](std::int32_t mean) { return clamp_height<Height>(Noise::add(mean, noise.draw(r))); };
    for (std::int32_t c = first; c < end; ++c) {
      const std::int32_t p = (c + lead) * step_;
      Height* top = c == first && first_top ? first_top : grid.row(p);
      Height* middle = grid.row(p + h_);
      const Height* bottom = grid.row(p + step_);
      for (std::int32_t q = 0; q <= last_origin_; q += step_)
        write_cell<MODE>(top, middle, bottom, q, q + h_, q + step_, noised);
    }
    return r;
  };
  const std::int32_t bands =
      run ? band_count(std::int64_t{reach.cells} * (last_origin / step + 1), BAND_CELLS, reach.cells) : 1;
  if (bands <= 1) return rows(0, reach.cells, rng, nullptr);
  const std::uint64_t draws_per_row = static_cast<std::uint64_t>(last_origin / step + 1) * DRAWS_PER_CELL<MODE>;
  rows_in_bands(
      *run, bands, 0, reach.cells, static_cast<std::size_t>(reach.last_column) + 1, rng, rows,
      [&](std::int32_t c) { return grid.row((c + lead) * step); },
      [&](std::int32_t c) { return static_cast<std::uint64_t>(c) * draws_per_row; });
  rng.advance(static_cast<std::uint64_t>(reach.cells) * draws_per_row);
  return rng;
}

bool is_power_of_two(std::int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Runs one level with noise computed in double, unchecked where no draw can
// leave 32 bits.
template <class Level>
Pcg32 with_double_noise(double factor, Level level, Pcg32 rng) {
  if (std::fabs(factor) < 0x1p31) return level(FastNoise{factor}, rng);
  return level(CheckedNoise{factor}, rng);
}

// Runs one level with the extended-precision noise, taking the shortcut where
// no draw can leave 32 bits.
template <class Level>
Pcg32 with_extended_noise(const ExtendedNoise& extended, Level level, Pcg32 rng) {
  const NearHalfNoise near_half(extended);
  if (near_half.fast()) return level(near_half, rng);
  return level(extended, rng);
}

// The shape of the noise over the levels, from CLOUD_SCALE and DETAIL. The
// clouds' size is the cell edge of the first level that writes anything: a
// scale of F = 2^k skips the first k such levels, and the level after them
// takes the noise the first one had, so the clouds are F times smaller and as
// contrasty. A scale of F = 2^-k puts k levels of twice, four times ... the
// edge on top of the open layout's first (where the size leaves them room to
// write), the first of them with the noise the first one had, so the clouds
// are 1 / F times larger; the wrapped layout's first cell is already the
// whole picture, so there the noise of every level is F times what it was,
// which moves the levels where the noise stops saturating the heights, and
// with them the clouds' size, up as far. DETAIL sets how fast the noise falls
// from that first level down: with the cell edge to the power 2 - DETAIL, so
// 1 halves it at each level as the generator always did.
struct NoiseShape {
  std::int32_t skipped;  // levels that write something, left out
  std::int32_t added;  // levels put on top of the open layout's
  double scale;  // CLOUD_SCALE
  double fall;  // 2 - DETAIL
  bool classic() const { return skipped == 0 && added == 0 && fall == 1.0; }
  // The factor of a level of cell edge STEP whose first level left in has
  // edge TOP.
  double factor(std::int32_t step, std::int32_t top, std::int32_t size, float noise) const {
    if (fall == 1.0) return static_cast<double>(step) * scale / size * MAX_VAL * static_cast<double>(noise);
    return static_cast<double>(top) * scale / size * MAX_VAL * static_cast<double>(noise) *
           std::pow(static_cast<double>(step) / top, fall);
  }
};

NoiseShape noise_shape(const CLOUDPARAMS& P) {
  std::int32_t skipped = 0;
  for (float f = P.CLOUD_SCALE; f > 1.0f; f /= 2) ++skipped;
  return {skipped, added_levels(P.CLOUD_SCALE), static_cast<double>(P.CLOUD_SCALE),
          2.0 - static_cast<double>(P.DETAIL)};
}

template <class Grid>
void grow_open(Grid& grid, const CLOUDPARAMS& P, Pcg32& rng, const BANDRUNNER* run) {
  using Height = typename Grid::value_type;
  const NoiseShape shape = noise_shape(P);
  const std::int32_t levels = open_level_count(P.SIZE, shape.added);
  // Sizes that are not powers of two keep the extended precision they were
  // always made in; a new shape of the noise, or the 16-bit heights, have no
  // earlier result to match.
  const bool exact = is_power_of_two(P.SIZE) || !shape.classic() || WIDEN<Height> != 1;
  const NoisePath path = noise_path(P.SHAPE_TIME);
  std::int32_t writing = 0, top = 0;
  for (std::int32_t L = 0; L < levels; ++L) {
    const std::int32_t step = 1 << (levels - L);
    if (open_reach(P.SIZE, step).cells >= 1 && writing++ < shape.skipped) continue;
    if (top == 0) top = step;
    // The levels put on top, and the first below them, take their cells from
    // row 0 (see open_reach): the classic layout grows the rows above its
    // first level's cells from fewer levels, and with larger cells that band
    // would take a larger share of the picture than at scale 1. (Measured
    // over 32 seeds at 1024, the half-correlation distance then came 2.1 to
    // 2.9 times scale 1's with only the added levels from row 0, 1.5 to 2.0
    // with every level, 1.9 to 2.3 with these.)
    const bool from_top = shape.added > 0 && L <= shape.added;
    auto level = [&](const auto& rum, Pcg32 r) {
      return by_mode(P.MODE, r, [&](auto mode, Pcg32 m) {
        return open_level<decltype(mode)::value>(grid, P.SIZE, step, from_top, rum, m, run);
      });
    };
    const double factor = shape.factor(step, top, P.SIZE, P.SCALE) * WIDEN<Height>;
    if (path.moving())
      rng = level(EvolvingNoise{factor, path}, rng);
    else
      rng = exact ? with_double_noise(factor, level, rng)
                  : with_extended_noise(ExtendedNoise{step, P.SIZE, P.SCALE}, level, rng);
  }
}

// The open grid's width: columns as far as any level reaches (its rows run
// from 0 to SIZE).
std::int32_t open_width(std::int32_t size, float cloud_scale) {
  std::int32_t last_column = size;
  const std::int32_t levels = open_level_count(size, added_levels(cloud_scale));
  for (std::int32_t L = 0; L < levels; ++L) {
    const Reach reach = open_reach(size, 1 << (levels - L));
    if (reach.cells >= 1) last_column = std::max(last_column, reach.last_column);
  }
  return last_column + 1;
}

// ---- The wrapped layout ----------------------------------------------------
//
// The grid is SIZE x SIZE and the point at SIZE is the point at 0: a cell on
// the last row or column takes its far corners from the first, so the
// picture's last row and column grow from the same values as its first. The
// first level is one cell the size of the whole picture, whose four corners are
// the one seed at (0, 0); each level halves every cell, until every cell is one
// texel: all points get a value.
//
// Sizes that are not powers of two are cut the same way: a cell of edge n is
// halved at n div 2, so at each level the cells' edges differ by at most one,
// and a cell one texel high (or wide) is only cut the other way, writing just
// the one new point on its edge. For a power of two this is the plain halving.
// The noise of a level follows its widest cell.

// One level along one axis (rows and columns are cut alike): each cell's first
// line, the next cell's first line (0 after the last) and its midline, or -1
// when the cell is one line thick.
struct WrapAxis {
  std::vector<std::int32_t> first, next, middle;
  std::int32_t step = 0;  // the widest cell
  std::int32_t last = 0;  // the largest line named
};

std::vector<WrapAxis> wrap_levels(std::int32_t size) {
  std::vector<WrapAxis> levels;
  std::vector<std::int32_t> cuts{0};
  for (;;) {
    WrapAxis axis;
    std::vector<std::int32_t> finer;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const std::int32_t begin = cuts[i];
      const std::int32_t end = i + 1 < cuts.size() ? cuts[i + 1] : size;
      const std::int32_t edge = end - begin;
      axis.step = std::max(axis.step, edge);
      axis.first.push_back(begin);
      axis.next.push_back(end == size ? 0 : end);
      axis.middle.push_back(edge >= 2 ? begin + edge / 2 : -1);
      axis.last = std::max(axis.last, std::max(begin, axis.middle.back()));
      finer.push_back(begin);
      if (edge >= 2) finer.push_back(begin + edge / 2);
    }
    if (axis.step < 2) break;
    levels.push_back(std::move(axis));
    cuts = std::move(finer);
  }
  return levels;
}

// The draws of the one new point on a cell's edge, where the cell is one
// line thick.
template <int MODE>
constexpr std::uint64_t DRAWS_PER_EDGE = MODE == 2 ? 3 : 1;

// One level of the wrapped layout, its cell rows after the first in bands
// when RUN is given (see rows_in_bands). The last cell row's bottom is the
// first one's top row, as the first row leaves it: so the first row is made
// before the others, on the caller's thread.
template <int MODE, class Noise, class Height>
Pcg32 wrap_level(BasicHeightGrid<Height>& grid, const WrapAxis& axis, const Noise rum, Pcg32 rng,
                 const BANDRUNNER* run) {
  // Every line a level names lies below SIZE: one check for the level.
  grid.check_reach(axis.last, axis.last);
  const auto cells = static_cast<std::int32_t>(axis.first.size());
  const std::int32_t* first = axis.first.data();
  const std::int32_t* next = axis.next.data();
  const std::int32_t* middle = axis.middle.data();
  auto rows = [&](std::int32_t from, std::int32_t end, Pcg32 r, Height* first_top) {
    const Noise noise = rum;  // a local copy, as in open_level
    auto noised = [&](std::int32_t mean) { return clamp_height<Height>(Noise::add(mean, noise.draw(r))); };
    for (std::int32_t i = from; i < end; ++i) {
      Height* top = i == from && first_top ? first_top : grid.row(first[i]);
      const Height* bottom = grid.row(next[i]);
      if (middle[i] >= 0) {
        Height* mid = grid.row(middle[i]);
        for (std::int32_t j = 0; j < cells; ++j) {
          if (middle[j] >= 0) {
            write_cell<MODE>(top, mid, bottom, first[j], middle[j], next[j], noised);
          } else {
            const std::int32_t q = first[j], q1 = next[j];
            mid[q] = down_value<MODE>(top[q], bottom[q], bottom[q1], top[q1], noised);
          }
        }
      } else {
        for (std::int32_t j = 0; j < cells; ++j) {
          if (middle[j] < 0) continue;
          const std::int32_t q = first[j], q1 = next[j];
          top[middle[j]] = right_value<MODE>(top[q], bottom[q], bottom[q1], top[q1], noised);
        }
      }
    }
    return r;
  };
  const std::int32_t bands = run ? band_count(std::int64_t{cells} * cells, BAND_CELLS, cells - 1) : 1;
  if (bands <= 1) return rows(0, cells, rng, nullptr);
  // Each cell row's draws: a whole cell's for each column of cells that is
  // cut, an edge point's for each that is not, in rows that are cut; in the
  // others an edge point's for each column that is cut.
  const auto cut =
      static_cast<std::uint64_t>(std::count_if(middle, middle + cells, [](std::int32_t m) { return m >= 0; }));
  const std::uint64_t uncut = static_cast<std::uint64_t>(cells) - cut;
  std::vector<std::uint64_t> draws_before(static_cast<std::size_t>(cells) + 1, 0);
  for (std::int32_t i = 1; i < cells; ++i)
    draws_before[static_cast<std::size_t>(i) + 1] =
        draws_before[static_cast<std::size_t>(i)] +
        (middle[i] >= 0 ? cut * DRAWS_PER_CELL<MODE> + uncut * DRAWS_PER_EDGE<MODE> : cut * DRAWS_PER_EDGE<MODE>);
  rng = rows(0, 1, rng, nullptr);
  rows_in_bands(
      *run, bands, 1, cells, static_cast<std::size_t>(axis.last) + 1, rng, rows,
      [&](std::int32_t i) { return grid.row(first[i]); },
      [&](std::int32_t i) { return draws_before[static_cast<std::size_t>(i)]; });
  rng.advance(draws_before[static_cast<std::size_t>(cells)]);
  return rng;
}

template <class Grid>
void grow_wrapped(Grid& grid, const CLOUDPARAMS& P, const std::vector<WrapAxis>& levels, Pcg32& rng,
                  const BANDRUNNER* run) {
  constexpr std::int32_t widen = WIDEN<typename Grid::value_type>;
  const NoiseShape shape = noise_shape(P);
  const NoisePath path = noise_path(P.SHAPE_TIME);
  const auto first = static_cast<std::size_t>(shape.skipped);
  if (first >= levels.size()) return;  // refused by the checks
  for (std::size_t L = first; L < levels.size(); ++L) {
    const WrapAxis& axis = levels[L];
    const double factor = shape.factor(axis.step, levels[first].step, P.SIZE, P.SCALE) * widen;
    auto level = [&](const auto& rum, Pcg32 r) {
      return by_mode(P.MODE, r, [&](auto mode, Pcg32 m) {
        return wrap_level<decltype(mode)::value>(grid, axis, rum, m, run);
      });
    };
    // Any size is computed in double here: there is no earlier result to match.
    rng = path.moving() ? level(EvolvingNoise{factor, path}, rng) : with_double_noise(factor, level, rng);
  }
}

// Where the wrapped picture's first row and column lie on the grid (see below):
// every line is stored that many lines earlier, so that the grid's rows and
// columns are the picture's.
void store_from(std::vector<WrapAxis>& levels, std::int32_t origin, std::int32_t size) {
  auto stored = [&](std::int32_t& line) {
    if (line >= 0) line = line >= origin ? line - origin : line - origin + size;
  };
  for (WrapAxis& axis : levels) {
    for (auto* lines : {&axis.first, &axis.next, &axis.middle})
      for (std::int32_t& line : *lines) stored(line);
    axis.last = size - 1;
  }
}

// The wrapped picture's first row and column on the grid. The
// wrapped grid has no edge, so any texel may come first and the picture tiles
// the same way; what differs is which pair of lines meets at the picture's
// border. Line 0 is the coarsest cut, and the lines of the coarse cuts carry
// the modes' grain: modes 1 and 2 weigh a cell's corners unevenly, so texels
// across a coarse cut differ more than most neighbours (inside the picture as
// much as at its border). Starting at the first line that the finest level
// writes puts an ordinary pair of neighbours at the border (for a power of two,
// line 1) and the coarsest cut's crease inside the picture, among the others.
std::int32_t wrapped_origin(const std::vector<WrapAxis>& levels) {
  if (levels.empty()) return 0;
  for (std::int32_t m : levels.back().middle)
    if (m >= 0) return m;
  return 0;
}

// Each height of the picture's square to its texel, in place, from the last
// texel back. Texel t = i * SIZE + j takes bytes 4t..4t + 3, and its height
// lies at i * W + j, W the grid's width: never past 4t, since W is at most
// 4 * SIZE, and past the heights of every texel before it. So each height is
// read before anything writes over it.
// Row i's texels start at 4 * i * size, never before its heights at
// i * columns (columns <= 4 * size): turned from its last texel back, a row
// reads each height before anything is written over it.
void colour_row(HeightGrid& grid, std::int32_t i, std::int32_t size, const TexelTable& texel,
                std::span<std::uint8_t> pixels) {
  const std::uint8_t* heights = grid.row(i);
  std::uint8_t* out = pixels.data() + 4 * static_cast<std::size_t>(i) * size;
  for (std::int32_t j = size - 1; j >= 0; --j) std::memcpy(out + 4 * j, texel[heights[j]].data(), 4);
}

void colour_in_place(HeightGrid& grid, std::int32_t size, const TexelTable& texel, std::span<std::uint8_t> pixels,
                     const BANDRUNNER* run) {
  const std::int64_t columns = grid.columns();
  expect_within(columns, size, 4LL * size);
  // Rows from end on are turned. Rows lo .. end - 1 write at or past
  // 4 * lo * size; once that is past end * columns, where the heights of the
  // rows below end stop, none of them writes over a height another still
  // needs, so they can be turned at once, in bands.
  std::int32_t end = size;
  while (run) {
    const auto lo = static_cast<std::int32_t>((end * columns + 4LL * size - 1) / (4LL * size));
    const std::int32_t bands = band_count(std::int64_t{end - lo} * size, BAND_TEXELS, end - lo);
    if (bands < 2) break;
    (*run)(bands, [&](std::int32_t band) {
      const std::int32_t first = lo + static_cast<std::int32_t>(std::int64_t{end - lo} * band / bands);
      const std::int32_t last = lo + static_cast<std::int32_t>(std::int64_t{end - lo} * (band + 1) / bands);
      for (std::int32_t i = last - 1; i >= first; --i) colour_row(grid, i, size, texel, pixels);
    });
    end = lo;
  }
  for (std::int32_t i = end - 1; i >= 0; --i) colour_row(grid, i, size, texel, pixels);
}

// The smallest wrapped picture whose heights take the open picture's
// distribution: below it the open picture is mostly its empty first rows.
constexpr std::int32_t MATCHED_FROM = 32;

// The open layout's heights from the seed: the four corners, drawn in this
// order, then the levels.
template <class Grid>
void grow_open_heights(Grid& grid, const CLOUDPARAMS& P, const BANDRUNNER* run) {
  using Height = typename Grid::value_type;
  Pcg32 rng(P.SEED);
  auto seed_value = [&] { return static_cast<Height>(detail::below(rng.next(), MAX_VAL) * WIDEN<Height>); };
  grid.row(0)[0] = seed_value();
  grid.row(0)[P.SIZE] = seed_value();
  grid.row(P.SIZE)[P.SIZE] = seed_value();
  grid.row(P.SIZE)[0] = seed_value();
  grow_open(grid, P, rng, run);
}

// The wrapped layout's heights from the seed: its one seed, then the levels.
template <class Grid>
void grow_wrapped_heights(Grid& grid, const CLOUDPARAMS& P, const BANDRUNNER* run) {
  using Height = typename Grid::value_type;
  Pcg32 rng(P.SEED);
  std::vector<WrapAxis> levels = wrap_levels(P.SIZE);
  const std::int32_t origin = wrapped_origin(levels);
  store_from(levels, origin, P.SIZE);
  const std::int32_t corner = origin == 0 ? 0 : P.SIZE - origin;  // where line 0 is stored
  grid.row(corner)[corner] = static_cast<Height>(detail::below(rng.next(), MAX_VAL) * WIDEN<Height>);
  grow_wrapped(grid, P, levels, rng, run);
}

// How many texels of the picture's square have each height: a HeightCounts
// for bytes, one entry for each of the 65536 heights for 16-bit heights.
template <class Height>
using CountsOf = std::conditional_t<sizeof(Height) == 1, HeightCounts, std::vector<std::uint64_t>>;

std::vector<std::uint64_t> height_counts(WideGrid& grid, std::int32_t size, const BANDRUNNER* = nullptr) {
  std::vector<std::uint64_t> counts(detail::WIDE_HEIGHTS);
  for (std::int32_t i = 0; i < size; ++i) {
    const std::uint16_t* row = grid.row(i);
    for (std::int32_t j = 0; j < size; ++j) ++counts[row[j]];
  }
  return counts;
}

// How many texels of rows first .. end - 1 of the picture's square have
// each height. Four tallies, each texel in the one of its column's place,
// so that runs of one height do not wait on each other's count; a tally
// cannot overflow, as no picture has 2^32 texels.
static_assert(std::int64_t{MAX_CLOUD_SIZE} * MAX_CLOUD_SIZE < (std::int64_t{1} << 32));
HeightCounts row_counts(HeightGrid& grid, std::int32_t size, std::int32_t first, std::int32_t end) {
  std::array<std::array<std::uint32_t, MAX_VAL>, 4> tallies{};
  for (std::int32_t i = first; i < end; ++i) {
    const std::uint8_t* row = grid.row(i);
    std::int32_t j = 0;
    for (; j + 4 <= size; j += 4) {
      ++tallies[0][row[j]];
      ++tallies[1][row[j + 1]];
      ++tallies[2][row[j + 2]];
      ++tallies[3][row[j + 3]];
    }
    for (; j < size; ++j) ++tallies[0][row[j]];
  }
  HeightCounts counts{};
  for (const auto& tally : tallies)
    for (std::int32_t h = 0; h < MAX_VAL; ++h) counts[h] += tally[h];
  return counts;
}

// How many texels of the picture's square have each height, in bands of rows
// through RUN when given.
HeightCounts height_counts(HeightGrid& grid, std::int32_t size, const BANDRUNNER* run) {
  const std::int32_t bands = run ? band_count(std::int64_t{size} * size, BAND_TEXELS, size) : 1;
  if (bands < 2) return row_counts(grid, size, 0, size);
  std::vector<HeightCounts> of_band(static_cast<std::size_t>(bands));
  (*run)(bands, [&](std::int32_t band) {
    of_band[static_cast<std::size_t>(band)] =
        row_counts(grid, size, static_cast<std::int32_t>(std::int64_t{size} * band / bands),
                   static_cast<std::int32_t>(std::int64_t{size} * (band + 1) / bands));
  });
  HeightCounts counts{};
  for (const HeightCounts& c : of_band)
    for (std::int32_t h = 0; h < MAX_VAL; ++h) counts[h] += c[h];
  return counts;
}

// Each density's whole texel: the ramp from black at 0 to (R, G, B) at
// MAX_VAL - 1, each channel rounded toward black (or, for straight alpha, the
// full colour throughout), and the density as alpha.
TexelTable texel_table(const CLOUDPARAMS& P) {
  TexelTable texel{};
  for (std::int32_t h = 0; h < MAX_VAL; ++h) {
    const std::int32_t along = P.STRAIGHT ? MAX_VAL - 1 : h;
    texel[h] = {static_cast<std::uint8_t>(P.R * along / (MAX_VAL - 1)),
                static_cast<std::uint8_t>(P.G * along / (MAX_VAL - 1)),
                static_cast<std::uint8_t>(P.B * along / (MAX_VAL - 1)), static_cast<std::uint8_t>(h)};
  }
  return texel;
}

bool is_colour(std::int32_t c) { return c >= 0 && c <= 255; }

// 1, 2, 4, ... up to MAX_CLOUD_SCALE_FACTOR, and no more than a quarter of the
// size, so that every layout keeps a level that writes; or 1/2, 1/4, ... down
// to MIN_CLOUD_SCALE_FACTOR where the levels put on top of the open layout
// still write (1/2 from 1024 on, for powers of two only; 1/4 at no size, as
// the open layout's first cell is already a quarter of those sizes).
bool is_cloud_scale(float f, std::int32_t size) {
  for (float p = 1.0f; p <= MAX_CLOUD_SCALE_FACTOR; p *= 2)
    if (f == p) return p == 1.0f || p <= size / 4;
  for (float p = 0.5f; p >= MIN_CLOUD_SCALE_FACTOR; p /= 2)
    if (f == p) {
      const std::int32_t levels = open_level_count(size, added_levels(p));
      return levels < 31 && open_reach(size, std::int32_t{1} << levels).cells >= 1;
    }
  return false;
}

// The checks that the classic entry makes too: the picture's size, the
// colour, the cover curve.
void check_size_and_colour(const CLOUDPARAMS& P, std::int32_t min_size) {
  if (P.SIZE < min_size || P.SIZE > MAX_CLOUD_SIZE)
    refuse(CLOUDGEN_BAD_SIZE, "CLOUDPIXELS: SIZE %d outside %d..%d", P.SIZE, min_size, MAX_CLOUD_SIZE);
  if (!is_colour(P.R) || !is_colour(P.G) || !is_colour(P.B))
    refuse(CLOUDGEN_BAD_COLOUR, "CLOUDPIXELS: colour (%d, %d, %d) outside 0..255", P.R, P.G, P.B);
  if (P.CURVE && !(P.COVERAGE >= 0.0f && P.COVERAGE <= 1.0f && P.SHARPNESS >= 0.0f && P.SHARPNESS <= 1.0f))
    refuse(CLOUDGEN_BAD_CURVE, "CLOUDPIXELS: COVERAGE %g or SHARPNESS %g outside 0..1",
           static_cast<double>(P.COVERAGE), static_cast<double>(P.SHARPNESS));
}

std::uint8_t curve_density(double v, float sharpness) {
  if (v <= 0) return 0;
  const double density = std::nearbyint(255.0 * (1.0 - std::pow(static_cast<double>(sharpness), v)));
  return static_cast<std::uint8_t>(std::clamp(density, 1.0, 255.0));
}

// Each grown height's texel: first the height it is mapped to (HEIGHT_MAP),
// then that height's density (through the cover curve when it is on, with
// the threshold of the mapped heights' counts), then the density's texel.
TexelTable texels_of(const CLOUDPARAMS& P, const detail::HeightMap& height_map, const HeightCounts& grown) {
  const TexelTable texel = texel_table(P);
  std::array<std::uint8_t, MAX_VAL> density{};
  if (!P.CURVE) {
    for (std::int32_t h = 0; h < MAX_VAL; ++h) density[h] = static_cast<std::uint8_t>(h);
  } else if (P.RULES == RULES_1_1) {
    for (std::int32_t h = 0; h < MAX_VAL; ++h) density[h] = COVERDENSITY(h, P.COVERAGE, P.SHARPNESS);
  } else {
    HeightCounts mapped{};
    for (std::int32_t h = 0; h < MAX_VAL; ++h) mapped[height_map[h]] += grown[h];
    const std::int32_t threshold = detail::cover_threshold(mapped, P.COVERAGE);
    for (std::int32_t h = 0; h < MAX_VAL; ++h) density[h] = curve_density(h + 1 - threshold, P.SHARPNESS);
  }
  TexelTable by_height{};
  for (std::int32_t h = 0; h < MAX_VAL; ++h) by_height[h] = texel[density[height_map[h]]];
  return by_height;
}

// The height counts a picture's density and clear share are matched to: those
// of the still open picture of the same seed and size at detail 1, and at
// cloud scale 1 too unless SAME_SCALE.
// What a twin's heights come from: its seed, size, mode and noise, and the
// cloud scale (its detail and time are always 1 and 0, and nothing else of
// a picture's parameters reaches its heights). The floats are kept as their
// bits, so that only the very same values match.
struct TwinKey {
  std::uint32_t seed, scale, cloud_scale;
  std::int32_t size, mode;
  bool operator==(const TwinKey&) const = default;
};

std::uint32_t bits_of(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The counts of the last few twins grown in this process: a sky whose colour,
// cover or shapes' time changes, or a picture made again in bands, has the
// same twin as the one before, and growing it is half the work of such a
// picture. Shared by all threads, so behind a lock; the twin itself is grown
// outside it.
class TwinCounts {
 public:
  std::optional<HeightCounts> find(const TwinKey& key) {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.used && e.key == key) return e.counts;
    return std::nullopt;
  }
  void keep(const TwinKey& key, const HeightCounts& counts) {
    std::lock_guard lock(mutex_);
    entries_[next_] = {true, key, counts};
    next_ = (next_ + 1) % entries_.size();
  }

 private:
  struct Entry {
    bool used = false;
    TwinKey key{};
    HeightCounts counts{};
  };
  std::mutex mutex_;
  std::array<Entry, 4> entries_{};
  std::size_t next_ = 0;
};

TwinCounts& twin_counts() {
  static TwinCounts counts;
  return counts;
}

// The bytes' counts are kept; the 16-bit ones, made for the density fields
// only, are not.
template <class Height = std::uint8_t>
CountsOf<Height> reference_counts(const CLOUDPARAMS& P, bool same_scale, const BANDRUNNER* run) {
  CLOUDPARAMS open = P;
  open.DETAIL = 1.0f;
  open.SHAPE_TIME = 0.0f;
  if (!same_scale) open.CLOUD_SCALE = 1.0f;
  constexpr bool kept = sizeof(Height) == 1;
  const TwinKey key{open.SEED, bits_of(open.SCALE), bits_of(open.CLOUD_SCALE), open.SIZE, open.MODE};
  if constexpr (kept)
    if (const std::optional<HeightCounts> known = twin_counts().find(key)) return *known;
  const std::int32_t columns = open_width(P.SIZE, open.CLOUD_SCALE);
  std::vector<Height> heights(static_cast<std::size_t>(P.SIZE + 1) * columns);
  BasicHeightGrid<Height> grid(heights, P.SIZE + 1, columns);
  grow_open_heights(grid, open, run);
  const CountsOf<Height> counts = height_counts(grid, P.SIZE, run);
  if constexpr (kept) twin_counts().keep(key, counts);
  return counts;
}

// The picture into PIXELS, SIZE * SIZE * 4 bytes of which the first
// grid_bytes are zero; the open layout's levels in bands when RUN is given.
void grow(const CLOUDPARAMS& PARAMS, std::span<std::uint8_t> PIXELS, const BANDRUNNER* run = nullptr) {
  const std::int32_t SIZE = PARAMS.SIZE;
  if (SIZE == 0) return;
  detail::HeightMap SAME{};
  for (std::int32_t h = 0; h < MAX_VAL; ++h) SAME[h] = static_cast<std::uint8_t>(h);
  // Only the cover curve's own threshold needs the counts of the heights.
  auto counts_for_curve = [&](HeightGrid& grid) {
    return PARAMS.CURVE && PARAMS.RULES != RULES_1_1 ? height_counts(grid, SIZE, run) : HeightCounts{};
  };
  if (PARAMS.SEAMLESS) {
    HeightGrid grid(PIXELS, SIZE, SIZE);
    grow_wrapped_heights(grid, PARAMS, run);
    if (SIZE < MATCHED_FROM) {
      colour_in_place(grid, SIZE, texels_of(PARAMS, SAME, counts_for_curve(grid)), PIXELS, run);
      return;
    }
    const HeightCounts grown = height_counts(grid, SIZE, run), wanted = reference_counts(PARAMS, false, run);
    const detail::HeightMap matched =
        PARAMS.RULES == RULES_1_1 ? detail::rank_map(grown, wanted) : detail::matched_map(grown, wanted);
    colour_in_place(grid, SIZE, texels_of(PARAMS, matched, grown), PIXELS, run);
  } else {
    HeightGrid grid(PIXELS, SIZE + 1, open_width(SIZE, PARAMS.CLOUD_SCALE));
    grow_open_heights(grid, PARAMS, run);
    if (PARAMS.DETAIL == 1.0f && !noise_path(PARAMS.SHAPE_TIME).moving()) {
      colour_in_place(grid, SIZE, texels_of(PARAMS, SAME, counts_for_curve(grid)), PIXELS, run);
      return;
    }
    // Another detail changes how the fine levels meet the clamps, and with it
    // the density, and the shapes on the path through time have each their
    // own: the picture takes that of its still, detail-1 twin.
    const HeightCounts grown = height_counts(grid, SIZE, run);
    colour_in_place(grid, SIZE,
                    texels_of(PARAMS, detail::matched_map(grown, reference_counts(PARAMS, true, run)), grown),
                    PIXELS, run);
  }
}

// The cover curve at 16 bits: V as for the bytes (the height above the
// threshold in byte steps, 1 at the threshold itself), the density on 0..65535.
std::uint16_t wide_curve_density(double v, float sharpness) {
  if (v <= 0) return 0;
  const double density =
      std::nearbyint(HEIGHT_TOP<std::uint16_t> * (1.0 - std::pow(static_cast<double>(sharpness), v)));
  return static_cast<std::uint16_t>(std::clamp(density, 1.0, static_cast<double>(HEIGHT_TOP<std::uint16_t>)));
}

// Each grown 16-bit height's density, as texels_of gives the bytes': the
// height it is mapped to (HEIGHT_MAP, or the height itself when empty), then
// through the cover curve when it is on. The curve and its rules are the
// bytes' with the height taken as a continuous one, h / 257 in byte steps.
std::vector<std::uint16_t> wide_densities(const CLOUDPARAMS& P, const detail::WideHeightMap& height_map,
                                          const std::vector<std::uint64_t>& grown) {
  std::vector<std::uint16_t> density(detail::WIDE_HEIGHTS);
  for (std::int32_t h = 0; h < detail::WIDE_HEIGHTS; ++h)
    density[h] = height_map.empty() ? static_cast<std::uint16_t>(h) : height_map[h];
  if (!P.CURVE) return density;
  constexpr double BYTE_STEP = WIDEN<std::uint16_t>;
  // The curve only for the heights some texel holds (GROWN counts them):
  // most of the 65536 are held by none.
  if (P.RULES == RULES_1_1) {
    const double threshold = 256.0 * (1.0 - static_cast<double>(P.COVERAGE));
    for (std::int32_t h = 0; h < detail::WIDE_HEIGHTS; ++h)
      density[h] = grown[h] == 0 ? 0 : wide_curve_density(density[h] / BYTE_STEP + 1 - threshold, P.SHARPNESS);
    return density;
  }
  std::vector<std::uint64_t> mapped(detail::WIDE_HEIGHTS);
  for (std::int32_t h = 0; h < detail::WIDE_HEIGHTS; ++h) mapped[density[h]] += grown[h];
  const std::int32_t threshold = detail::cover_threshold(mapped, P.COVERAGE);
  for (std::int32_t h = 0; h < detail::WIDE_HEIGHTS; ++h) {
    const std::int32_t d = density[h];
    density[h] =
        grown[h] == 0 || d < threshold ? 0 : wide_curve_density((d - threshold) / BYTE_STEP + 1, P.SHARPNESS);
  }
  return density;
}

// The density field at 16 bits into OUT (SIZE * SIZE values): the heights
// grown as grow() grows the bytes, with 16-bit heights, the same draws and
// seeds and noise widened to the range, mapped and curved by the same rules.
void grow_wide(const CLOUDPARAMS& PARAMS, std::span<std::uint16_t> out, const BANDRUNNER* run) {
  const std::int32_t SIZE = PARAMS.SIZE;
  const std::int32_t rows = PARAMS.SEAMLESS ? SIZE : SIZE + 1,
                     columns = PARAMS.SEAMLESS ? SIZE : open_width(SIZE, PARAMS.CLOUD_SCALE);
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(rows) * columns);
  WideGrid grid(cells, rows, columns);
  detail::WideHeightMap height_map;  // empty: the heights as grown
  std::vector<std::uint64_t> grown;
  if (PARAMS.SEAMLESS) {
    grow_wrapped_heights(grid, PARAMS, run);
    if (SIZE >= MATCHED_FROM) {
      grown = height_counts(grid, SIZE);
      const std::vector<std::uint64_t> wanted = reference_counts<std::uint16_t>(PARAMS, false, run);
      height_map = PARAMS.RULES == RULES_1_1 ? detail::rank_map(grown, wanted) : detail::matched_map(grown, wanted);
    }
  } else {
    grow_open_heights(grid, PARAMS, run);
    if (PARAMS.DETAIL != 1.0f || noise_path(PARAMS.SHAPE_TIME).moving()) {
      grown = height_counts(grid, SIZE);
      height_map = detail::matched_map(grown, reference_counts<std::uint16_t>(PARAMS, true, run));
    }
  }
  if (grown.empty() && PARAMS.CURVE) grown = height_counts(grid, SIZE);
  const std::vector<std::uint16_t> density = wide_densities(PARAMS, height_map, grown);
  const auto rows_into_out = [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t i = first; i < end; ++i) {
      const std::uint16_t* heights = grid.row(i);
      std::uint16_t* to = out.data() + static_cast<std::size_t>(i) * SIZE;
      for (std::int32_t j = 0; j < SIZE; ++j) to[j] = density[heights[j]];
    }
  };
  if (!run) return rows_into_out(0, SIZE);
  (*run)(MOST_BANDS, [&](std::int32_t band) {
    rows_into_out(static_cast<std::int32_t>(static_cast<std::int64_t>(SIZE) * band / MOST_BANDS),
                  static_cast<std::int32_t>(static_cast<std::int64_t>(SIZE) * (band + 1) / MOST_BANDS));
  });
}

std::size_t picture_bytes(std::int32_t size) {
  return static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
}

// The bytes at the start of the picture's buffer that its height grid takes
// (see HeightGrid). Only they need to start at zero: the grid points that no
// level writes are read as 0, and every byte of the picture past them is
// written by the colouring before anything reads it.
std::size_t grid_bytes(const CLOUDPARAMS& P) {
  if (P.SIZE == 0) return 0;
  const auto size = static_cast<std::size_t>(P.SIZE);
  return P.SEAMLESS ? size * size : (size + 1) * static_cast<std::size_t>(open_width(P.SIZE, P.CLOUD_SCALE));
}

}  // namespace

std::uint8_t COVERDENSITY(std::int32_t H, float COVERAGE, float SHARPNESS) {
  return curve_density(H + 1 - 256.0 * (1.0 - static_cast<double>(COVERAGE)), SHARPNESS);
}

CLOUDERROR::CLOUDERROR(int code, const std::string& what) : std::invalid_argument(what), code_(code) {}
CLOUDERROR::~CLOUDERROR() = default;

int CHECKCLOUDPARAMS(const CLOUDPARAMS& P) noexcept {
  if (P.SIZE < MIN_CLOUD_SIZE || P.SIZE > MAX_CLOUD_SIZE) return CLOUDGEN_BAD_SIZE;
  if (P.MODE < 0 || P.MODE > 2) return CLOUDGEN_BAD_MODE;
  if (!is_colour(P.R) || !is_colour(P.G) || !is_colour(P.B)) return CLOUDGEN_BAD_COLOUR;
  if (!(std::fabs(P.SCALE) <= MAX_CLOUD_SCALE)) return CLOUDGEN_BAD_SCALE;
  if (P.CURVE && !(P.COVERAGE >= 0.0f && P.COVERAGE <= 1.0f && P.SHARPNESS >= 0.0f && P.SHARPNESS <= 1.0f))
    return CLOUDGEN_BAD_CURVE;
  if (P.RULES != RULES_1_1 && P.RULES != RULES_CURRENT) return CLOUDGEN_BAD_RULES;
  if (!is_cloud_scale(P.CLOUD_SCALE, P.SIZE) || !(P.DETAIL >= MIN_CLOUD_DETAIL && P.DETAIL <= MAX_CLOUD_DETAIL))
    return CLOUDGEN_BAD_SHAPE;
  if (!std::isfinite(P.SHAPE_TIME)) return CLOUDGEN_BAD_TIME;
  return CLOUDGEN_OK;
}

namespace {

// CHECKCLOUDPARAMS's verdict as an exception that names the value.
void check_caller(const CLOUDPARAMS& P) {
  switch (CHECKCLOUDPARAMS(P)) {
    case CLOUDGEN_OK: return;
    case CLOUDGEN_BAD_MODE: refuse(CLOUDGEN_BAD_MODE, "CLOUDPIXELS: MODE %d outside 0..2", P.MODE);
    case CLOUDGEN_BAD_SCALE:
      refuse(CLOUDGEN_BAD_SCALE, "CLOUDPIXELS: SCALE %g not within -%g..%g", static_cast<double>(P.SCALE),
             static_cast<double>(MAX_CLOUD_SCALE), static_cast<double>(MAX_CLOUD_SCALE));
    case CLOUDGEN_BAD_RULES:
      refuse(CLOUDGEN_BAD_RULES, "CLOUDPIXELS: RULES %d neither %d nor %d", P.RULES, RULES_1_1, RULES_CURRENT);
    case CLOUDGEN_BAD_SHAPE:
      refuse(CLOUDGEN_BAD_SHAPE,
             "CLOUDPIXELS: CLOUD_SCALE %g not a power of two from 1 to %g and to SIZE / 4 (or %g at "
             "SIZE 1024, 2048, 4096 and 8192; SIZE is %d), or DETAIL %g outside %g..%g",
             static_cast<double>(P.CLOUD_SCALE), static_cast<double>(MAX_CLOUD_SCALE_FACTOR),
             static_cast<double>(MIN_CLOUD_SCALE_FACTOR), P.SIZE, static_cast<double>(P.DETAIL),
             static_cast<double>(MIN_CLOUD_DETAIL), static_cast<double>(MAX_CLOUD_DETAIL));
    case CLOUDGEN_BAD_TIME:
      refuse(CLOUDGEN_BAD_TIME, "CLOUDPIXELS: SHAPE_TIME %g not finite", static_cast<double>(P.SHAPE_TIME));
    default: check_size_and_colour(P, MIN_CLOUD_SIZE);
  }
}

}  // namespace

bool CLOUDSCALEFITS(std::int32_t SIZE, float CLOUD_SCALE) noexcept { return is_cloud_scale(CLOUD_SCALE, SIZE); }

std::size_t CLOUDBYTES(std::int32_t SIZE) noexcept {
  return SIZE >= MIN_CLOUD_SIZE && SIZE <= MAX_CLOUD_SIZE ? picture_bytes(SIZE) : 0;
}

std::vector<std::uint8_t> CLOUDPIXELS(const CLOUDPARAMS& PARAMS) { return CLOUDPIXELSBANDED(PARAMS, nullptr); }

std::vector<std::uint8_t> CLOUDPIXELSBANDED(const CLOUDPARAMS& PARAMS, const BANDRUNNER& RUN) {
  check_caller(PARAMS);
  std::vector<std::uint8_t> PIXELS(picture_bytes(PARAMS.SIZE));
  grow(PARAMS, PIXELS, RUN ? &RUN : nullptr);
  return PIXELS;
}

namespace {

// The caller's buffer, checked and cut to the picture's bytes, with the part
// the heights are grown in cleared (in bands through RUN when given) and the
// picture grown into it.
void into_buffer(const CLOUDPARAMS& PARAMS, std::span<std::uint8_t> RGBA, const BANDRUNNER* run) {
  check_caller(PARAMS);
  const std::size_t bytes = picture_bytes(PARAMS.SIZE);
  if (RGBA.size() < bytes)
    refuse(CLOUDGEN_BAD_BUFFER, "CLOUDPIXELS: a buffer of %zu bytes for a picture of %zu", RGBA.size(), bytes);
  const std::span<std::uint8_t> picture = RGBA.first(bytes);
  const std::size_t grid = grid_bytes(PARAMS);
  const auto clear = [&](std::size_t from, std::size_t to) {
    std::fill(picture.begin() + static_cast<std::ptrdiff_t>(from),
              picture.begin() + static_cast<std::ptrdiff_t>(to), std::uint8_t{0});
  };
  const std::int32_t bands = run ? band_count(static_cast<std::int64_t>(grid), BAND_BYTES, MOST_BANDS) : 1;
  if (bands > 1)
    (*run)(bands, [&](std::int32_t band) {
      const auto b = static_cast<std::size_t>(band), n = static_cast<std::size_t>(bands);
      clear(grid * b / n, grid * (b + 1) / n);
    });
  else
    clear(0, grid);
  grow(PARAMS, picture, run);
}

}  // namespace

void CLOUDPIXELS(const CLOUDPARAMS& PARAMS, std::span<std::uint8_t> RGBA) { into_buffer(PARAMS, RGBA, nullptr); }

void CLOUDPIXELSBANDED(const CLOUDPARAMS& PARAMS, std::span<std::uint8_t> RGBA, const BANDRUNNER& RUN) {
  into_buffer(PARAMS, RGBA, RUN ? &RUN : nullptr);
}

namespace detail {

std::vector<std::uint8_t> CLASSICPIXELS(const CLOUDPARAMS& PARAMS) {
  check_size_and_colour(PARAMS, 0);
  std::vector<std::uint8_t> PIXELS(picture_bytes(PARAMS.SIZE));
  grow(PARAMS, PIXELS);
  return PIXELS;
}

}  // namespace detail

std::vector<std::uint16_t> CLOUDDENSITY16(const CLOUDPARAMS& PARAMS) {
  return CLOUDDENSITY16BANDED(PARAMS, nullptr);
}

std::vector<std::uint16_t> CLOUDDENSITY16BANDED(const CLOUDPARAMS& PARAMS, const BANDRUNNER& RUN) {
  check_caller(PARAMS);
  std::vector<std::uint16_t> density(static_cast<std::size_t>(PARAMS.SIZE) * PARAMS.SIZE);
  grow_wide(PARAMS, density, RUN ? &RUN : nullptr);
  return density;
}

std::uint32_t DERIVEDSEED(std::uint32_t SEED, std::int32_t INDEX) noexcept {
  // An odd multiple of INDEX keeps distinct indices apart, and the finaliser
  // (a bijection of 32-bit words) spreads neighbouring seeds over the whole range.
  std::uint32_t x = SEED + 0x9E3779B9u * static_cast<std::uint32_t>(INDEX);
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

}  // namespace cloudgen
