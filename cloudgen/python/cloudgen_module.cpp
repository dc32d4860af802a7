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

// A colour as Python gives it, or none.
using Colour = std::optional<std::tuple<long long, long long, long long>>;

// The picture's parameters from generate()'s and normal_map()'s arguments.
cloudgen::CLOUDPARAMS params_of(long long size, long long mode, long long seed, bool seamless, double scale,
                                Colour colour, Colour color, std::optional<double> coverage,
                                std::optional<double> sharpness, bool straight, long long rules, double cloud_scale,
                                double detail, double shape_time) {
  cloudgen::CLOUDPARAMS p;
  p.SIZE = narrow<std::int32_t>("size", size);
  p.MODE = narrow<std::int32_t>("mode", mode);
  p.SEED = narrow<std::uint32_t>("seed", seed);
  p.SEAMLESS = seamless;
  p.SCALE = to_float(scale);
  if (colour && color) throw py::value_error("colour and color are one argument: give one of them");
  const auto rgb = colour ? *colour : color ? *color : std::make_tuple(150LL, 150LL, 150LL);
  p.R = narrow<std::int32_t>("colour", std::get<0>(rgb));
  p.G = narrow<std::int32_t>("colour", std::get<1>(rgb));
  p.B = narrow<std::int32_t>("colour", std::get<2>(rgb));
  // Either value switches the cover curve on; the other keeps its default.
  p.CURVE = coverage.has_value() || sharpness.has_value();
  if (coverage) p.COVERAGE = to_float(*coverage);
  if (sharpness) p.SHARPNESS = to_float(*sharpness);
  p.STRAIGHT = straight;
  p.RULES = narrow<std::int32_t>("rules", rules);
  p.CLOUD_SCALE = to_float(cloud_scale);
  p.DETAIL = to_float(detail);
  p.SHAPE_TIME = to_float(shape_time);
  return p;
}

// MAKE(params) as a (size, size, 4) array that owns the bytes made.
template <class Make>
py::array_t<std::uint8_t> made(const cloudgen::CLOUDPARAMS& p, Make make) {
  auto pixels = std::make_unique<std::vector<std::uint8_t>>();
  {
    // The picture needs no Python object: other threads run meanwhile.
    py::gil_scoped_release unlocked;
    *pixels = make(p);
  }
  std::uint8_t* data = pixels->data();
  py::capsule owner(pixels.get(), [](void* v) { delete static_cast<std::vector<std::uint8_t>*>(v); });
  pixels.release();  // the capsule owns it now
  const py::ssize_t side = p.SIZE;
  return py::array_t<std::uint8_t>({side, side, py::ssize_t{4}}, data, owner);
}

// The picture of P made into OUT, a writable C-ordered (size, size, 4) uint8
// array of the caller's, which is returned.
// Anything else, a copy included, is refused: the bytes must land in OUT.
py::object filled(const cloudgen::CLOUDPARAMS& p, const py::object& given) {
  const py::ssize_t side = p.SIZE;
  bool fits = py::isinstance<py::array>(given);
  py::array out = fits ? py::reinterpret_borrow<py::array>(given) : py::array();
  fits = fits && out.dtype().is(py::dtype::of<std::uint8_t>()) && out.ndim() == 3 && out.shape(0) == side &&
         out.shape(1) == side && out.shape(2) == 4 && (out.flags() & py::array::c_style) && out.writeable();
  if (!fits)
    throw py::value_error("out must be a writable C-ordered uint8 array of shape (" + std::to_string(side) + ", " +
                          std::to_string(side) + ", 4)");
  auto* data = static_cast<std::uint8_t*>(out.mutable_data());
  const auto bytes = static_cast<std::size_t>(out.nbytes());
  {
    py::gil_scoped_release unlocked;
    cloudgen::CLOUDPIXELS(p, std::span<std::uint8_t>(data, bytes));
  }
  return given;
}

// Defines NAME(F) with the picture's arguments (positional or keywords, in
// this order), then EXTRA ones.
template <class F, class... Extra>
void def_with_picture(py::module_& m, const char* name, F f, const char* doc, Extra... extra) {
  m.def(name, f, py::arg("size") = 256, py::arg("mode") = 0, py::arg("seed") = 0,
        py::arg("seamless") = false, py::arg("scale") = 8.0, py::arg("colour") = py::none(),
        py::arg("color") = py::none(),
        py::arg("coverage") = py::none(), py::arg("sharpness") = py::none(), py::arg("straight") = false,
        py::arg("rules") = cloudgen::RULES_CURRENT, py::arg("cloud_scale") = 1.0, py::arg("detail") = 1.0,
        py::arg("shape_time") = 0.0, extra..., doc);
}

}  // namespace

