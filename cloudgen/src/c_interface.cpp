// SPDX-License-Identifier: MIT
// The C interface (cloudgen.h) over the C++ one: C's parameter record to
// CLOUDPARAMS, and every exception to an error code, so that nothing thrown
// ever crosses into a C caller. Builds on cloudgen.hpp.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <new>
#include <vector>
#include <span>

#include "cloudgen/cloudgen.h"
#include "cloudgen/src/cloud_params.hpp"

namespace {

// The size of the first record that carried its size (interface version 2):
// every record a caller hands in is at least as large. Fields that later
// versions add past it take their defaults when a record is shorter.
constexpr size_t FIRST_RECORD_SIZE = sizeof(cloudgen_params);

cloudgen_params default_record() {
  const cloudgen::CLOUDPARAMS p;
  return cloudgen_params{.struct_size = sizeof(cloudgen_params),
                         .size = p.SIZE,
                         .scale = p.SCALE,
                         .r = p.R,
                         .g = p.G,
                         .b = p.B,
                         .mode = p.MODE,
                         .seed = p.SEED,
                         .seamless = p.SEAMLESS,
                         .curve = p.CURVE,
                         .coverage = p.COVERAGE,
                         .sharpness = p.SHARPNESS,
                         .straight = p.STRAIGHT,
                         .rules = p.RULES,
                         .cloud_scale = p.CLOUD_SCALE,
                         .detail = p.DETAIL,
                         .shape_time = p.SHAPE_TIME};
}

cloudgen::CLOUDPARAMS from_c(const cloudgen_params& c) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = c.size;
  p.SCALE = c.scale;
  p.R = c.r;
  p.G = c.g;
  p.B = c.b;
  p.MODE = c.mode;
  p.SEED = c.seed;
  p.SEAMLESS = c.seamless != 0;
  p.CURVE = c.curve != 0;
  p.COVERAGE = c.coverage;
  p.SHARPNESS = c.sharpness;
  p.STRAIGHT = c.straight != 0;
  p.RULES = c.rules;
  p.CLOUD_SCALE = c.cloud_scale;
  p.DETAIL = c.detail;
  p.SHAPE_TIME = c.shape_time;
  return p;
}

// The checks every call makes before any work, then FILL(params, buffer),
// with every exception turned into its code.
template <class Fill>
int checked_call(const cloudgen_params* params, uint8_t* rgba, size_t rgba_size, Fill fill) {
  if (!params) return CLOUDGEN_BAD_BUFFER;
  if (params->struct_size < FIRST_RECORD_SIZE) return CLOUDGEN_BAD_RECORD;
  const cloudgen::CLOUDPARAMS p = from_c(*params);
  if (const int fault = cloudgen::CHECKCLOUDPARAMS(p); fault != CLOUDGEN_OK) return fault;
  if (!rgba || rgba_size < cloudgen::CLOUDBYTES(p.SIZE)) return CLOUDGEN_BAD_BUFFER;
  try {
    fill(p, std::span<std::uint8_t>(rgba, rgba_size));
  } catch (const cloudgen::CLOUDERROR& e) {
    return e.CODE();
  } catch (const std::bad_alloc&) {
    return CLOUDGEN_NO_MEMORY;
  } catch (...) {
    return CLOUDGEN_INTERNAL_ERROR;
  }
  return CLOUDGEN_OK;
}

}  // namespace

extern "C" {

void cloudgen_init_params(cloudgen_params* params, size_t struct_size) {
  if (!params || struct_size < FIRST_RECORD_SIZE) return;
  const cloudgen_params defaults = default_record();
  // Only the bytes the caller has: a record of an older build is shorter.
  std::memcpy(params, &defaults, std::min(struct_size, sizeof defaults));
  params->struct_size = static_cast<std::uint32_t>(std::min<size_t>(struct_size, UINT32_MAX));
}

size_t cloudgen_buffer_size(int32_t size) { return cloudgen::CLOUDBYTES(size); }


int cloudgen_generate(const cloudgen_params* params, uint8_t* rgba, size_t rgba_size) {
  return checked_call(params, rgba, rgba_size, [](const cloudgen::CLOUDPARAMS& p, std::span<std::uint8_t> out) {
    cloudgen::CLOUDPIXELS(p, out);
  });
}

int cloudgen_normal_map(const cloudgen_params* params, float strength, uint8_t* rgba, size_t rgba_size) {
  if (!(std::fabs(strength) <= CLOUDGEN_MAX_NORMAL_STRENGTH)) return CLOUDGEN_BAD_STRENGTH;
  return checked_call(params, rgba, rgba_size, [strength](const cloudgen::CLOUDPARAMS& p, std::span<std::uint8_t> out) {
    const std::vector<std::uint8_t> normals = cloudgen::CLOUDNORMALS(p, strength);
    std::copy(normals.begin(), normals.end(), out.begin());
  });
}

uint32_t cloudgen_derived_seed(uint32_t seed, int32_t index) { return cloudgen::DERIVEDSEED(seed, index); }

const char* cloudgen_error_text(int code) {
  switch (code) {
    case CLOUDGEN_OK: return "no error";
    case CLOUDGEN_BAD_SIZE: return "size outside 2..8192";
    case CLOUDGEN_BAD_MODE: return "mode outside 0..2";
    case CLOUDGEN_BAD_COLOUR: return "colour outside 0..255";
    case CLOUDGEN_BAD_SCALE: return "scale not finite or past 1e6";
    case CLOUDGEN_BAD_BUFFER: return "no parameters, no buffer, or a buffer too small";
    case CLOUDGEN_BAD_CURVE: return "coverage or sharpness outside 0..1";
    case CLOUDGEN_NO_MEMORY: return "out of memory";
    case CLOUDGEN_INTERNAL_ERROR: return "internal error of the generator";
    case CLOUDGEN_BAD_RULES: return "rules neither 1 (as 1.1.0) nor 2 (current)";
    case CLOUDGEN_BAD_TIME: return "shape time not finite";
    case CLOUDGEN_BAD_RECORD: return "a parameter record not made by cloudgen_default_params";
    case CLOUDGEN_BAD_STRENGTH: return "normal map strength not finite or past 1e6";
    case CLOUDGEN_BAD_SHAPE: return "cloud scale not a power of two 1..64 and at most size / 4, or detail outside 0..2";
    default: return "unknown error code";
  }
}

int cloudgen_interface_version(void) { return CLOUDGEN_INTERFACE_VERSION; }

const char* cloudgen_version(void) { return CLOUDGEN_VERSION_STRING; }

int cloudgen_version_number(void) { return CLOUDGEN_VERSION_NUMBER; }

}  // extern "C"
