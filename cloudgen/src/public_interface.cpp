// SPDX-License-Identifier: MIT
// The public C++ interface (cloudgen.hpp) over the generator's own
// (cloud_params.hpp): Params to CLOUDPARAMS in one place, and the generator's
// refusals as cloudgen::Error with messages in the public names. Builds on
// cloud_params.hpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "cloudgen/cloudgen.hpp"
#include "cloudgen/src/cloud_params.hpp"

namespace cloudgen {

namespace {

// The one place where a public field meets the generator's.
CLOUDPARAMS to_internal(const Params& p) {
  // Fields left unset here keep the defaults CLOUDPARAMS gives them. check() and the generating
  // calls all see a Params only through this record, so a public field that isn't copied is
  // neither checked nor used.
  CLOUDPARAMS c;
  c.SIZE = p.size;
  c.SCALE = p.roughness;
  c.R = p.color.r;
  c.G = p.color.g;
  c.B = p.color.b;
  // The cast keeps the number even when it names no mode, so CHECKCLOUDPARAMS can refuse it and
  // describe() can print it.
  c.MODE = static_cast<std::int32_t>(p.mode);
  c.SEED = p.seed;
  c.SEAMLESS = p.seamless;
  c.CURVE = p.cover_curve;
  c.COVERAGE = p.coverage;
  c.SHARPNESS = p.sharpness;
  c.STRAIGHT = p.straight_alpha;
  c.RULES = p.rules;
  c.CLOUD_SCALE = p.cloud_scale;
  c.DETAIL = p.detail;
  c.SHAPE_TIME = p.shape_time;
  return c;
}

// Called only once check() has refused p, and prints the values as the caller gave them, so a NaN
// or an infinity shows as such.
std::string describe(ErrorCode code, const Params& p) {
  // snprintf cuts a longer text to 255 characters and still ends it, so a message can be shortened
  // but can't overrun the array.
  char what[256];
  switch (code) {
    case ErrorCode::bad_size:
      std::snprintf(what, sizeof what, "cloudgen: size %d outside %d..%d", p.size, min_size, max_size);
      break;
    case ErrorCode::bad_mode:
      std::snprintf(what, sizeof what,
                    "cloudgen: mode %d is not 0 (dense banks), 1 (broken puffs) or 2 (soft haze)",
                    static_cast<int>(p.mode));
      break;
    case ErrorCode::bad_color:
      std::snprintf(what, sizeof what, "cloudgen: color (%d, %d, %d) outside 0..255", p.color.r, p.color.g,
                    p.color.b);
      break;
    case ErrorCode::bad_roughness:
      std::snprintf(what, sizeof what, "cloudgen: roughness %g not finite or past %g either way",
                    static_cast<double>(p.roughness), static_cast<double>(max_roughness));
      break;
    case ErrorCode::bad_curve:
      // One code covers two fields, so both values are printed and the reader can tell which one
      // lies outside.
      std::snprintf(what, sizeof what, "cloudgen: coverage %g or sharpness %g outside 0..1",
                    static_cast<double>(p.coverage), static_cast<double>(p.sharpness));
      break;
    case ErrorCode::bad_rules:
      std::snprintf(what, sizeof what, "cloudgen: rules %d neither %d (as 1.1.0) nor %d (current)", p.rules,
                    rules_1_1, rules_current);
      break;
    case ErrorCode::bad_shape:
      std::snprintf(what, sizeof what,
                    "cloudgen: cloud_scale %g not a power of two from 1 to %g and to size / 4 (or %g at "
                    "sizes 1024, 2048, 4096 and 8192; size is %d), or detail %g outside %g..%g",
                    static_cast<double>(p.cloud_scale), static_cast<double>(max_cloud_scale),
                    static_cast<double>(min_cloud_scale), p.size, static_cast<double>(p.detail),
                    static_cast<double>(min_detail), static_cast<double>(max_detail));
      break;
    case ErrorCode::bad_time:
      std::snprintf(what, sizeof what, "cloudgen: shape_time %g not finite", static_cast<double>(p.shape_time));
      break;
    default:
      // Codes without a case above get a fixed text and no values. The cast relies on ErrorCode
      // and cloudgen_status using the same numbers.
      std::snprintf(what, sizeof what, "cloudgen: %s", cloudgen_status_text(static_cast<cloudgen_status>(code)));
  }
  // The return type makes a std::string of the array before the array goes out of scope.
  return what;
}

// The checked record, or Error naming the first value out of range.
CLOUDPARAMS checked(const Params& p) {
  // A message is built only on failure; on success the record is converted a second time for the
  // caller.
  if (const ErrorCode code = check(p); code != ErrorCode::ok) throw Error(code, describe(code, p));
  return to_internal(p);
}

// checked, and the normal map's strength before it.
CLOUDPARAMS checked_for_normals(const Params& p, float strength) {
  // Written as a negated <= so that NaN is refused too: every comparison with NaN is false, where
  // a plain > would let it through. Both limits themselves pass.
  if (!(std::fabs(strength) <= max_normal_strength)) {
    char what[120];
    std::snprintf(what, sizeof what, "cloudgen: normal map strength %g not finite or past %g either way",
                  static_cast<double>(strength), static_cast<double>(max_normal_strength));
    throw Error(ErrorCode::bad_strength, what);
  }
  return checked(p);
}

// Call after checked(), so that the needed size is worked out from a valid p.size. A larger buffer
// passes.
void check_buffer(const Params& p, std::size_t bytes) {
  const std::size_t needed = bytes_for(p.size);
  if (bytes < needed) {
    char what[160];
    std::snprintf(what, sizeof what, "cloudgen: a buffer of %zu bytes, %zu needed for size %d", bytes, needed,
                  p.size);
    throw Error(ErrorCode::bad_buffer, what);
  }
}

// Runs make(), giving what the generator refuses while it works (a noise value
// past 32 bits) as Error.
template <class Make>
auto translated(Make make) {
  // make() may return nothing, since returning a void expression is allowed; the overloads that
  // fill a buffer use that. Exceptions other than CLOUDERROR, such as std::bad_alloc, pass through
  // unchanged.
  try {
    return make();
  } catch (const CLOUDERROR& e) {
    throw Error(static_cast<ErrorCode>(e.CODE()), std::string("cloudgen: ") + e.what());
  }
}

}  // namespace

Error::Error(ErrorCode code, const std::string& what) : std::invalid_argument(what), code_(code) {}
Error::~Error() = default;

// Reports the refusal as a code instead of throwing, relying on ErrorCode sharing its numbers with
// CHECKCLOUDPARAMS.
ErrorCode check(const Params& params) noexcept {
  return static_cast<ErrorCode>(CHECKCLOUDPARAMS(to_internal(params)));
}

std::size_t bytes_for(int size) noexcept { return CLOUDBYTES(size); }

std::vector<std::uint8_t> generate(const Params& params) {
  const CLOUDPARAMS p = checked(params);
  return translated([&] { return CLOUDPIXELS(p); });
}

void generate(const Params& params, std::uint8_t* out, std::size_t bytes) {
  const CLOUDPARAMS p = checked(params);
  // A null out counts as 0 bytes whatever length came with it, so it is measured against the
  // needed size before a span is made from it.
  check_buffer(params, out ? bytes : 0);
  translated([&] { CLOUDPIXELS(p, std::span<std::uint8_t>(out, bytes)); });
}

std::vector<std::uint8_t> generate_banded(const Params& params, const BandRunner& run) {
  const CLOUDPARAMS p = checked(params);
  return translated([&] { return CLOUDPIXELSBANDED(p, run); });
}

void generate_banded(const Params& params, std::uint8_t* out, std::size_t bytes, const BandRunner& run) {
  const CLOUDPARAMS p = checked(params);
  check_buffer(params, out ? bytes : 0);
  translated([&] { CLOUDPIXELSBANDED(p, std::span<std::uint8_t>(out, bytes), run); });
}

std::vector<std::uint16_t> generate_density16(const Params& params) {
  const CLOUDPARAMS p = checked(params);
  return translated([&] { return CLOUDDENSITY16(p); });
}

std::vector<std::uint16_t> generate_density16(const Params& params, const BandRunner& run) {
  const CLOUDPARAMS p = checked(params);
  return translated([&] { return CLOUDDENSITY16BANDED(p, run); });
}

namespace {

std::vector<float> as_floats(const std::vector<std::uint16_t>& density) {
  std::vector<float> field(density.size());
  // Dividing by 65535 rather than 65536 makes the top value exactly 1: 0 gives 0, 257 gives 1/255
  // (about 0.0039) and 65535 gives 1.0.
  std::transform(density.begin(), density.end(), field.begin(),
                 [](std::uint16_t v) { return static_cast<float>(v) / 65535.0f; });
  return field;
}

}  // namespace

// Checks and errors come from generate_density16. Its 16-bit field lives until the floats are
// made, so both are in memory at once.
std::vector<float> generate_density_float(const Params& params) { return as_floats(generate_density16(params)); }

std::vector<float> generate_density_float(const Params& params, const BandRunner& run) {
  return as_floats(generate_density16(params, run));
}

std::vector<std::uint8_t> normal_map(const Params& params, float strength) {
  const CLOUDPARAMS p = checked_for_normals(params, strength);
  return translated([&] { return CLOUDNORMALS(p, strength); });
}

void normal_map(const Params& params, float strength, std::uint8_t* out, std::size_t bytes) {
  const CLOUDPARAMS p = checked_for_normals(params, strength);
  check_buffer(params, out ? bytes : 0);
  // The whole map is made in a vector of its own first, so a failure during generation leaves out
  // untouched, at the cost of a second picture's memory.
  const std::vector<std::uint8_t> normals = translated([&] { return CLOUDNORMALS(p, strength); });
  std::copy(normals.begin(), normals.end(), out);
}

std::uint32_t derived_seed(std::uint32_t seed, int index) noexcept { return DERIVEDSEED(seed, index); }

// These four return the macros as they stood when this source was compiled, so a program linked to
// a shared build learns that library's version, not that of its own headers.
const char* version() noexcept { return CLOUDGEN_VERSION_STRING; }
int version_major() noexcept { return CLOUDGEN_VERSION_MAJOR; }
int version_minor() noexcept { return CLOUDGEN_VERSION_MINOR; }
int version_patch() noexcept { return CLOUDGEN_VERSION_PATCH; }

}  // namespace cloudgen