PYBIND11_MODULE(cloudgen, m) {
  // Every call hands back a NumPy array: without NumPy the import fails now,
  // saying so, rather than the first call later.
  try {
    py::module_::import("numpy");
  } catch (py::error_already_set&) {
    throw py::import_error("cloudgen needs NumPy (Debian: python3-numpy; pip: numpy), which cannot be imported");
  }
  m.doc() =
      "Cloud pictures made by midpoint displacement, as NumPy arrays.\n\n"
      "generate() gives a (size, size, 4) array of uint8: red, green, blue and alpha,\n"
      "where alpha is the cloud's density. The same arguments always give the same\n"
      "bytes, in every language the cloudgen library serves.";
  def_with_picture(
      m, "generate",
      [](long long size, long long mode, long long seed, bool seamless, double scale,
         Colour colour, Colour color, std::optional<double> coverage,
         std::optional<double> sharpness, bool straight, long long rules, double cloud_scale, double detail,
         double shape_time, const py::object& out) -> py::object {
        const cloudgen::CLOUDPARAMS p = params_of(size, mode, seed, seamless, scale, colour, color, coverage,
                                                  sharpness, straight, rules, cloud_scale, detail, shape_time);
        if (!out.is_none()) return filled(p, out);
        return made(p, [](const cloudgen::CLOUDPARAMS& q) { return cloudgen::CLOUDPIXELS(q); });
      },
        "A size x size cloud picture as a NumPy array of shape (size, size, 4), dtype\n"
        "uint8, rows first: a[i, j] is (red, green, blue, alpha) of row i, column j,\n"
        "alpha the cloud's density, the colour a ramp from black at density 0 to\n"
        "`colour` at 255. The array owns the generator's buffer (nothing is copied).\n\n"
        "size      texels along each side, MIN_SIZE..MAX_SIZE\n"
        "mode      interpolation rule, three kinds of cloud: MODE_DENSE_BANKS (0),\n"
        "          MODE_BROKEN_PUFFS (1) or MODE_SOFT_HAZE (2)\n"
        "seed      0..2**32 - 1; the same seed gives the same picture\n"
        "seamless  wrap around: the picture tiles with no seam\n"
        "scale     strength of the noise (the demo's --roughness), at most MAX_SCALE\n"
        "          either way\n"
        "colour    (red, green, blue) of the densest cloud, each 0..255 (150, 150,\n"
        "          150); color is the same argument\n"
        "coverage  share of the texels with any cloud (density > 0), 0..1, through\n"
        "          the cover curve: height h becomes density\n"
        "          255 * (1 - sharpness**v), at least 1, where v = h + 1 - T > 0,\n"
        "          else 0 (clear sky), T the picture's threshold for that share\n"
        "sharpness softness of the clouds' edges under the cover curve, 0 (hard)..1\n"
        "          Giving either switches the curve on (coverage 0.5 and sharpness\n"
        "          0.96 where one is not given); without both, density is height.\n"
        "straight  straight alpha: every texel's colour is the full `colour` and\n"
        "          only alpha carries the density, as image programs expect\n"
        "rules     RULES_CURRENT, or RULES_1_1 for the pictures of 1.1.0 (its\n"
        "          coverage, T = 256 * (1 - coverage), and its seamless heights)\n"
        "cloud_scale  1 as always, or 2, 4 ... 64: clouds that many times smaller,\n"
        "          up to a quarter of size\n"
        "detail    how much the fine levels add, 0 (soft, smooth)..2 (fine,\n"
        "          ragged); 1 as always\n"
        "shape_time  where the clouds are on their closed path of shapes: 0 (and\n"
        "          every whole number) the still picture, 1 the same again\n\n"
        "out       a writable C-ordered uint8 array of shape (size, size, 4) to\n"
        "          fill and return instead of a new one\n\n"
        "The arguments may be given by position in this order, or by keyword.\n"
        "Raises ValueError for a value out of its range.",
        py::arg("out") = py::none());
  def_with_picture(
      m, "normal_map",
      [](long long size, long long mode, long long seed, bool seamless, double scale,
         Colour colour, Colour color, std::optional<double> coverage,
         std::optional<double> sharpness, bool straight, long long rules, double cloud_scale, double detail,
         double shape_time, double strength) {
        const float s = to_float(strength);
        return made(params_of(size, mode, seed, seamless, scale, colour, color, coverage, sharpness, straight,
                              rules, cloud_scale, detail, shape_time),
                    [s](const cloudgen::CLOUDPARAMS& p) { return cloudgen::CLOUDNORMALS(p, s); });
      },
      "The tangent-space normal map of generate()'s picture of the same arguments,\n"
      "as an array of the same shape: the density (0..1) times `strength` taken as\n"
      "a height in texels, slopes by central differences (wrapping around the edges\n"
      "of a seamless picture). a[i, j] is (x, y, z, 255), each axis -1..1 as 0..255,\n"
      "x along the columns, y along the rows, z out of the picture.\n\n"
      "Raises ValueError for a value out of its range.",
      py::arg("strength") = 8.0);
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
  m.attr("MODE_DENSE_BANKS") = cloudgen::MODE_DENSE_BANKS;
  m.attr("MODE_BROKEN_PUFFS") = cloudgen::MODE_BROKEN_PUFFS;
  m.attr("MODE_SOFT_HAZE") = cloudgen::MODE_SOFT_HAZE;
  m.attr("RULES_1_1") = cloudgen::RULES_1_1;
  m.attr("RULES_CURRENT") = cloudgen::RULES_CURRENT;
  m.attr("INTERFACE_VERSION") = CLOUDGEN_INTERFACE_VERSION;
  m.attr("__version__") = CLOUDGEN_VERSION_STRING;
}
