// SPDX-License-Identifier: MIT
// The C interface (cloudgen.h) over the C++ one: C's parameter record to
// CLOUDPARAMS, and every exception to an error code, so that nothing thrown
// ever crosses into a C caller. Builds on cloudgen.hpp.
#include <new>
#include <span>

#include "cloudgen/cloudgen.h"
#include "cloudgen/src/cloud_params.hpp"

namespace {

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
  return p;
}

}  // namespace

extern "C" {

void cloudgen_default_params(cloudgen_params* params) {
  if (!params) return;
  const cloudgen::CLOUDPARAMS p;
  *params = cloudgen_params{.size = p.SIZE,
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
                            .straight = p.STRAIGHT};
}

size_t cloudgen_buffer_size(int32_t size) { return cloudgen::CLOUDBYTES(size); }

int cloudgen_generate(const cloudgen_params* params, uint8_t* rgba, size_t rgba_size) {
  if (!params) return CLOUDGEN_BAD_BUFFER;
  const cloudgen::CLOUDPARAMS p = from_c(*params);
  if (const int fault = cloudgen::CHECKCLOUDPARAMS(p); fault != CLOUDGEN_OK) return fault;
  if (!rgba || rgba_size < cloudgen::CLOUDBYTES(p.SIZE)) return CLOUDGEN_BAD_BUFFER;
  try {
    cloudgen::CLOUDPIXELS(p, std::span<std::uint8_t>(rgba, rgba_size));
  } catch (const cloudgen::CLOUDERROR& e) {
    return e.CODE();
  } catch (const std::bad_alloc&) {
    return CLOUDGEN_NO_MEMORY;
  } catch (...) {
    return CLOUDGEN_INTERNAL_ERROR;
  }
  return CLOUDGEN_OK;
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
    default: return "unknown error code";
  }
}

int cloudgen_interface_version(void) { return CLOUDGEN_INTERFACE_VERSION; }

}  // extern "C"
