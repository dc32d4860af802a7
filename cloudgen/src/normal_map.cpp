// SPDX-License-Identifier: MIT
// The tangent-space normal map of a cloud picture's density: the density
// taken as a height field, its slopes by central differences, wrapping
// around the edges for a seamless picture and held at them otherwise. Builds
// on the generator's pixels (cloud_params.hpp).
#include <cmath>
#include <cstdio>

#include "cloudgen/src/cloud_params.hpp"

namespace cloudgen {

namespace {

// One axis of a byte's worth of normal, -1..1 to 0..255.
std::uint8_t encoded(double n) { return static_cast<std::uint8_t>(std::lround((n + 1.0) * 127.5)); }

}  // namespace

std::vector<std::uint8_t> CLOUDNORMALS(const CLOUDPARAMS& PARAMS, float STRENGTH) {
  if (!(std::fabs(STRENGTH) <= MAX_NORMAL_STRENGTH)) {
    char what[96];
    std::snprintf(what, sizeof what, "CLOUDNORMALS: STRENGTH %g not within -%g..%g", static_cast<double>(STRENGTH),
                  static_cast<double>(MAX_NORMAL_STRENGTH), static_cast<double>(MAX_NORMAL_STRENGTH));
    throw CLOUDERROR(CLOUDGEN_BAD_STRENGTH, what);
  }
  const std::vector<std::uint8_t> picture = CLOUDPIXELS(PARAMS);
  const std::int32_t n = PARAMS.SIZE;
  auto density = [&](std::int32_t i, std::int32_t j) {
    if (PARAMS.SEAMLESS) {
      i = (i + n) % n;
      j = (j + n) % n;
    } else {
      i = i < 0 ? 0 : (i >= n ? n - 1 : i);
      j = j < 0 ? 0 : (j >= n ? n - 1 : j);
    }
    return picture[4 * (static_cast<std::size_t>(i) * n + j) + 3] / 255.0;
  };
  std::vector<std::uint8_t> normals(picture.size());
  const double s = static_cast<double>(STRENGTH) / 2;  // central differences span two texels
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j) {
      const double x = -s * (density(i, j + 1) - density(i, j - 1));
      const double y = -s * (density(i + 1, j) - density(i - 1, j));
      const double length = std::sqrt(x * x + y * y + 1.0);
      std::uint8_t* out = normals.data() + 4 * (static_cast<std::size_t>(i) * n + j);
      out[0] = encoded(x / length);
      out[1] = encoded(y / length);
      out[2] = encoded(1.0 / length);
      out[3] = 255;
    }
  return normals;
}

}  // namespace cloudgen
