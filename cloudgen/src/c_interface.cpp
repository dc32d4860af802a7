// SPDX-License-Identifier: MIT
// The C interface (cloudgen.h) over the public C++ one: C's parameter record,
// read as far as the caller's struct_size reaches, to cloudgen::Params, and
// every exception to a status, so that nothing thrown ever crosses into a C
// caller. Builds on cloudgen.hpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "cloudgen/cloudgen.h"
#include "cloudgen/cloudgen.hpp"

namespace {

// The smallest record taken: struct_size and size.
constexpr std::size_t min_struct_size = offsetof(cloudgen_params, size) + sizeof(cloudgen_params::size);

// The caller's record over the defaults: a smaller (older) record leaves the
// fields past its end at their defaults; a larger (newer) one is taken when
// every byte past this library's record is zero, i.e. it asks for nothing this
// library does not know.
cloudgen_status read_record(const cloudgen_params* given, cloudgen_params& out) {
  if (!given) return CLOUDGEN_BAD_BUFFER;
  const std::size_t size = given->struct_size;
  if (size < min_struct_size) return CLOUDGEN_BAD_STRUCT_SIZE;
  cloudgen_params_init(&out);
  if (size > sizeof out) {
    const auto* extra = reinterpret_cast<const unsigned char*>(given) + sizeof out;
    for (std::size_t i = 0; i < size - sizeof out; ++i)
      if (extra[i] != 0) return CLOUDGEN_BAD_STRUCT_SIZE;
  }
  std::memcpy(&out, given, size < sizeof out ? size : sizeof out);
  return CLOUDGEN_OK;
}

cloudgen::Params from_c(const cloudgen_params& c) {
  cloudgen::Params p;
  p.size = c.size;
  p.roughness = c.roughness;
  p.color = {c.r, c.g, c.b};
  p.mode = static_cast<cloudgen::Mode>(c.mode);
  p.seed = c.seed;
  p.seamless = c.seamless != 0;
  p.cover_curve = c.cover_curve != 0;
  p.coverage = c.coverage;
  p.sharpness = c.sharpness;
  p.straight_alpha = c.straight_alpha != 0;
  p.rules = c.rules;
  p.cloud_scale = c.cloud_scale;
  p.detail = c.detail;
  p.shape_time = c.shape_time;
  return p;
}

// The checks every call makes before any work, then fill(params, out, length),
// with every exception turned into its status. OUT holds LENGTH elements of
// its type, at least needed(size) of them.
template <class T, class Needed, class Fill>
cloudgen_status checked_call(const cloudgen_params* params, T* out, size_t length, Needed needed, Fill fill) {
  cloudgen_params c;
  if (const cloudgen_status s = read_record(params, c); s != CLOUDGEN_OK) return s;
  const cloudgen::Params p = from_c(c);
  if (const cloudgen::ErrorCode code = cloudgen::check(p); code != cloudgen::ErrorCode::ok)
    return static_cast<cloudgen_status>(code);
  if (!out || length < needed(p.size)) return CLOUDGEN_BAD_BUFFER;
  try {
    fill(p, out, length);
  } catch (const cloudgen::Error& e) {
    return static_cast<cloudgen_status>(e.code());
  } catch (const std::bad_alloc&) {
    return CLOUDGEN_NO_MEMORY;
  } catch (...) {
    return CLOUDGEN_INTERNAL_ERROR;
  }
  return CLOUDGEN_OK;
}

template <class Fill>
cloudgen_status checked_call(const cloudgen_params* params, uint8_t* rgba, size_t bytes, Fill fill) {
  return checked_call(params, rgba, bytes, cloudgen::bytes_for, fill);
}

// The values of a density field.
std::size_t values_for(int size) noexcept { return cloudgen::bytes_for(size) / 4; }

}  // namespace

