// SPDX-License-Identifier: MIT
// The Python module cloudgen: generate() makes a cloud picture and hands it to
// Python as a NumPy array that takes over the library's own buffer, so no byte
// is copied; bad arguments raise ValueError (the library's CLOUDERROR is a
// std::invalid_argument, which pybind11 raises as ValueError). Builds on
// pybind11, NumPy's array interface and the cloudgen library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"

namespace py = pybind11;

namespace {

// A Python integer as the library's 32-bit value, or ValueError naming it.
template <class T>
T narrow(const char* name, long long value) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
    throw py::value_error(std::string(name) + " " + std::to_string(value) + " is out of range");
  return static_cast<T>(value);
}

// A Python float as the library's. One past float's range goes in as an
// infinity, which the checks refuse by name (narrowing it would be undefined).
float to_float(double value) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const bool fits = std::isnan(value) || std::fabs(value) <= std::numeric_limits<float>::max();
  return fits ? static_cast<float>(value) : (value > 0 ? inf : -inf);
}

py::array_t<std::uint8_t> generate(long long size, long long mode, long long seed, bool seamless, double scale,
                                   std::tuple<long long, long long, long long> colour,
                                   std::optional<double> coverage, std::optional<double> sharpness, bool straight) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = narrow<std::int32_t>("size", size);
  p.MODE = narrow<std::int32_t>("mode", mode);
  p.SEED = narrow<std::uint32_t>("seed", seed);
  p.SEAMLESS = seamless;
  p.SCALE = to_float(scale);
  p.R = narrow<std::int32_t>("colour", std::get<0>(colour));
  p.G = narrow<std::int32_t>("colour", std::get<1>(colour));
  p.B = narrow<std::int32_t>("colour", std::get<2>(colour));
  // Either value switches the cover curve on; the other keeps its default.
  p.CURVE = coverage.has_value() || sharpness.has_value();
  if (coverage) p.COVERAGE = to_float(*coverage);
  if (sharpness) p.SHARPNESS = to_float(*sharpness);
  p.STRAIGHT = straight;
  auto pixels = std::make_unique<std::vector<std::uint8_t>>();
  {
    // The picture needs no Python object: other threads run meanwhile.
    py::gil_scoped_release unlocked;
    *pixels = cloudgen::CLOUDPIXELS(p);
  }
  std::uint8_t* data = pixels->data();
  py::capsule owner(pixels.get(), [](void* v) { delete static_cast<std::vector<std::uint8_t>*>(v); });
  pixels.release();  // the capsule owns it now
  const py::ssize_t side = p.SIZE;
  return py::array_t<std::uint8_t>({side, side, py::ssize_t{4}}, data, owner);
}

}  // namespace

PYBIND11_MODULE(cloudgen, m) {
  m.doc() =
      "Cloud pictures made by midpoint displacement, as NumPy arrays.\n\n"
      "generate() gives a (size, size, 4) array of uint8: red, green, blue and alpha,\n"
      "where alpha is the cloud's density. The same arguments always give the same\n"
      "bytes, in every language the cloudgen library serves.";
  m.def("generate", &generate, py::kw_only(), py::arg("size") = 256, py::arg("mode") = 0, py::arg("seed") = 0,
        py::arg("seamless") = false, py::arg("scale") = 8.0, py::arg("colour") = std::make_tuple(150, 150, 150),
        py::arg("coverage") = py::none(), py::arg("sharpness") = py::none(), py::arg("straight") = false,
        "A size x size cloud picture as a NumPy array of shape (size, size, 4), dtype\n"
        "uint8, rows first: a[i, j] is (red, green, blue, alpha) of row i, column j,\n"
        "alpha the cloud's density, the colour a ramp from black at density 0 to\n"
        "`colour` at 255. The array owns the generator's buffer (nothing is copied).\n\n"
        "size      texels along each side, MIN_SIZE..MAX_SIZE\n"
        "mode      interpolation rule: 0, 1 or 2, three kinds of cloud\n"
        "seed      0..2**32 - 1; the same seed gives the same picture\n"
        "seamless  wrap around: the picture tiles with no seam\n"
        "scale     strength of the noise (the demo's --roughness), at most MAX_SCALE\n"
        "          either way\n"
        "colour    (red, green, blue) of the densest cloud, each 0..255\n"
        "coverage  share of the sky under cloud, 0..1, through the cover curve:\n"
        "          height h becomes density 255 * (1 - sharpness**v), at least 1,\n"
        "          where v = h + 1 - 256 * (1 - coverage) > 0, else 0 (clear sky)\n"
        "sharpness softness of the clouds' edges under the cover curve, 0 (hard)..1\n"
        "          Giving either switches the curve on (coverage 0.5 and sharpness\n"
        "          0.96 where one is not given); without both, density is height.\n"
        "straight  straight alpha: every texel's colour is the full `colour` and\n"
        "          only alpha carries the density, as image programs expect\n\n"
        "Raises ValueError for a value out of its range.");
  m.def(
      "derived_seed",
      [](long long seed, long long index) {
        return cloudgen::DERIVEDSEED(narrow<std::uint32_t>("seed", seed), narrow<std::int32_t>("index", index));
      },
      py::arg("seed"), py::arg("index"),
        "A seed for picture `index` made from one seed a user gives: distinct indices\n"
        "always give distinct seeds. The demo's three clouds of seed s use\n"
        "derived_seed(s, i) with mode i, for i = 0, 1, 2.");
  m.attr("MIN_SIZE") = cloudgen::MIN_CLOUD_SIZE;
  m.attr("MAX_SIZE") = cloudgen::MAX_CLOUD_SIZE;
  m.attr("MAX_SCALE") = cloudgen::MAX_CLOUD_SCALE;
  m.attr("INTERFACE_VERSION") = CLOUDGEN_INTERFACE_VERSION;
  m.attr("__version__") = CLOUDGEN_VERSION_TEXT;
}