extern "C" {

void cloudgen_params_init(cloudgen_params* params) {
  if (!params) return;
  const cloudgen::Params p;
  *params = cloudgen_params{.struct_size = sizeof(cloudgen_params),
                            .size = p.size,
                            .roughness = p.roughness,
                            .r = p.color.r,
                            .g = p.color.g,
                            .b = p.color.b,
                            .mode = static_cast<std::int32_t>(p.mode),
                            .seed = p.seed,
                            .seamless = p.seamless,
                            .cover_curve = p.cover_curve,
                            .coverage = p.coverage,
                            .sharpness = p.sharpness,
                            .straight_alpha = p.straight_alpha,
                            .rules = p.rules,
                            .cloud_scale = p.cloud_scale,
                            .detail = p.detail,
                            .shape_time = p.shape_time};
}

size_t cloudgen_bytes_for(int32_t size) { return cloudgen::bytes_for(size); }

cloudgen_status cloudgen_check(const cloudgen_params* params) {
  cloudgen_params c;
  if (const cloudgen_status s = read_record(params, c); s != CLOUDGEN_OK) return s;
  return static_cast<cloudgen_status>(cloudgen::check(from_c(c)));
}

cloudgen_status cloudgen_generate(const cloudgen_params* params, uint8_t* rgba, size_t bytes) {
  return checked_call(params, rgba, bytes, [](const cloudgen::Params& p, uint8_t* out, size_t size) {
    cloudgen::generate(p, out, size);
  });
}

cloudgen_status cloudgen_normal_map(const cloudgen_params* params, float strength, uint8_t* rgba, size_t bytes) {
  if (!(std::fabs(strength) <= CLOUDGEN_MAX_NORMAL_STRENGTH)) return CLOUDGEN_BAD_STRENGTH;
  return checked_call(params, rgba, bytes, [strength](const cloudgen::Params& p, uint8_t* out, size_t size) {
    cloudgen::normal_map(p, strength, out, size);
  });
}

cloudgen_status cloudgen_generate_density16(const cloudgen_params* params, uint16_t* out, size_t count) {
  return checked_call(params, out, count, values_for, [](const cloudgen::Params& p, uint16_t* to, size_t) {
    const std::vector<std::uint16_t> density = cloudgen::generate_density16(p);
    std::copy(density.begin(), density.end(), to);
  });
}

cloudgen_status cloudgen_generate_density_float(const cloudgen_params* params, float* out, size_t count) {
  return checked_call(params, out, count, values_for, [](const cloudgen::Params& p, float* to, size_t) {
    const std::vector<float> field = cloudgen::generate_density_float(p);
    std::copy(field.begin(), field.end(), to);
  });
}

uint32_t cloudgen_derived_seed(uint32_t seed, int32_t index) { return cloudgen::derived_seed(seed, index); }

const char* cloudgen_status_text(cloudgen_status status) {
  switch (status) {
    case CLOUDGEN_OK: return "no error";
    case CLOUDGEN_BAD_SIZE: return "size outside 2..8192";
    case CLOUDGEN_BAD_MODE: return "mode not 0 (dense banks), 1 (broken puffs) or 2 (soft haze)";
    case CLOUDGEN_BAD_COLOR: return "color outside 0..255";
    case CLOUDGEN_BAD_ROUGHNESS: return "roughness not finite or past 1e6";
    case CLOUDGEN_BAD_BUFFER: return "no parameters, no buffer, or a buffer too small";
    case CLOUDGEN_BAD_CURVE: return "coverage or sharpness outside 0..1";
    case CLOUDGEN_NO_MEMORY: return "out of memory";
    case CLOUDGEN_INTERNAL_ERROR: return "internal error of the generator";
    case CLOUDGEN_BAD_STRUCT_SIZE: return "struct_size unknown to this library (call cloudgen_params_init)";
    case CLOUDGEN_BAD_RULES: return "rules neither 1 (as 1.1.0) nor 2 (current)";
    case CLOUDGEN_BAD_SHAPE:
      return "cloud scale not a power of two 1..64 and at most size / 4 (or 0.5 at sizes 1024, 2048, 4096 and "
             "8192), or detail outside 0..2";
    case CLOUDGEN_BAD_TIME: return "shape time not finite";
    case CLOUDGEN_BAD_STRENGTH: return "normal map strength not finite or past 1e6";
  }
  return "unknown status";
}

const char* cloudgen_version(void) { return CLOUDGEN_VERSION_STRING; }

int cloudgen_interface_version(void) { return CLOUDGEN_INTERFACE_VERSION; }

}  // extern "C"
